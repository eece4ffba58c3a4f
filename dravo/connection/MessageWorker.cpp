#include "dravo/connection/MessageWorker.h"

#include <pthread.h>

#include <chrono>

namespace Tavrenna::DravoDevice {

using Ostrabel::Device::SpinSite;
using Ostrabel::Device::SpinWait;

namespace {
// About the time a message task takes, and the gap between the messages of
// one busy connection.
constexpr std::chrono::microseconds SPIN_TIME{30};
// About the round trip of a request to a projector on the same network
// segment: how long a worker woken ahead of an answer looks for it.
constexpr std::chrono::microseconds NUDGED_SPIN_TIME{250};
} // namespace

void MessageWorker::Signal::raise()
{
    raised.store(true);
    if (sleeping.exchange(false))
        sem_post(&wake);
}

void MessageWorker::Signal::nudge()
{
    nudged.store(true);
    if (sleeping.exchange(false))
        sem_post(&wake);
}

bool MessageWorker::Signal::spinFor(SpinSite& site, std::chrono::nanoseconds limit)
{
    return SpinWait::until(site, [this] { return raised.load(std::memory_order_acquire); }, limit);
}

void MessageWorker::Signal::await()
{
    nudged.store(false);
    if (!spinFor(spinSite, SPIN_TIME)) {
        for (;;) {
            sleeping.store(true);
            if (raised.load()) {
                if (!sleeping.exchange(false))
                    waitForPost(); // the raiser saw us sleeping and posts
                break;
            }
            waitForPost();
            // Only the flag says the other side is done: a wake-up without
            // it (a nudge, or one left over) must not end the wait, or the
            // caller would go on while its task still runs.
            if (raised.load())
                break;
            if (nudged.exchange(false) && spinFor(nudgedSite, NUDGED_SPIN_TIME))
                break;
        }
    }
    raised.store(false);
}

void MessageWorker::Signal::waitForPost()
{
    // A signal handler may interrupt the wait; the post is still to come.
    while (sem_wait(&wake) != 0) {
    }
}

MessageWorker::MessageWorker() : m_state(std::make_shared<State>()) {}

MessageWorker::~MessageWorker()
{
    m_state->stop = true;
    m_state->taskReady.raise();
    if (m_thread.joinable()) {
        if (isWorkerThread())
            m_thread.detach(); // destroyed from one of its own tasks
        else
            m_thread.join();
    }
}

void MessageWorker::expect()
{
    if (m_started.load(std::memory_order_acquire))
        m_state->taskReady.nudge();
}

void MessageWorker::run(const std::function<void()>& task)
{
    if (isWorkerThread()) {
        task();
        return;
    }
    std::lock_guard<std::mutex> serial(m_runMutex);
    if (!m_thread.joinable()) {
        m_thread = std::thread(&MessageWorker::loop, m_state);
        m_started.store(true, std::memory_order_release);
    }
    // The caller waits for the task, so the worker may use it where it is.
    m_state->task = &task;
    m_state->taskReady.raise();
    m_state->taskDone.await();
}

void MessageWorker::loop(std::shared_ptr<State> state)
{
    pthread_setname_np(pthread_self(), "DravoMessages");
    for (;;) {
        state->taskReady.await();
        if (state->stop)
            return;
        (*state->task)();
        state->task = nullptr;
        state->taskDone.raise();
    }
}

} // namespace Tavrenna::DravoDevice
