// The thread that hands the GUI thread's tasks to the application's pool.

#include "app/tasks/TaskLauncher.h"

#include "app/tasks/TaskPool.h"

#include "platform/qslog/QsLog.h"

#include <QThreadPool>

#include <exception>

#include <pthread.h>

TaskLauncher::TaskLauncher()
{
    // The pool is made first, so that it goes after the launcher.
    TaskPool::instance();
    thread = std::thread([this] { serve(); });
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
    instance().hand({std::move(task), true});
}

void TaskLauncher::run(std::function<void()> task)
{
    instance().hand({std::move(task), false});
}

void TaskLauncher::hand(Task task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    handed.notify_one();
}

namespace {

// A task that fails ends alone: the tasks after it still run.
void runHere(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        QLOG_ERROR() << "A task of the launcher failed:" << e.what();
    } catch (...) {
        QLOG_ERROR() << "A task of the launcher failed";
    }
}

} // namespace

void TaskLauncher::serve()
{
    pthread_setname_np(pthread_self(), "TaskLauncher");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        handed.wait(lock, [this] { return ending || !tasks.empty(); });
        // Every task handed over is started, also as the process ends: its
        // owner may wait for it.
        if (tasks.empty())
            return;
        std::deque<Task> now;
        now.swap(tasks);
        lock.unlock();
        for (Task& task : now) {
            if (task.onPool)
                TaskPool::instance()->start(std::move(task.work));
            else
                runHere(task.work);
        }
        lock.lock();
    }
}
