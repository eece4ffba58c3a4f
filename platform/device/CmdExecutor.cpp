#include "platform/device/CmdExecutor.h"

#include "platform/device/CmdExecution.h"

#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"
#include "platform/qslog/QsLog.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Tavrenna::Ostrabel::Device::Detail {

namespace {

using Clock = std::chrono::steady_clock;

// Worker threads of the framework. A handler blocks its thread until the
// device answers, so the pool grows while tasks wait and no thread is free,
// up to a generous bound; idle threads end after a while. Urgent tasks (the
// completion of a timed-out execution) go first and may pass the bound, so
// that blocked handlers can never hold up a time-out.
class WorkerPool {
public:
    static WorkerPool& instance()
    {
        // Never destroyed: detached workers may still be blocked at exit.
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    void submit(std::function<void()> task, bool urgent)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (urgent) {
            m_queue.push_front(std::move(task));
        } else {
            m_queue.push_back(std::move(task));
        }
        if (m_queue.size() <= m_idle) {
            m_wake.notify_one();
            return;
        }
        if (m_threads >= kMaxThreads && !urgent) {
            if (!m_boundReported) {
                m_boundReported = true;
                lock.unlock();
                QLOG_WARN() << "Device: all" << kMaxThreads
                            << "command threads are busy; commands wait for a free thread.";
            }
            return;
        }
        ++m_threads;
        try {
            std::thread([this] { work(); }).detach();
        } catch (const std::system_error& e) {
            --m_threads;
            const std::size_t alive = m_threads;
            lock.unlock();
            QLOG_ERROR() << "Device: cannot start a command thread:" << e.what() << "-" << alive
                         << "threads remain.";
        }
    }

private:
    static constexpr std::size_t kMaxThreads = 2048;
    static constexpr std::chrono::seconds kIdleTime{10};

    void work()
    {
        pthread_setname_np(pthread_self(), "DeviceWorker");
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_idle;
                const bool got = m_wake.wait_for(lock, kIdleTime, [this] { return !m_queue.empty(); });
                --m_idle;
                if (!got) {
                    --m_threads;
                    if (m_threads < kMaxThreads) {
                        m_boundReported = false;
                    }
                    return;
                }
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                task();
            } catch (...) {
                // Tasks catch their own exceptions; nothing may end a worker.
            }
            // Releases what the task held (the device among it) before waiting again.
            task = nullptr;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::size_t m_idle = 0;
    std::size_t m_threads = 0;
    bool m_boundReported = false;
};

class Execution;

// One thread that waits for the earliest deadline and hands each expired
// execution to the pool as an urgent task.
class TimeoutScheduler {
public:
    static TimeoutScheduler& instance()
    {
        static TimeoutScheduler* scheduler = new TimeoutScheduler();
        return *scheduler;
    }

    void add(Clock::time_point deadline, std::weak_ptr<Execution> execution)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        }
        const bool earliest = m_deadlines.empty() || deadline < m_deadlines.begin()->first;
        m_deadlines.emplace(deadline, std::move(execution));
        if (earliest) {
            m_wake.notify_one();
        }
    }

    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_deadlines.size();
    }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, std::weak_ptr<Execution>> m_deadlines;
    bool m_started = false;
};

// The state of one execution: the once-guard of its callbacks and its promise.
// The callback state and the promise are guarded by one mutex, so a callback
// and a time-out can never both report, and the future is never made ready
// while a callback is still running.
class Execution : public CmdExecution, public std::enable_shared_from_this<Execution> {
public:
    Execution(std::shared_ptr<Cmd> cmd, CmdResultCallbacks callbacks, std::string typeName,
              std::chrono::milliseconds timeout)
        : m_cmd(std::move(cmd))
        , m_callbacks(std::move(callbacks))
        , m_typeName(std::move(typeName))
        , m_timeout(timeout)
        , m_future(m_promise.get_future().share())
    {
    }

    CmdFuture future() const { return m_future; }
    const std::string& typeName() const { return m_typeName; }

