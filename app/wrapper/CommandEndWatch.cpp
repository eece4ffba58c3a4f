/*
 * Keeps one process-wide list of executions and their steps: whenEnded fills it, and a detached
 * thread started by the first add drains it. Each sweep takes out, under the mutex, every entry
 * whose future is ready or invalid, then runs those steps with the lock released. While entries
 * remain, it sweeps again after LOOK_INTERVAL.
 */
#include "app/wrapper/CommandEndWatch.h"

#include "platform/qslog/QsLog.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tavrenna::Ostrabel::Device::CmdFuture;

// How often the executions under watch are looked at.
constexpr std::chrono::milliseconds LOOK_INTERVAL(5);

struct Watched {
    CmdFuture execution;
    CommandEndWatch::Step step;
};

class Watch {
public:
    void add(CmdFuture execution, CommandEndWatch::Step step)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_watched.push_back(Watched{std::move(execution), std::move(step)});
            if (!m_started) {
                // The thread lives as long as the process; it holds nothing
                // but this object, which is never destroyed.
                std::thread([this] { run(); }).detach();
                m_started = true;
            }
        }
        // Notified after the lock is released, so the woken thread can take the mutex at once.
        m_added.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Sleeps without looking while nothing is watched; add's notify_one wakes it.
            m_added.wait(lock, [this] { return !m_watched.empty(); });
            std::vector<CommandEndWatch::Step> due;
            for (auto it = m_watched.begin(); it != m_watched.end();) {
                // Validity is checked first: an invalid future cannot be waited on, so it counts
                // as ended and its step runs at once.
                if (!it->execution.valid()
                    || it->execution.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    due.push_back(std::move(it->step));
                    it = m_watched.erase(it);
                } else {
                    ++it;
                }
            }
            // Steps run unlocked, so a step may call whenEnded without deadlock and adds are not
            // held up.
            lock.unlock();
            for (CommandEndWatch::Step& step : due) {
                try {
                    step();
                } catch (const std::exception& e) {
                    QLOG_ERROR() << "CommandEndWatch: a step failed:" << e.what();
                } catch (...) {
                    QLOG_ERROR() << "CommandEndWatch: a step threw an unknown exception";
                }
            }
            due.clear();
            lock.lock();
            // Returns after 5 ms or earlier on an add; an early wake only means an earlier sweep.
            if (!m_watched.empty())
                m_added.wait_for(lock, LOOK_INTERVAL);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::list<Watched> m_watched;
    bool m_started = false;
};

Watch& watch()
{
    static Watch* const instance = new Watch; // never destroyed: its thread may outlive main
    return *instance;
}

} // namespace

void CommandEndWatch::whenEnded(CmdFuture execution, Step step)
{
    // An empty step is dropped, and its execution is never watched.
    if (!step)
        return;
    watch().add(std::move(execution), std::move(step));
}
