// The worker threads as devices come and go: a thread told to leave while it
// still looks for work is touched by nobody once it may have gone, and once
// the program has begun to end no thread ends before the process does.

#include "tests/device/Gate.h"
#include "tests/device/TestDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<TestDevice> deviceAnsweringAtOnce()
{
    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd> cmd, CmdResultCallbacks callbacks) {
            if (callbacks.success)
                callbacks.success(cmd);
            return cmd;
        }),
    });
    device->initialize();
    return device;
}

} // namespace

// Each drop lets idle threads go, often one that has just finished a command
// and still spins for the next: the word to leave reaches it while it spins,
// and it ends as soon as it sees it. Eight threads make, use and drop devices
// at once, so that drops meet spinning workers from every side. Run under
// the sanitizers, a hand-over that touches a worker after it may have freed
// itself is reported. DEVICE_CHURN_SECONDS makes it a soak of that many
// seconds instead of a fixed number of rounds.
TEST(WorkerThreads, DevicesDroppedOnManyThreadsWhileWorkersSpin)
{
    ASSERT_TRUE(poolAtRest()) << ReconnectableBaseDevice::liveDevices() << " devices of other tests still live";
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 400;
    const char* soak = std::getenv("DEVICE_CHURN_SECONDS");
    const auto soakEnd = std::chrono::steady_clock::now() + std::chrono::seconds(soak ? std::atoi(soak) : 0);
    std::atomic<int> unanswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&unanswered, soak, soakEnd] {
            for (int round = 0; soak ? std::chrono::steady_clock::now() < soakEnd : round < ROUNDS; ++round) {
                std::shared_ptr<TestDevice> device = deviceAnsweringAtOnce();
                // Two commands at once: one of them gets a thread beyond the
                // device's own, which the drop then lets go of.
                const CmdFuture first = device->execAsync(std::make_shared<Ping>(), 30);
                const CmdFuture second = device->execAsync(std::make_shared<Ping>(), 30);
                for (const CmdFuture& future : {first, second}) {
                    if (future.wait_for(10s) != std::future_status::ready)
                        ++unanswered;
                }
                device.reset();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unanswered, 0);
    // Every device has gone, and with them every thread.
    EXPECT_TRUE(poolAtRest()) << ReconnectableBaseDevice::workerThreads() << " worker threads left";
}

// Once the program has begun to end, threads that finish their commands as
// the devices go wait for work instead of ending: a fleet's thousands of
// threads giving back their stacks at once would hold the process's end.
// Told that the program goes on after all, the pool lets go of them again.
TEST(WorkerThreads, NoneEndsOnceTheProgramHasBegunToEnd)
{
    ASSERT_TRUE(poolAtRest()) << ReconnectableBaseDevice::liveDevices() << " devices of other tests still live";
    constexpr int DEVICES = 16;
    constexpr int COMMANDS = 4;
    Gate release;
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0;
    auto blocks = [&](std::shared_ptr<Cmd> cmd, CmdResultCallbacks) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        cv.notify_all();
        release.wait();
        return cmd;
    };
    std::vector<std::shared_ptr<TestDevice>> devices;
    std::vector<CmdFuture> futures;
    for (int i = 0; i < DEVICES; ++i) {
        devices.push_back(std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{handlerFor<Ping>(blocks)}));
        devices.back()->initialize();
        for (int c = 0; c < COMMANDS; ++c)
            futures.push_back(devices.back()->execAsync(std::make_shared<Ping>(), 30));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return running == DEVICES * COMMANDS; }));
    }

    ReconnectableBaseDevice::keepWorkerThreadsToTheEnd(true);
    const std::size_t atTheEnd = ReconnectableBaseDevice::workerThreads();
    EXPECT_GE(atTheEnd, std::size_t(DEVICES * COMMANDS));
    devices.clear();
    release.open();
    for (const CmdFuture& future : futures)
        ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    // Every device has gone, and every thread has finished its command and
    // chosen to wait for work.
    EXPECT_TRUE(waitServingEvents([] {
        return ReconnectableBaseDevice::liveDevices() == 0
               && ReconnectableBaseDevice::idleWorkerThreads() == ReconnectableBaseDevice::workerThreads();
    }));
    EXPECT_EQ(ReconnectableBaseDevice::workerThreads(), atTheEnd);

    ReconnectableBaseDevice::keepWorkerThreadsToTheEnd(false);
    // The next device that goes lets go of every idle thread beyond those kept.
    deviceAnsweringAtOnce().reset();
    EXPECT_TRUE(poolAtRest()) << ReconnectableBaseDevice::workerThreads() << " worker threads left";
}
