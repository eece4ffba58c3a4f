/*
 * Counts posts under way under one mutex; close() shuts the gate and blocks until the count falls
 * to zero, which leave() signals.
 */
#include "dravo/connection/PostGate.h"

namespace Tavrenna::DravoDevice {

bool PostGate::enter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return false;
    ++m_underWay;
    return true;
}

void PostGate::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_underWay == 0)
        m_idle.notify_all();
}

void PostGate::close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    m_idle.wait(lock, [this] { return m_underWay == 0; });
}

} // namespace Tavrenna::DravoDevice