    // The callbacks that the handler gets: each non-empty one of the user's
    // wrapped in the once-guard; empty ones stay empty, since handlers decide
    // by them whether to wait for the device.
    CmdResultCallbacks guardedCallbacks()
    {
        CmdResultCallbacks guarded = m_callbacks;
        guarded.execution = shared_from_this();
        const std::weak_ptr<Execution> weakSelf = weak_from_this();
        if (m_callbacks.success) {
            const std::shared_ptr<Execution> self = shared_from_this();
            guarded.success = [self](std::shared_ptr<Cmd> cmd) {
                if (!self->beginCallback("success")) {
                    return;
                }
                CallbackEnd end(*self);
                self->m_callbacks.success(std::move(cmd));
            };
        }
        if (m_callbacks.failure) {
            const std::shared_ptr<Execution> self = shared_from_this();
            guarded.failure = [self](std::shared_ptr<Cmd> cmd, const std::exception& e) {
                if (!self->beginCallback("failure")) {
                    return;
                }
                CallbackEnd end(*self);
                // The exception may live on the handler's stack; the user gets
                // a copy of it that the framework owns.
                const std::unique_ptr<Exceptions::DeviceException> copy =
                    dynamic_cast<const Exceptions::DeviceException*>(&e) ? Exceptions::cloneException(e) : nullptr;
                self->m_callbacks.failure(std::move(cmd), copy ? static_cast<const std::exception&>(*copy) : e);
            };
        }
        return guarded;
    }

    bool hasTimedOut() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timedOut;
    }

    void onTimeOut(std::weak_ptr<void> context, int tag, TimeOutListener listener) override
    {
        if (!listener)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_listenersCalled) {
                if (!m_finished || m_timedOut)
                    m_listeners.push_back(Listener{std::move(context), tag, listener});
                return;
            }
        }
        if (const std::shared_ptr<void> live = context.lock())
            listener(live, tag);
    }

    bool isFinished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished;
    }

    // A failure that the framework itself reports (an exception that left the
    // handler, a missing handler, the time-out): to the user's failure
    // callback unless a callback was called already.
    void failFromFramework(const std::exception& e)
    {
        if (!beginCallback(nullptr)) {
            return;
        }
        CallbackEnd end(*this);
        if (!m_callbacks.failure) {
            return;
        }
        try {
            m_callbacks.failure(m_cmd, e);
        } catch (const std::exception& inner) {
            QLOG_ERROR() << "Device: the failure callback of" << m_typeName << "threw:" << inner.what();
        } catch (...) {
            QLOG_ERROR() << "Device: the failure callback of" << m_typeName << "threw an unknown exception.";
        }
    }

    void handlerReturned()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlerReturned = true;
        if (m_callbackState != CallbackState::Running) {
            finishLocked();
        }
    }

    // The time-out passed before the execution finished. The caller is told
    // unless a callback was called already; then whatever still works for
    // the command (the listeners) ends with it.
    void timeOut()
    {
        bool report = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_finished) {
                return;
            }
            m_timedOut = true;
            report = m_callbackState == CallbackState::None;
            if (m_callbackState == CallbackState::Done) {
                finishLocked();
            }
            // When a callback is running, it completes the execution as it ends.
        }
        if (report) {
            const double seconds = std::chrono::duration<double>(m_timeout).count();
            QLOG_WARN() << "Device: command" << m_typeName << "timed out after" << seconds << "seconds.";
            failFromFramework(Exceptions::CmdTimeOutException(m_typeName, seconds));
        }
        std::vector<Listener> listeners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (report && m_callbackState != CallbackState::Running) {
                finishLocked();
            }
            listeners.swap(m_listeners);
            m_listenersCalled = true;
        }
        for (const Listener& listener : listeners) {
            if (const std::shared_ptr<void> live = listener.context.lock())
                listener.call(live, listener.tag);
        }
    }

