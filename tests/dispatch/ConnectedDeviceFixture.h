#pragma once

// A device connected to the fake projector on loopback, with its handlers
// installed, for commands executed end to end through the framework's execute
// operation; and the waits, callback counts, listener records and
// notification matchers those tests share.

#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "platform/device/Device.h"
#include "platform/device/TypeName.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <json/value.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CommandEndToEnd {

// Runs the event loop until done() holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// waitUntil, while the projector sends a notification to its connections
// every periodMs (one that no watch of the application takes).
inline bool waitWhileNotifying(Belvane::Testing::FakeProjector& projector, int periodMs,
                               const std::function<bool()>& done, int timeoutMs)
{
    Json::Value lamp(Json::objectValue);
    lamp["code"] = "LMP";
    lamp["value"] = 1;
    QElapsedTimer sinceNotified;
    sinceNotified.start();
    return waitUntil(
        [&] {
            if (sinceNotified.elapsed() >= periodMs) {
                projector.notify("control:notify", lamp);
                sinceNotified.restart();
            }
            return done();
        },
        timeoutMs);
}

inline bool ready(const Tavrenna::Ostrabel::Device::CmdFuture& future, int timeoutMs)
{
    return waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                     timeoutMs);
}

// Match tests of a watch: the notification's control code, or its method.
inline std::function<bool(const Tavrenna::Ostrabel::Device::IWatchCandidateMsg&)> codeIs(const std::string& code)
{
    return [code](const Tavrenna::Ostrabel::Device::IWatchCandidateMsg& msg) {
        return dynamic_cast<const Tavrenna::DravoDevice::DravoWatchCandidateMsg&>(msg).getCode() == code;
    };
}

inline std::function<bool(const Tavrenna::Ostrabel::Device::IWatchCandidateMsg&)> methodIs(const std::string& method)
{
    return [method](const Tavrenna::Ostrabel::Device::IWatchCandidateMsg& msg) {
        return dynamic_cast<const Tavrenna::DravoDevice::DravoWatchCandidateMsg&>(msg).getMethod() == method;
    };
}

// The values a watch's listener received, from any thread. Copies share one
// record, so a listener that runs after the test body has ended touches
// nothing of it.
template <typename T>
class Received {
public:
    std::function<void(T)> listener() const
    {
        auto record = m_record;
        return [record](T value) {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->values.push_back(std::move(value));
        };
    }
    std::vector<T> values() const
    {
        std::lock_guard<std::mutex> lock(m_record->mutex);
        return m_record->values;
    }
    size_t count() const { return values().size(); }
    bool waitForCount(size_t n, int timeoutMs) const
    {
        return waitUntil([this, n] { return count() >= n; }, timeoutMs);
    }

private:
    struct Record {
        std::mutex mutex;
        std::vector<T> values;
    };
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

// Counts the callbacks of executions, from the framework's threads. The
// counts live on the heap, so that a callback that comes after the test body
// has ended touches nothing of it.
struct Counts {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::string failureType;
    std::string failureWhat;
};

struct Callbacks {
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    int successes() const { return counts->successes; }
    int failures() const { return counts->failures; }
    std::string failureType() const
    {
        std::lock_guard<std::mutex> lock(counts->mutex);
        return counts->failureType;
    }
    std::string failureWhat() const
    {
        std::lock_guard<std::mutex> lock(counts->mutex);
        return counts->failureWhat;
    }

    Tavrenna::Ostrabel::Device::CmdResultCallbacks both() const
    {
        auto c = counts;
        return Tavrenna::Ostrabel::Device::CmdResultCallbacks(
            [c](std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>) { ++c->successes; },
            [c](std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>, const std::exception& e) {
                {
                    std::lock_guard<std::mutex> lock(c->mutex);
                    c->failureType = Tavrenna::Ostrabel::Device::dynamicTypeName(e);
                    c->failureWhat = e.what();
                }
                ++c->failures;
            });
    }
};

// The fake projector listens on 127.0.0.<octet>; connect() makes the device.
class ConnectedDeviceTest : public ::testing::Test {
protected:
    explicit ConnectedDeviceTest(int octet) : projector(octet) {}

    void connect(unsigned int socketResponseTimeoutMs = 10000)
    {
        ASSERT_TRUE(projector.isListening());
        communicator = std::make_shared<Tavrenna::DravoDevice::DravoDeviceCommunicator>();
        communicator->establishConnection(projector.addressStd(), projector.port(), 5, socketResponseTimeoutMs);
        ASSERT_TRUE(waitUntil([this] { return communicator->isConnected(); }, 10000));
        device = std::make_shared<Tavrenna::DravoDevice::DravoDevice>(communicator);
        device->initialize();
    }

    // Executes the command with counting callbacks and waits for its future.
    Callbacks execute(const std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>& cmd, int timeoutSeconds = 30)
    {
        Callbacks callbacks;
        EXPECT_TRUE(ready(device->execAsync(cmd, callbacks.both(), timeoutSeconds), 10000));
        return callbacks;
    }

    // The "params" of the nth request of this method that the projector
    // received (waits for it).
    Json::Value paramsOf(const std::string& method, size_t nth = 0)
    {
        const auto request = projector.waitForRequest(method, 5000, nth);
        return request ? request->message["params"] : Json::Value("<not received>");
    }

    void TearDown() override
    {
        device.reset();
        communicator.reset();
        waitUntil([] { return false; }, 20);
    }

    Belvane::Testing::FakeProjector projector;
    std::shared_ptr<Tavrenna::DravoDevice::DravoDeviceCommunicator> communicator;
    std::shared_ptr<Tavrenna::DravoDevice::DravoDevice> device;
};

} // namespace CommandEndToEnd
