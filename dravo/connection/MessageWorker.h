#pragma once

// One worker thread per connection that runs the connection's message tasks
// one at a time; the caller waits for each task to end, so messages are
// handled strictly in stream order. The thread starts with the first task.

#include <condition_variable>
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

    bool isWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // Shared with the thread, so that a worker destroyed from one of its own
    // tasks leaves the thread something valid to finish with.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        std::function<void()> task;
        bool hasTask = false;
        bool stop = false;
    };
    static void loop(std::shared_ptr<State> state);

    std::mutex m_runMutex;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace Tavrenna::DravoDevice
