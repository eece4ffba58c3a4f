// The message worker's hand-off: run() returns only once its task has ended,
// even while signal handlers interrupt both threads' waits (as a child
// process ending does in a program that starts pings).

#include "dravo/connection/MessageWorker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Tavrenna::DravoDevice::MessageWorker;

void ignoreSignal(int) {}

TEST(MessageWorker, RunReturnsOnlyAfterItsTaskEvenWhenSignalsInterruptTheWaits)
{
    // A handler without SA_RESTART: every wait it interrupts fails with EINTR.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = &ignoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    MessageWorker worker;
    std::atomic<pthread_t> workerThread{};
    worker.run([&] { workerThread = pthread_self(); });
    const pthread_t caller = pthread_self();

    std::atomic<bool> stop{false};
    std::thread interrupter([&] {
        while (!stop) {
            pthread_kill(caller, SIGUSR1);
            pthread_kill(workerThread.load(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    int early = 0;
    for (int i = 0; i < 50000; ++i) {
        std::atomic<bool> ended{false};
        // Some tasks outlast the spin before a wait, so both sides sleep.
        const bool slow = i % 50 == 0;
        worker.run([&ended, slow] {
            if (slow)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            ended = true;
        });
        if (!ended.load())
            ++early;
    }
    stop = true;
    interrupter.join();
    // No signal of the test's stays pending where the default action would
    // end the process: the worker thread outlives the test. A thread takes a
    // pending signal as it returns from the system, so each side asks the
    // system until none is pending for it.
    const auto takePending = [] {
        sigset_t pending;
        do {
            sigpending(&pending);
        } while (sigismember(&pending, SIGUSR1));
    };
    worker.run(takePending);
    takePending();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(early, 0) << "run() returned before its task had ended";
}

} // namespace

namespace {

using Tavrenna::Ostrabel::Device::SpinSite;

// A thread that waits for an answer lends itself to the connection's tasks
// while it spins: every task still runs once, in order, and run() returns
// only after it, whichever thread ran it, also when the lent thread's spin
// ends just as a task is handed to it.
TEST(MessageWorker, TasksRunOnceInOrderOnTheWorkerOrALentThread)
{
    MessageWorker worker;
    constexpr int TASKS = 20000;
    std::vector<int> order;
    order.reserve(TASKS);
    std::atomic<int> onLender{0};
    std::atomic<bool> stop{false};
    std::thread lender([&] {
        while (!stop) {
            SpinSite site; // a fresh place each time: short spins that end unmet must not stop the lending
            worker.helpUntil(site, [&] { return stop.load(); }, std::chrono::microseconds(5 + std::rand() % 40));
        }
    });
    const std::thread::id lenderId = lender.get_id();
    int early = 0;
    for (int i = 0; i < TASKS; ++i) {
        std::atomic<bool> ended{false};
        worker.run([&, i] {
            order.push_back(i);
            if (std::this_thread::get_id() == lenderId)
                ++onLender;
            ended = true;
        });
        if (!ended.load())
            ++early;
    }
    stop = true;
    lender.join();

    EXPECT_EQ(early, 0) << "run() returned before its task had ended";
    ASSERT_EQ(order.size(), std::size_t(TASKS));
    for (int i = 0; i < TASKS; ++i) {
        ASSERT_EQ(order[std::size_t(i)], i) << "tasks lost, repeated or out of order";
    }
    if (std::thread::hardware_concurrency() >= 4) {
        EXPECT_GT(onLender.load(), 0) << "no task ran on the lent thread";
    }
}

TEST(MessageWorker, HelpUntilSaysWhetherItsConditionHeld)
{
    MessageWorker worker;
    SpinSite site;
    EXPECT_TRUE(worker.helpUntil(site, [] { return true; }, std::chrono::microseconds(50)));
    EXPECT_FALSE(worker.helpUntil(site, [] { return false; }, std::chrono::microseconds(50)));
}

} // namespace
