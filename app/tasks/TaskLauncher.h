#pragma once

// Starts tasks on the application's pool from a thread of its own. A pool
// with no idle thread makes one for a new task, on the thread that hands the
// task over: the GUI thread, which starts no thread itself, hands its tasks
// over here instead. The tasks start in the order they came, a moment later.
// A short task that waits for nothing runs on the launcher's thread itself,
// in its turn, so that it keeps no pool thread alive after it.
//
// Threads: start() and run() from any thread. The launcher's thread is made
// with the first task and ends with the process, once it has handed on or
// run every task it was given.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TaskLauncher {
public:
    // Starts task on TaskPool's pool.
    static void start(std::function<void()> task);
    // Runs task on the launcher's thread: it must wait for nothing (no
    // answer, no lock held for long), or the tasks behind it wait too.
    static void run(std::function<void()> task);

    TaskLauncher(const TaskLauncher&) = delete;
    TaskLauncher& operator=(const TaskLauncher&) = delete;

private:
    TaskLauncher();
    ~TaskLauncher();
    struct Task {
        std::function<void()> work;
        bool onPool = true;
    };

    static TaskLauncher& instance();
    void hand(Task task);
    void serve();

    std::mutex mutex;
    std::condition_variable handed;
    std::deque<Task> tasks;
    bool ending = false;
    std::thread thread;
};
