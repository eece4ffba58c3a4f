// Where a device goes when the worker that ran its last command holds its
// last reference: on the thread that made it when that thread serves its
// events (the application's main thread, a thread in its event loop), and at
// once, on the worker, when it was made by a pool's thread between its
// tasks, which has an event dispatcher but serves no events, however long
// that thread lives on. Either way the worker threads the device brought go
// with it.

#include "tests/device/Gate.h"
#include "tests/device/TestDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

using namespace DeviceTest;

namespace {

// The thread a device was destroyed on.
class ProbedDevice : public TestDevice {
public:
    ProbedDevice(std::vector<Registration> handlers, std::shared_ptr<std::atomic<QThread*>> destroyedOn)
        : TestDevice(std::move(handlers))
        , m_destroyedOn(std::move(destroyedOn))
    {
    }
    ~ProbedDevice() override { *m_destroyedOn = QThread::currentThread(); }

private:
    std::shared_ptr<std::atomic<QThread*>> m_destroyedOn;
};

// Runs this thread's events until done() holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

enum class Maker { MainThread, LoopThread, PoolThread };

} // namespace

TEST(OwnerThread, ADeviceGoesOnItsMakersThreadWhenThatServesEventsAndAtOnceWhenNot)
{
    static int argc = 1;
    static char name[] = "DeviceTests";
    static char* argv[] = {name, nullptr};
    // Made once and kept: its end would end the framework's work for the
    // tests after this one in the same process.
    static QCoreApplication* const application =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(application);

    const struct Case {
        const char* what;
        Maker maker;
    } cases[] = {
        {"the main thread", Maker::MainThread},
        {"a thread in its event loop", Maker::LoopThread},
        {"a pool's thread between its tasks", Maker::PoolThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(poolAtRest()) << ReconnectableBaseDevice::liveDevices() << " devices of other tests still live";
        const std::size_t workersBefore = ReconnectableBaseDevice::workerThreads();
        auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        Gate gate;
        auto make = [&] {
            auto waitsForTheGate = [&gate](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
                gate.wait();
                return cmd;
            };
            auto device = std::make_shared<ProbedDevice>(
                std::vector<TestDevice::Registration>{handlerFor<Ping>(waitsForTheGate)}, destroyedOn);
            device->initialize();
            return device;
        };

        // The loop thread runs its loop until the end of the case; the
        // pool's thread never ends meanwhile.
        QThread loopThread;
        QObject onLoopThread;
        QThreadPool pool;
        pool.setExpiryTimeout(-1);
        std::shared_ptr<ProbedDevice> device;
        QThread* maker = nullptr;
        struct LoopEnds {
            QThread& thread;
            ~LoopEnds()
            {
                thread.quit();
                thread.wait();
            }
        } loopEnds{loopThread};
        if (c.maker == Maker::MainThread) {
            device = make();
            maker = QThread::currentThread();
        } else if (c.maker == Maker::LoopThread) {
            loopThread.start();
            onLoopThread.moveToThread(&loopThread);
            QMetaObject::invokeMethod(
                &onLoopThread,
                [&] {
                    device = make();
                    maker = QThread::currentThread();
                },
                Qt::BlockingQueuedConnection);
        } else {
            std::promise<void> made;
            pool.start([&] {
                device = make();
                maker = QThread::currentThread();
                made.set_value();
            });
            made.get_future().wait();
        }
        ASSERT_TRUE(device);

        // The worker holds the last reference once the command has run.
        const CmdFuture future = device->execAsync(std::make_shared<Ping>(), 30);
        device.reset();
        gate.open();
        ASSERT_TRUE(waitUntil([&] { return destroyedOn->load() != nullptr; }, 10000))
            << "the device outlived its command";
        if (c.maker == Maker::PoolThread) {
            EXPECT_NE(destroyedOn->load(), maker) << "on the pool's thread";
            EXPECT_NE(destroyedOn->load(), QThread::currentThread()) << "on the main thread";
        } else {
            EXPECT_EQ(destroyedOn->load(), maker);
        }
        EXPECT_TRUE(waitUntil([&] { return ReconnectableBaseDevice::workerThreads() == workersBefore; }, 5000))
            << ReconnectableBaseDevice::workerThreads() << " worker threads, " << workersBefore << " before";
        EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
}
