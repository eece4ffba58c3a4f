#pragma once

// The device chain AbstractDevice -> BaseDevice -> ReconnectableBaseDevice.
// A device runs each command through the handler it registered for the
// command's class; see BaseDevice and ReconnectableBaseDevice.

#include "platform/device/Cmd.h"

#include <future>
#include <memory>

namespace Tavrenna::Ostrabel::Device {

using CmdFuture = std::shared_future<std::shared_ptr<Cmd>>;

class AbstractDevice : public std::enable_shared_from_this<AbstractDevice> {
public:
    AbstractDevice();
    AbstractDevice(const AbstractDevice&) = delete;
    AbstractDevice& operator=(const AbstractDevice&) = delete;

    // Virtual operations, in this order.
    virtual ~AbstractDevice();
    // True when a handler is registered for the command's class.
    virtual bool supports(Cmd& cmd) = 0;
    // Runs the command asynchronously; see ReconnectableBaseDevice::execAsync.
    virtual CmdFuture execAsync(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks,
                                int timeoutSeconds) = 0;
    virtual void enableReconnection(bool enable) = 0;

protected:
    // Runs the command's handler on the calling thread; returns the command.
    virtual Cmd& execInternal(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks) = 0;

public:
    // Called once right after construction; installs the command handlers.
    virtual void initialize() = 0;
    // Registers the handler of every command class the device carries out.
    virtual void installCmdHandlers() = 0;
    virtual bool reconnect() = 0;
    virtual bool isConnected() = 0;

    // Shorter forms of execAsync: no callbacks, a success callback only, or
    // both callbacks. The time-out is in seconds.
    CmdFuture execAsync(std::shared_ptr<Cmd> cmd, int timeoutSeconds);
    CmdFuture execAsync(std::shared_ptr<Cmd> cmd, CmdResultCallbacks::SuccessFunction success, int timeoutSeconds);
    CmdFuture execAsync(std::shared_ptr<Cmd> cmd, CmdResultCallbacks::SuccessFunction success,
                        CmdResultCallbacks::FailureFunction failure, int timeoutSeconds);
};

} // namespace Tavrenna::Ostrabel::Device
