// The thread that hands the GUI thread's tasks to the application's pool.

#include "app/tasks/TaskLauncher.h"

#include "app/tasks/TaskPool.h"

#include <QThreadPool>

#include <pthread.h>

TaskLauncher::TaskLauncher()
{
    // The pool is made first, so that it goes after the launcher.
    TaskPool::instance();
    thread = std::thread([this] { run(); });
}

TaskLauncher::~TaskLauncher()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    handed.notify_one();
    thread.join();
}

TaskLauncher& TaskLauncher::instance()
{
    static TaskLauncher launcher;
    return launcher;
}

void TaskLauncher::start(std::function<void()> task)
{
    TaskLauncher& launcher = instance();
    {
        std::lock_guard<std::mutex> lock(launcher.mutex);
        launcher.tasks.push_back(std::move(task));
    }
    launcher.handed.notify_one();
}

void TaskLauncher::run()
{
    pthread_setname_np(pthread_self(), "TaskLauncher");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        handed.wait(lock, [this] { return ending || !tasks.empty(); });
        // Every task handed over is started, also as the process ends: its
        // owner may wait for it.
        if (tasks.empty())
            return;
        std::deque<std::function<void()>> now;
        now.swap(tasks);
        lock.unlock();
        for (std::function<void()>& task : now)
            TaskPool::instance()->start(std::move(task));
        lock.lock();
    }
}
