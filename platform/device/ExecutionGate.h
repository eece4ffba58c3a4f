#pragma once

// Whether the work of a command (its handler, or the report of its time-out)
// may still start on the framework's workers, and how much of it is under
// way. As the application object is destroyed the gate closes: no such work
// starts any more (a job that comes to run afterwards is kept as it is, with
// all it holds, to the process's end), and the application's end waits for
// the work under way, within END_WAIT_MS, before the process goes on to tear
// down what that work uses (the protocol handler, the log, the libraries'
// statics). Without an application object the gate never closes. Internal to
// the framework.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Tavrenna::Ostrabel::Device::Detail {

class ExecutionGate {
public:
    // A handler waiting for a projector that has gone away ends with its
    // connection's close; this bounds the wait for one that does not.
    static constexpr int END_WAIT_MS = 1000;

    static ExecutionGate& instance();

    // True when job may run: the caller then calls leave() once it is done
    // with it. False once the gate has closed: job is kept to the end.
    bool enter(const std::shared_ptr<void>& job);
    void leave();

    // Closes the gate and waits for the work under way. Runs by itself as
    // the application object is destroyed, after the connections' own
    // closing steps.
    static void closeAtTheApplicationsEnd();

private:
    ExecutionGate() = default;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_running = 0;
    bool m_closed = false;
    std::vector<std::shared_ptr<void>> m_kept;
};

} // namespace Tavrenna::Ostrabel::Device::Detail
