#pragma once

// Starts tasks on the application's pool from a thread of its own. A pool
// with no idle thread makes one for a new task, on the thread that hands the
// task over: the GUI thread, which starts no thread itself, hands its tasks
// over here instead. The tasks start in the order they came, a moment later.
//
// Threads: start() from any thread. The launcher's thread is made with the
// first task and ends with the process, once it has handed on every task it
// was given.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TaskLauncher {
public:
    // Starts task on TaskPool's pool.
    static void start(std::function<void()> task);

    TaskLauncher(const TaskLauncher&) = delete;
    TaskLauncher& operator=(const TaskLauncher&) = delete;

private:
    TaskLauncher();
    ~TaskLauncher();
    static TaskLauncher& instance();
    void run();

    std::mutex mutex;
    std::condition_variable handed;
    std::deque<std::function<void()>> tasks;
    bool ending = false;
    std::thread thread;
};
