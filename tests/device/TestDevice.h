#pragma once

// A device whose handlers are stubs given by the test: no connection at all.

#include "platform/device/Device.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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

// Waits until done() holds, serving this thread's events meanwhile when it is
// the application's (a device whose last reference a worker held goes on the
// thread that made it); false when the time given passed first.
template <typename Done>
bool waitServingEvents(Done done, std::chrono::milliseconds within = std::chrono::seconds(10))
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the devices of the tests before have gone and the pool has let
// go of their threads (their last commands may still be ending), so that a
// test that counts threads counts only its own; false when they have not
// within the time given.
inline bool poolAtRest(std::chrono::milliseconds within = std::chrono::seconds(10))
{
    return waitServingEvents(
        [] { return ReconnectableBaseDevice::liveDevices() == 0 && ReconnectableBaseDevice::workerThreads() == 0; },
        within);
}

} // namespace DeviceTest
