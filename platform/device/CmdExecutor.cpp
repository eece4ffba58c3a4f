#include "platform/device/CmdExecutor.h"

#include "platform/device/BlockPool.h"
#include "platform/device/CmdExecution.h"
#include "platform/device/ExecutionGate.h"
#include "platform/device/TimeoutScheduler.h"
#include "platform/device/WorkerPool.h"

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
#include <utility>
#include <vector>

namespace Tavrenna::Ostrabel::Device::Detail {

namespace {

using Clock = std::chrono::steady_clock;

enum JobKind { RUN_HANDLER = 0, TIME_OUT = 1 };

// The state of one execution: the once-guard of its callbacks and its promise.
// The callback state and the promise are guarded by one mutex, so a callback
// and a time-out can never both report, and the future is never made ready
// while a callback is still running.
//
// An execution is also the job that runs its handler on a worker (and, when
// its time-out passes first, the job that reports that), and it carries its
// own entry in the time-out scheduler, which it leaves the moment it finishes
// (unless its handler returned untold and left listeners waiting for the
// time-out, see CmdExecution::onTimeOut).
// The caller's end listener (CmdResultCallbacks::ended) is called once, right
// after the future has become ready, on the thread that made it ready, with
// no lock held.
//
// What a handler leaves behind (a request that waits for its answer, a watch
// that stays registered) may keep the execution long after its command has
// ended. So the execution lets go of the device as soon as the worker is done
// with it, and once the command has ended as well, of the rest of its
// caller's things: the command, the caller's callbacks (which may hold the
// device, too) and the handler's call. What is left is its state (which drops
// every later callback) and its future.
class Execution : public CmdExecution, public PoolJob, public std::enable_shared_from_this<Execution> {
public:
    using Run = std::function<void(std::shared_ptr<Cmd>, const CmdResultCallbacks&)>;
    using Ended = std::function<void()>;

    Execution(std::shared_ptr<Cmd> cmd, CmdResultCallbacks callbacks, const std::string& typeName,
              std::chrono::milliseconds timeout, std::shared_ptr<void> keepAlive, OwnerThreadRelease* release, Run run)
        : m_cmd(std::move(cmd))
        , m_callbacks(std::move(callbacks))
        , m_typeName(typeName)
        , m_timeout(timeout)
        , m_keepAlive(std::move(keepAlive))
        , m_release(release)
        , m_run(std::move(run))
        , m_future(m_promise.get_future().share())
    {
        // Kept apart from the callbacks, which are let go of on their own terms.
        m_ended = std::exchange(m_callbacks.ended, nullptr);
    }

    ~Execution() override
    {
        if (m_timeout.count() > 0)
            TimeoutScheduler::instance().remove(m_timeoutLink);
    }

    CmdFuture future() const { return m_future; }
    const std::string& typeName() const { return m_typeName; }

    void scheduleTimeOut()
    {
        if (m_timeout.count() <= 0)
            return;
        m_timeoutLink.owner = weak_from_this();
        m_timeoutLink.expired = [](const std::shared_ptr<void>& owner) {
            WorkerPool::instance().submit(std::static_pointer_cast<Execution>(owner), TIME_OUT, true);
        };
        TimeoutScheduler::instance().add(m_timeoutLink, m_timeout);
    }

    void runJob(int kind) override
    {
        // Once the application has ended nothing of a command starts any
        // more: the process is tearing down what it would use.
        ExecutionGate& gate = ExecutionGate::instance();
        if (!gate.enter(shared_from_this()))
            return;
        runAdmitted(kind);
        gate.leave();
    }

    void runAdmitted(int kind)
    {
        if (kind == TIME_OUT) {
            timeOut();
            return;
        }
        if (isFinished()) {
            QLOG_DEBUG() << "Device: command" << m_typeName
                         << "completed before a thread was free to run it; its handler is not run.";
        } else {
            CmdResultCallbacks guarded = guardedCallbacks();
            try {
                m_run(m_cmd, guarded);
            } catch (const std::exception& e) {
                QLOG_ERROR() << "Device: the handler of" << m_typeName << "failed:" << e.what();
                failFromFramework(e);
            } catch (...) {
                QLOG_ERROR() << "Device: the handler of" << m_typeName << "threw an unknown exception.";
                failFromFramework(
                    Exceptions::DeviceException("The handler of " + m_typeName + " threw an unknown exception."));
            }
            guarded = CmdResultCallbacks();
            handlerReturned();
        }
        // The worker is done with the device: let go of it, on its owner's
        // thread if this may be its last reference, and of the rest of the
        // caller's things once the command has ended.
        std::shared_ptr<void> device;
        Held held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            device.swap(m_keepAlive);
            m_workerDone = true;
            takeHeldLocked(held);
        }
        held = Held();
        if (m_release)
            m_release->release(device);
    }

