#pragma once

// The base of every command that travels through a device, and the pair of
// callbacks that reports a command's outcome.

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Tavrenna::Ostrabel::Device {

class CmdExecution;

// Base class of all commands. Commands travel as std::shared_ptr<Cmd>; a
// device finds the handler of a command by the run-time type name of its
// dynamic class, so every command class is a type of its own. Cmd itself
// holds no data; its only virtual operation is the destructor.
class Cmd {
public:
    Cmd() = default;
    Cmd(const Cmd&) = default;
    Cmd& operator=(const Cmd&) = default;
    virtual ~Cmd();
};

// The outcome callbacks that travel by value with a command to its handler.
// Either callback may be empty; an empty callback is never called. When a
// command is executed through a device, at most one of the two is called per
// execution.
struct CmdResultCallbacks {
    using SuccessFunction = std::function<void(std::shared_ptr<Cmd>)>;
    using FailureFunction = std::function<void(std::shared_ptr<Cmd>, const std::exception&)>;

    CmdResultCallbacks() = default;
    explicit CmdResultCallbacks(SuccessFunction onSuccess) : success(std::move(onSuccess)) {}
    CmdResultCallbacks(SuccessFunction onSuccess, FailureFunction onFailure)
        : success(std::move(onSuccess))
        , failure(std::move(onFailure))
    {
    }

    SuccessFunction success;
    FailureFunction failure;
    // Carried along unchanged; nothing in the framework sets or calls these.
    std::function<void(std::shared_ptr<Cmd>)> extra;
    bool extraFlag = false;
    // Called once when an execution of the command through a device has
    // ended, whatever became of it: a callback was called and has returned,
    // the time-out passed, or the handler returned (or threw) without
    // calling either. By then the execution's future is ready. It runs on
    // the thread that ended the execution (a thread of the framework, or the
    // one that called the command's callback), after that thread has let go
    // of the framework's locks; an exception that leaves it is logged. The
    // framework keeps it to itself: a handler never gets it.
    std::function<void()> ended;
    // Set by the framework in the callbacks a handler gets: the execution the
    // command runs in (see CmdExecution.h). Empty when a command's handler is
    // called otherwise.
    std::shared_ptr<CmdExecution> execution;
};

} // namespace Tavrenna::Ostrabel::Device