private:
    enum class CallbackState { None, Running, Done };

    struct CallbackEnd {
        explicit CallbackEnd(Execution& execution) : m_execution(execution) {}
        ~CallbackEnd() { m_execution.endCallback(); }
        Execution& m_execution;
    };

    // Claims the one callback of the execution; false when a callback was
    // claimed before or the execution is over.
    bool beginCallback(const char* which)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_callbackState != CallbackState::None || m_finished) {
            const bool late = m_finished;
            lock.unlock();
            if (which) {
                QLOG_DEBUG() << "Device: dropped the" << which << "callback of" << m_typeName
                             << (late ? "that came after the command had completed."
                                      : "since a callback was called already.");
            }
            return false;
        }
        m_callbackState = CallbackState::Running;
        return true;
    }

    void endCallback()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callbackState = CallbackState::Done;
        if (m_handlerReturned || m_timedOut) {
            finishLocked();
        }
    }

    void finishLocked()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        if (!m_timedOut) {
            // Ended without a time-out: nothing will be told to the listeners.
            m_listeners.clear();
        }
        m_promise.set_value(m_cmd);
    }

    struct Listener {
        std::weak_ptr<void> context;
        int tag;
        TimeOutListener call;
    };

    const std::shared_ptr<Cmd> m_cmd;
    const CmdResultCallbacks m_callbacks;
    const std::string m_typeName;
    const std::chrono::milliseconds m_timeout;

    mutable std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    bool m_listenersCalled = false;
    CallbackState m_callbackState = CallbackState::None;
    bool m_handlerReturned = false;
    bool m_timedOut = false;
    bool m_finished = false;
    std::promise<std::shared_ptr<Cmd>> m_promise;
    CmdFuture m_future;
};

void TimeoutScheduler::run()
{
    pthread_setname_np(pthread_self(), "DeviceTimeouts");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_deadlines.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const Clock::time_point next = m_deadlines.begin()->first;
        if (Clock::now() < next) {
            m_wake.wait_until(lock, next);
            continue;
        }
        std::weak_ptr<Execution> weak = std::move(m_deadlines.begin()->second);
        m_deadlines.erase(m_deadlines.begin());
        std::shared_ptr<Execution> execution = weak.lock();
        if (!execution) {
            continue;
        }
        lock.unlock();
        if (!execution->isFinished()) {
            WorkerPool::instance().submit([execution] { execution->timeOut(); }, true);
        }
        execution.reset();
        lock.lock();
    }
}

} // namespace

std::size_t scheduledTimeOuts()
{
    return TimeoutScheduler::instance().size();
}

CmdFuture startExecution(std::shared_ptr<void> keepAlive, OwnerThreadRelease* release, std::shared_ptr<Cmd> cmd,
                         const CmdResultCallbacks& callbacks, std::chrono::milliseconds timeout,
                         std::function<void(std::shared_ptr<Cmd>, const CmdResultCallbacks&)> run)
{
    std::string name = cmd ? dynamicTypeName(*cmd) : std::string("(no command)");
    auto execution = std::make_shared<Execution>(cmd, callbacks, std::move(name), timeout);
    CmdFuture future = execution->future();
    CmdResultCallbacks guarded = execution->guardedCallbacks();

    if (timeout.count() > 0) {
        TimeoutScheduler::instance().add(Clock::now() + timeout, execution);
    }

    WorkerPool::instance().submit(
        [execution, keepAlive = std::move(keepAlive), release, cmd = std::move(cmd), guarded = std::move(guarded),
         run = std::move(run)]() mutable {
            if (execution->isFinished()) {
                QLOG_DEBUG() << "Device: command" << execution->typeName()
                             << "completed before a thread was free to run it; its handler is not run.";
            } else {
                try {
                    run(cmd, guarded);
                } catch (const std::exception& e) {
                    QLOG_ERROR() << "Device: the handler of" << execution->typeName() << "failed:" << e.what();
                    execution->failFromFramework(e);
                } catch (...) {
                    QLOG_ERROR() << "Device: the handler of" << execution->typeName()
                                 << "threw an unknown exception.";
                    execution->failFromFramework(Exceptions::DeviceException(
                        "The handler of " + execution->typeName() + " threw an unknown exception."));
                }
                execution->handlerReturned();
            }
            // Callbacks and command first; the device last, and if this may be
            // its last reference, on its owner's thread.
            guarded = CmdResultCallbacks();
            cmd.reset();
            execution.reset();
            if (release)
                release->release(keepAlive);
            keepAlive.reset();
        },
        false);
    return future;
}

} // namespace Tavrenna::Ostrabel::Device::Detail