    // The callbacks that the handler gets: each non-empty one of the user's
    // wrapped in the once-guard; empty ones stay empty, since handlers decide
    // by them whether to wait for the device.
    CmdResultCallbacks guardedCallbacks()
    {
        CmdResultCallbacks guarded;
        guarded.extra = m_callbacks.extra;
        guarded.extraFlag = m_callbacks.extraFlag;
        guarded.execution = shared_from_this();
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
                if (!m_finished || m_timedOut || m_leftBehind)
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
        Ended ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_handlerReturned = true;
            if (m_callbackState != CallbackState::Running) {
                ended = finishLocked();
            }
        }
        tellEnded(ended);
    }

    // The time-out passed before the execution finished. The caller is told
    // unless a callback was called already; then whatever still works for
    // the command (the listeners) ends with it. An execution whose handler
    // returned before without telling the caller (it did not wait for what
    // it left behind) has finished; only its listeners hear of the time-out.
    void timeOut()
    {
        bool report = false;
        Ended ended;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_finished) {
                std::vector<Listener> leftBehind;
                if (!m_listenersCalled) {
                    leftBehind.swap(m_listeners);
                    m_listenersCalled = true;
                }
                lock.unlock();
                callListeners(leftBehind);
                return;
            }
            m_timedOut = true;
            report = m_callbackState == CallbackState::None;
            if (m_callbackState == CallbackState::Done) {
                ended = finishLocked();
            }
            // When a callback is running, it completes the execution as it ends.
        }
        if (report) {
            const double seconds = std::chrono::duration<double>(m_timeout).count();
            // A failure callback gets the time-out and reports it as its
            // caller sees fit (a projector that stops answering times out
            // every command, and its caller counts them); without one, this
            // line is all that tells.
            QLOG_AT_LEVEL(m_callbacks.failure ? QsLogging::DebugLevel : QsLogging::WarnLevel)
                << "Device: command" << m_typeName << "timed out after" << seconds << "seconds.";
            failFromFramework(Exceptions::CmdTimeOutException(m_typeName, seconds));
        }
        std::vector<Listener> listeners;
        Held held;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (report && m_callbackState != CallbackState::Running) {
                ended = finishLocked();
            }
            listeners.swap(m_listeners);
            m_listenersCalled = true;
            takeHeldLocked(held);
        }
        held = Held();
        callListeners(listeners);
        tellEnded(ended);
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
        Held held;
        Ended ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callbackState = CallbackState::Done;
            if (m_handlerReturned || m_timedOut) {
                ended = finishLocked();
            }
            takeHeldLocked(held);
        }
        held = Held();
        tellEnded(ended);
    }

    // Calls the caller's end listener (when given); nothing escapes it.
    void tellEnded(Ended& ended)
    {
        if (!ended)
            return;
        try {
            ended();
        } catch (const std::exception& e) {
            QLOG_ERROR() << "Device: the end listener of" << m_typeName << "threw:" << e.what();
        } catch (...) {
            QLOG_ERROR() << "Device: the end listener of" << m_typeName << "threw an unknown exception.";
        }
        ended = nullptr;
    }

    // The caller's things that the execution holds for its command.
    struct Held {
        std::shared_ptr<Cmd> cmd;
        CmdResultCallbacks callbacks;
        Run run;
    };

    // Called with the mutex held: once the command has ended and no worker
    // will run its handler any more, moves the caller's things into held, to
    // be let go of after the mutex (their destructors may do anything).
    void takeHeldLocked(Held& held)
    {
        if (!m_finished || !m_workerDone || m_released)
            return;
        m_released = true;
        held.cmd = std::move(m_cmd);
        held.callbacks = std::move(m_callbacks);
        held.run = std::move(m_run);
    }

    // Makes the future ready and returns the end listener, for the caller
    // to call once it has let go of the mutex.
    Ended finishLocked()
    {
        if (m_finished) {
            return nullptr;
        }
        m_finished = true;
        // A handler that returns without having told the caller leaves what
        // it started (a request whose answer nobody waits for) to run on:
        // its listeners still end it at the time-out, and the execution
        // stays among the time-outs while it lives. Ended any other way
        // before the time-out, nothing is told to the listeners.
        m_leftBehind = !m_timedOut && m_callbackState == CallbackState::None && !m_listeners.empty();
        if (!m_timedOut && !m_leftBehind) {
            m_listeners.clear();
        }
        if (m_timeout.count() > 0 && !m_leftBehind)
            TimeoutScheduler::instance().remove(m_timeoutLink);
        m_promise.set_value(m_cmd);
        return std::exchange(m_ended, nullptr);
    }

    struct Listener {
        std::weak_ptr<void> context;
        int tag;
        TimeOutListener call;
    };

    // Called with no lock held: each listener whose context still lives.
    static void callListeners(const std::vector<Listener>& listeners)
    {
        for (const Listener& listener : listeners) {
            if (const std::shared_ptr<void> live = listener.context.lock())
                listener.call(live, listener.tag);
        }
    }

    // The caller's things: read only while the command has not ended or the
    // worker runs its handler; let go of after that (see takeHeldLocked).
    std::shared_ptr<Cmd> m_cmd;
    CmdResultCallbacks m_callbacks;
    const std::string& m_typeName;
    const std::chrono::milliseconds m_timeout;
    std::shared_ptr<void> m_keepAlive; // the device, until the handler has run; guarded by m_mutex
    Ended m_ended;                     // the caller's end listener, until it is called; guarded by m_mutex
    OwnerThreadRelease* const m_release;
    Run m_run;
    TimeoutLink m_timeoutLink;

    mutable std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    bool m_listenersCalled = false;
    CallbackState m_callbackState = CallbackState::None;
    bool m_handlerReturned = false;
    bool m_timedOut = false;
    bool m_finished = false;
    bool m_leftBehind = false; // finished untold with listeners waiting for the time-out
    bool m_workerDone = false; // the handler has run, or will never run
    bool m_released = false;   // the caller's things have been let go of
    std::promise<std::shared_ptr<Cmd>> m_promise{std::allocator_arg, PooledAllocator<char>()};
    CmdFuture m_future;
};

