#pragma once

// The execution engine behind ReconnectableBaseDevice::execAsync: a worker
// pool of the framework's own that grows while handlers block, and a timer
// thread for the time-outs. Internal to the framework.

#include "platform/device/AbstractDevice.h"
#include "platform/device/OwnerThreadRelease.h"

#include <chrono>
#include <functional>
#include <memory>

namespace Tavrenna::Ostrabel::Device::Detail {

// Runs run(cmd, guarded callbacks) on a worker thread and returns the future
// of the execution at once. keepAlive is held until the worker is done with
// the command, and then let go of through release (when given).
CmdFuture startExecution(std::shared_ptr<void> keepAlive, OwnerThreadRelease* release, std::shared_ptr<Cmd> cmd,
                         const CmdResultCallbacks& callbacks, std::chrono::milliseconds timeout,
                         std::function<void(std::shared_ptr<Cmd>, const CmdResultCallbacks&)> run);

// Holds the memory of one more execution ready ahead of need, and lets go of
// that again (a device holds one while it lives).
void reserveExecution();
void unreserveExecution();

// Executions whose time-out is still kept.
std::size_t scheduledTimeOuts();

} // namespace Tavrenna::Ostrabel::Device::Detail
