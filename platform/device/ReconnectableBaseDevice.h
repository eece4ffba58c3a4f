#pragma once

#include "platform/device/BaseDevice.h"
#include "platform/device/OwnerThreadRelease.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace Tavrenna::Ostrabel::Device {

// The device base that device classes derive from. It runs commands on the
// framework's own worker threads.
class ReconnectableBaseDevice : public BaseDevice {
public:
    using BaseDevice::execAsync;

    ReconnectableBaseDevice();
    ~ReconnectableBaseDevice() override;

    // Returns at once a shared future of the command and runs the handler
    // registered for the command's dynamic class on a worker thread of the
    // framework (never the caller's thread). The handler's callbacks are
    // wrapped so that at most one callback is ever called per execution. The
    // future becomes ready with the command when the handler returns, when it
    // throws (the exception is logged and handed to the failure callback if
    // none was called yet), when no handler is registered (failure callback
    // with CmdHandlerNotFoundException), or when timeoutSeconds pass (failure
    // callback with CmdTimeOutException if none was called yet; a callback
    // that comes later is dropped). A time-out of 0 or less means none. The
    // device is kept alive while the command is queued or running; when the
    // worker's reference may be the last, it is let go of on the thread that
    // made the device (see OwnerThreadRelease.h), so that a device is never
    // destroyed on a worker while its owner's thread handles events.
    CmdFuture execAsync(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks, int timeoutSeconds) override;
    void enableReconnection(bool enable) override;

    // Executions whose time-out the framework still keeps, the worker
    // threads it has (and of those the ones waiting for work), and the
    // devices that live (for the benchmarks and tests).
    static std::size_t scheduledTimeOuts();
    static std::size_t workerThreads();
    static std::size_t idleWorkerThreads();
    static std::size_t liveDevices();
    // The program has begun to end (keep true): from now on no worker thread
    // ends before the process does, so that the threads of a whole fleet
    // giving back their stacks at once never hold the close. keep false lets
    // them end again (for a test that announced an end and goes on).
    static void keepWorkerThreadsToTheEnd(bool keep);
    // The most worker threads at once, lower than the framework's own bound
    // (0 restores it): for a test whose commands are to wait in line for a
    // thread. Threads that run already stay.
    static void boundWorkerThreadsForTesting(std::size_t bound);
    bool isConnected() override;

protected:
    // Blocks the calling thread for so many milliseconds.
    void waitFor(int milliseconds);

    // execAsync with a time-out of any length (execAsync passes seconds).
    CmdFuture execAsyncFor(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks,
                           std::chrono::milliseconds timeout);

    bool isReconnectionEnabled() const { return m_reconnectionEnabled; }
    void setConnected(bool connected) { m_connected = connected; }

private:
    OwnerThreadRelease m_ownerRelease;
    std::atomic<bool> m_reconnectionEnabled{false};
    std::atomic<bool> m_connected{false};
};

} // namespace Tavrenna::Ostrabel::Device
