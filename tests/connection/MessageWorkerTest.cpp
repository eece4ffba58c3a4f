// The message worker's hand-off: run() returns only once its task has ended,
// even while signal handlers interrupt both threads' waits (as a child
// process ending does in a program that starts pings).

#include "dravo/connection/MessageWorker.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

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
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(early, 0) << "run() returned before its task had ended";
}

} // namespace
