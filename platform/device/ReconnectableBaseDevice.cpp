/*
 * Base for devices whose commands run on the framework's worker threads. Construction and
 * destruction keep process-wide accounts: the pool reservation, the execution reservation and the
 * live-device count. execAsync turns its seconds into milliseconds and passes the command to
 * Detail::startExecution together with a keeping reference, the owner release and a runner that
 * calls execInternal. The static members only pass on what the pool and the time-out scheduler
 * report.
 */
#include "platform/device/ReconnectableBaseDevice.h"

#include "platform/device/CmdExecutor.h"
#include "platform/device/WorkerPool.h"
#include "platform/qslog/QsLog.h"

#include <atomic>
#include <thread>

namespace Tavrenna::Ostrabel::Device {

namespace {
// Counts devices constructed and not yet destroyed; liveDevices reads it.
std::atomic<std::size_t> g_liveDevices{0};
}

// A device holds one worker thread's worth of the pool for as long as it
// lives, so that its commands never wait for a thread to be started, and the
// memory of one execution, so that a command to every device takes no fresh
// memory.
ReconnectableBaseDevice::ReconnectableBaseDevice()
{
    Detail::WorkerPool::instance().reserve();
    Detail::reserveExecution();
    ++g_liveDevices;
}

ReconnectableBaseDevice::~ReconnectableBaseDevice()
{
    // Undoes each of the constructor's three steps, so every device gives back exactly what it
    // took.
    --g_liveDevices;
    Detail::WorkerPool::instance().unreserve();
    Detail::unreserveExecution();
}

CmdFuture ReconnectableBaseDevice::execAsync(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks,
                                             int timeoutSeconds)
{
    // A value of 5 becomes 5000 ms; zero or negative values pass through unchanged.
    return execAsyncFor(std::move(cmd), callbacks, std::chrono::seconds(timeoutSeconds));
}

CmdFuture ReconnectableBaseDevice::execAsyncFor(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks,
                                                std::chrono::milliseconds timeout)
{
    // Empty when no shared_ptr owns the device, such as on the stack; no owner release is then
    // handed on.
    std::shared_ptr<AbstractDevice> keepAlive = weak_from_this().lock();
    if (!keepAlive) {
        QLOG_WARN() << "Device: a command is executed on a device that no shared pointer holds;"
                    << "the device must outlive it.";
    }
    OwnerThreadRelease* release = keepAlive ? &m_ownerRelease : nullptr;
    return Detail::startExecution(std::move(keepAlive), release, std::move(cmd), callbacks, timeout,
                                  [this](std::shared_ptr<Cmd> command, const CmdResultCallbacks& guarded) {
                                      execInternal(std::move(command), guarded);
                                  });
}

std::size_t ReconnectableBaseDevice::scheduledTimeOuts()
{
    return Detail::scheduledTimeOuts();
}

std::size_t ReconnectableBaseDevice::workerThreads()
{
    return Detail::WorkerPool::instance().threads();
}

void ReconnectableBaseDevice::keepWorkerThreadsToTheEnd(bool keep)
{
    Detail::WorkerPool::instance().keepThreadsToTheEnd(keep);
}

void ReconnectableBaseDevice::boundWorkerThreadsForTesting(std::size_t bound)
{
    Detail::WorkerPool::instance().boundThreads(bound);
}

std::size_t ReconnectableBaseDevice::idleWorkerThreads()
{
    return Detail::WorkerPool::instance().idleThreads();
}

std::size_t ReconnectableBaseDevice::liveDevices()
{
    return g_liveDevices;
}

void ReconnectableBaseDevice::enableReconnection(bool enable)
{
    m_reconnectionEnabled = enable;
}

bool ReconnectableBaseDevice::isConnected()
{
    return m_connected;
}

void ReconnectableBaseDevice::waitFor(int milliseconds)
{
    // Zero or negative values return at once without sleeping.
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace Tavrenna::Ostrabel::Device