// An execution and its shared counts take one pooled block.
constexpr int EXECUTION_BLOCK = BlockPool::sizeClass(sizeof(Execution) + 2 * sizeof(void*));
static_assert(EXECUTION_BLOCK >= 0);

} // namespace

void reserveExecution()
{
    // The execution's own block, by far the largest of those it takes; the
    // small blocks of its future's state come with the first commands.
    BlockPool::reserve(EXECUTION_BLOCK, 1);
}

void unreserveExecution()
{
    BlockPool::unreserve(EXECUTION_BLOCK, 1);
}

std::size_t scheduledTimeOuts()
{
    return TimeoutScheduler::instance().size();
}

CmdFuture startExecution(std::shared_ptr<void> keepAlive, OwnerThreadRelease* release, std::shared_ptr<Cmd> cmd,
                         const CmdResultCallbacks& callbacks, std::chrono::milliseconds timeout,
                         std::function<void(std::shared_ptr<Cmd>, const CmdResultCallbacks&)> run)
{
    static const std::string noCommand = "(no command)";
    const std::string& name = cmd ? dynamicTypeName(*cmd) : noCommand;
    // Made here and freed on a worker: in memory of the framework's pool
    // (see BlockPool.h), not fresh heap memory for every command.
    auto execution = std::allocate_shared<Execution>(PooledAllocator<Execution>(), std::move(cmd), callbacks, name,
                                                     timeout, std::move(keepAlive), release, std::move(run));
    CmdFuture future = execution->future();
    execution->scheduleTimeOut();
    WorkerPool::instance().submit(std::move(execution), RUN_HANDLER, false);
    return future;
}

} // namespace Tavrenna::Ostrabel::Device::Detail
