#pragma once

// What code that works for a command's handler (a device connection, say) may
// learn of the execution the command runs in: whether its time-out has passed
// while it was still running, and a call when that happens, so that work done
// for the command (a request waiting for its answer, or still waiting to be
// written) can end with it.

#include <memory>

namespace Tavrenna::Ostrabel::Device {

class CmdExecution {
public:
    // Called with the context (locked) and the tag given to onTimeOut.
    using TimeOutListener = void (*)(const std::shared_ptr<void>& context, int tag);

    CmdExecution() = default;
    CmdExecution(const CmdExecution&) = delete;
    CmdExecution& operator=(const CmdExecution&) = delete;
    virtual ~CmdExecution();

    // True once the command's time-out has passed before it finished.
    virtual bool hasTimedOut() const = 0;

    // Calls listener(context, tag) once, on a framework thread, when the
    // time-out passes (after the caller has been told), or at once on this
    // thread when that has happened already. Only a weak reference to the
    // context is kept: a context that has gone by then is skipped. When the
    // execution finishes in time with a callback the listener is never
    // called. A handler that returns without calling either callback (it
    // does not wait for what it started) leaves its listeners waiting: they
    // are still called when the time-out passes, as long as the execution
    // lives (what the listeners end, such as a request waiting for its
    // answer, may hold it).
    virtual void onTimeOut(std::weak_ptr<void> context, int tag, TimeOutListener listener) = 0;
};

} // namespace Tavrenna::Ostrabel::Device
