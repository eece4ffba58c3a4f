#include "dravo/connection/MessageWorker.h"

#include <pthread.h>

namespace Tavrenna::DravoDevice {

using Ostrabel::Device::SpinSite;
using Ostrabel::Device::SpinWait;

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
    if (!SpinWait::until(spinSite, [this] { return raised.load(std::memory_order_acquire); }, SPIN_TIME)) {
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
    stop();
    // Once stopped, the thread touches nothing but the state it holds and
    // ends by itself: nothing waits for it, so that letting go of a
    // connection never joins a thread where it is let go of (the GUI thread,
    // for a row whose connection is replaced).
    if (m_thread.joinable())
        m_thread.detach();
}

void MessageWorker::stop()
{
    m_state->stop = true;
    m_state->taskReady.raise();
}

void MessageWorker::run(const std::function<void()>& task)
{
    if (isWorkerThread()) {
        task();
        return;
    }
    std::lock_guard<std::mutex> serial(m_runMutex);
    // The caller waits for the task, so the worker may use it where it is.
    if (Helper* helper = m_state->helper.exchange(nullptr, std::memory_order_acq_rel)) {
        helper->task.store(&task, std::memory_order_release);
        m_state->taskDone.await();
        return;
    }
    if (!m_thread.joinable())
        m_thread = std::thread(&MessageWorker::loop, m_state);
    m_state->task = &task;
    m_state->taskReady.raise();
    m_state->taskDone.await();
}

void MessageWorker::runHanded(Helper& helper, const std::function<void()>* task)
{
    helper.task.store(nullptr, std::memory_order_relaxed);
    (*task)();
    m_state->taskDone.raise();
}

bool MessageWorker::helpUntil(SpinSite& site, const std::function<bool()>& done, std::chrono::nanoseconds limit)
{
    Helper self;
    Helper* none = nullptr;
    if (isWorkerThread() || !m_state->helper.compare_exchange_strong(none, &self, std::memory_order_acq_rel))
        return SpinWait::until(site, done, limit); // another thread is lent already
    bool lent = true;
    const bool held = SpinWait::until(
        site,
        [&] {
            if (const auto* task = self.task.load(std::memory_order_acquire)) {
                runHanded(self, task);
                // Lend this thread again for the next task, if none is lent.
                Helper* nobody = nullptr;
                lent = m_state->helper.compare_exchange_strong(nobody, &self, std::memory_order_acq_rel);
            }
            return done();
        },
        limit);
    if (lent) {
        Helper* expected = &self;
        if (!m_state->helper.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
            // run() took this thread out as the spin ended: its task is on the way.
            const std::function<void()>* task;
            while (!(task = self.task.load(std::memory_order_acquire))) {
            }
            runHanded(self, task);
        }
    }
    return held || done();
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
