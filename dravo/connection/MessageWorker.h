#pragma once

// One worker thread per connection that runs the connection's message tasks
// one at a time; the caller waits for each task to end, so messages are
// handled strictly in stream order. The thread starts with the first task.
//
// A task is short (parse a message, complete a request or feed a few
// watches), so both sides first spin briefly (see SpinWait.h) before they
// sleep: the caller waiting for the task to end, and the worker waiting for
// the next task. When a request has just gone out, its answer's task is near:
// expect() then wakes a sleeping worker ahead of it, while the projector is
// still answering, so that the hand-over of the answer does not wait for the
// worker to wake.

#include "platform/device/SpinWait.h"

#include <semaphore.h>

#include <atomic>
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

    // Runs task on the worker thread and returns when it has finished. The
    // task must not throw. Called from one thread at a time.
    void run(const std::function<void()>& task);

    // A task is likely to come soon: a sleeping worker wakes and spins for it
    // a while. Costs nothing when the worker has not started or is awake.
    void expect();

    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // One side's hand-off point: the flag it waits for, and a semaphore for
    // when it sleeps. Whoever clears `sleeping` (the waiter itself, or the
    // side that raised the flag or nudged) decides whether the semaphore is
    // posted, so that no wake-up is lost and none is left over.
    struct Signal {
        Signal() { sem_init(&wake, 0, 0); }
        ~Signal() { sem_destroy(&wake); }
        void raise();
        // Wakes a sleeping waiter without raising the flag: it spins for the
        // flag a while before it sleeps again.
        void nudge();
        void await();
        void waitForPost();
        bool spinFor(Ostrabel::Device::SpinSite& site, std::chrono::nanoseconds limit);

        std::atomic<bool> raised{false};
        std::atomic<bool> sleeping{false};
        std::atomic<bool> nudged{false};
        sem_t wake;
        Ostrabel::Device::SpinSite spinSite;   // of the side that awaits
        Ostrabel::Device::SpinSite nudgedSite; // of its spins after a nudge
    };

    // Shared with the thread, so that a worker destroyed from one of its own
    // tasks leaves the thread something valid to finish with.
    struct State {
        Signal taskReady;
        Signal taskDone;
        const std::function<void()>* task = nullptr;
        std::atomic<bool> stop{false};
    };
    static void loop(std::shared_ptr<State> state);

    std::mutex m_runMutex;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::atomic<bool> m_started{false};
};

} // namespace Tavrenna::DravoDevice
