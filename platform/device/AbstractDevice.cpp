/*
 * Defines the shorter execAsync forms: each packs the callbacks it is given into a
 * CmdResultCallbacks and hands the command to the virtual execAsync that a device class overrides.
 * The constructor and destructor are defaulted here.
 */
#include "platform/device/AbstractDevice.h"

#include <utility>

namespace Tavrenna::Ostrabel::Device {

AbstractDevice::AbstractDevice() = default;

AbstractDevice::~AbstractDevice() = default;

CmdFuture AbstractDevice::execAsync(std::shared_ptr<Cmd> cmd, int timeoutSeconds)
{
    // Empty callbacks, so the command's outcome is seen only through the returned future.
    return execAsync(std::move(cmd), CmdResultCallbacks(), timeoutSeconds);
}

CmdFuture AbstractDevice::execAsync(std::shared_ptr<Cmd> cmd, CmdResultCallbacks::SuccessFunction success,
                                    int timeoutSeconds)
{
    CmdResultCallbacks callbacks;
    callbacks.success = std::move(success);
    return execAsync(std::move(cmd), callbacks, timeoutSeconds);
}

CmdFuture AbstractDevice::execAsync(std::shared_ptr<Cmd> cmd, CmdResultCallbacks::SuccessFunction success,
                                    CmdResultCallbacks::FailureFunction failure, int timeoutSeconds)
{
    CmdResultCallbacks callbacks;
    callbacks.success = std::move(success);
    callbacks.failure = std::move(failure);
    return execAsync(std::move(cmd), callbacks, timeoutSeconds);
}

} // namespace Tavrenna::Ostrabel::Device
