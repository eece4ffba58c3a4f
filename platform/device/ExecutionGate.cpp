#include "platform/device/ExecutionGate.h"

#include "platform/qslog/QsLog.h"

#include <QCoreApplication>

#include <chrono>

namespace Tavrenna::Ostrabel::Device::Detail {

namespace {
// Added as the library is loaded, before the libraries that use it add their
// own routines (the connections' close): Qt calls them in reverse order, so
// this one comes after them.
[[maybe_unused]] const bool closeRegistered = [] {
    qAddPostRoutine(&ExecutionGate::closeAtTheApplicationsEnd);
    return true;
}();
} // namespace

ExecutionGate& ExecutionGate::instance()
{
    // Never destroyed: workers may still come to it as the process ends.
    static ExecutionGate* const made = new ExecutionGate;
    return *made;
}

bool ExecutionGate::enter(const std::shared_ptr<void>& job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) {
        // Nothing it holds goes (a device, a connection) while the process
        // tears down what their ends would use.
        m_kept.push_back(job);
        return false;
    }
    ++m_running;
    return true;
}

void ExecutionGate::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0)
        m_idle.notify_all();
}

void ExecutionGate::closeAtTheApplicationsEnd()
{
    ExecutionGate& gate = instance();
    std::unique_lock<std::mutex> lock(gate.m_mutex);
    gate.m_closed = true;
    if (!gate.m_idle.wait_for(lock, std::chrono::milliseconds(END_WAIT_MS), [&] { return gate.m_running == 0; })) {
        QLOG_WARN() << "Device:" << gate.m_running << "command(s) still at work" << END_WAIT_MS
                    << "ms after the application ended";
    }
}

} // namespace Tavrenna::Ostrabel::Device::Detail
