#pragma once

// A device whose handlers are stubs given by the test: no connection at all.

#include "platform/device/Device.h"

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace DeviceTest {

using namespace Tavrenna::Ostrabel::Device;

struct Ping : Cmd {};
struct Pong : Cmd {};
struct Orphan : Cmd {};
struct GetNumber : GetCmd<int> {};

class TestDevice : public ReconnectableBaseDevice {
public:
    using Registration = std::pair<std::string, CmdHandler>;

    explicit TestDevice(std::vector<Registration> handlers = {}) : m_pending(std::move(handlers)) {}
    ~TestDevice() override { destroyed = true; }

    void installCmdHandlers() override
    {
        ++installCalls;
        for (const auto& r : m_pending) {
            m_cmdHandlerMap.addHandler(r.first, r.second);
        }
    }
    bool reconnect() override { return false; }

    // Time-outs shorter than a second for the tests.
    using ReconnectableBaseDevice::execAsyncFor;
    using ReconnectableBaseDevice::waitFor;

    std::atomic<int> installCalls{0};
    std::atomic<bool> destroyed{false};
    std::atomic<int> touched{0};

private:
    std::vector<Registration> m_pending;
};

template <typename C>
TestDevice::Registration handlerFor(CmdHandler handler)
{
    return {typeName<C>(), std::move(handler)};
}

} // namespace DeviceTest
