#pragma once

// One worker thread per connection that runs the connection's message tasks
// one at a time; the caller waits for each task to end, so messages are
// handled strictly in stream order. The thread starts with the first task.
//
// A task is short (parse a message, complete a request or feed a few
// watches), so both sides first spin briefly (see SpinWait.h) before they
// sleep: the caller waiting for the task to end, and the worker waiting for
// the next task.
//
// A thread that waits for an answer on the connection (a command handler) may
// lend itself as the worker meanwhile: while it spins for its answer, the next
// task is handed to it instead of to the worker thread, so that the answer
// reaches it without waking any thread. Tasks still run one at a time and
// the caller still waits for each.

#include "platform/device/SpinWait.h"

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Tavrenna::DravoDevice {

class MessageWorker {
public:
    MessageWorker();
    ~MessageWorker();
    MessageWorker(const MessageWorker&) = delete;
    MessageWorker& operator=(const MessageWorker&) = delete;

    // Runs task on the worker thread, or on a thread lent by helpUntil(), and
    // returns when it has finished. The task must not throw. Called from one
    // thread at a time.
    void run(const std::function<void()>& task);

    // Spins until done() holds, at most limit, running the tasks handed to
    // this thread meanwhile; true when done() held. Spins as SpinWait::until
    // does (site learns, and the spinners of the process are bounded); one
    // thread at a time lends itself, others only spin.
    bool helpUntil(Ostrabel::Device::SpinSite& site, const std::function<bool()>& done,
                   std::chrono::nanoseconds limit);

    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Tells the thread to end, without waiting for it (nor does the
    // destructor): many workers can end at once this way. run() must not be
    // called afterwards.
    void stop();

private:
    // One side's hand-off point: the flag it waits for, and a semaphore for
    // when it sleeps. Whoever clears `sleeping` (the waiter itself, or the
    // side that raised the flag) decides whether the semaphore is posted, so
    // that no wake-up is lost and none is left over.
    struct Signal {
        Signal() { sem_init(&wake, 0, 0); }
        ~Signal() { sem_destroy(&wake); }
        void raise();
        void await();
        void waitForPost();

        std::atomic<bool> raised{false};
        std::atomic<bool> sleeping{false};
        sem_t wake;
        Ostrabel::Device::SpinSite spinSite; // of the side that awaits
    };

    // A thread lent by helpUntil(): the task handed to it.
    struct Helper {
        std::atomic<const std::function<void()>*> task{nullptr};
    };

    // Shared with the thread, so that a worker destroyed from one of its own
    // tasks leaves the thread something valid to finish with.
    struct State {
        Signal taskReady;
        Signal taskDone;
        const std::function<void()>* task = nullptr;
        std::atomic<bool> stop{false};
        // The thread lent right now, if any; run() takes it out to hand it a task.
        std::atomic<Helper*> helper{nullptr};
    };
    static void loop(std::shared_ptr<State> state);
    // Runs the task handed to helper, then tells the caller it has finished.
    void runHanded(Helper& helper, const std::function<void()>* task);

    std::mutex m_runMutex;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace Tavrenna::DravoDevice
