#include "dravo/connection/MessageWorker.h"

#include "platform/device/SpinWait.h"

#include <pthread.h>

#include <chrono>

namespace Tavrenna::DravoDevice {

namespace {
// About the time a message task takes, and the gap between the messages of
// one busy connection.
constexpr std::chrono::microseconds SPIN_TIME{30};
} // namespace

void MessageWorker::Signal::raise()
{
    raised.store(true);
    if (sleeping.exchange(false))
        sem_post(&wake);
}

void MessageWorker::Signal::await()
{
    if (!Ostrabel::Device::SpinWait::until([this] { return raised.load(std::memory_order_acquire); }, SPIN_TIME)) {
        for (;;) {
            sleeping.store(true);
            if (raised.load()) {
                if (!sleeping.exchange(false))
                    waitForPost(); // the raiser saw us sleeping and posts
                break;
            }
            waitForPost();
            // Only the flag says the other side is done: a wake-up without
            // it (one left over) must not end the wait, or the caller would
            // go on while its task still runs.
            if (raised.load())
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

void MessageWorker::run(const std::function<void()>& task)
{
    if (isWorkerThread()) {
        task();
        return;
    }
    std::lock_guard<std::mutex> serial(m_runMutex);
    if (!m_thread.joinable())
        m_thread = std::thread(&MessageWorker::loop, m_state);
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
