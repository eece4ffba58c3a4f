/*
 * Holds the registered watches in a pointer-ordered set behind a read-write lock. add and remove
 * take the lock for writing, while matching and size take it for reading, so several threads can
 * match messages at once.
 */
#include "dravo/connection/RegisteredWatchList.h"

#include "platform/qslog/QsLog.h"

#include <exception>

namespace Tavrenna::DravoDevice {

RegisteredWatchList::RegisteredWatchList() = default;
RegisteredWatchList::~RegisteredWatchList() = default;

void RegisteredWatchList::add(WatchPtr watch)
{
    if (!watch)
        return;
    QWriteLocker lock(&m_lock);
    m_watches.insert(std::move(watch));
}

bool RegisteredWatchList::remove(WatchPtr watch)
{
    if (!watch)
        return false;
    QWriteLocker lock(&m_lock);
    m_watches.erase(watch);
    return true;
}

std::set<RegisteredWatchList::WatchPtr>
RegisteredWatchList::matching(const Ostrabel::Device::IWatchCandidateMsg& message)
{
    std::vector<WatchPtr> found;
    matching(message, found);
    // The vector is filled in the set's pointer order, so the set built from it holds no
    // duplicates to drop.
    return std::set<WatchPtr>(found.begin(), found.end());
}

void RegisteredWatchList::matching(const Ostrabel::Device::IWatchCandidateMsg& message, std::vector<WatchPtr>& out)
{
    out.clear();
    QReadLocker lock(&m_lock);
    for (const WatchPtr& watch : m_watches) {
        try {
            // Matchers run while the read lock is held, so add() and remove() on other threads
            // wait until every matcher has returned.
            if (watch->matches(message))
                out.push_back(watch);
        } catch (const std::exception& e) {
            QLOG_DEBUG().noquote() << "DravoDeviceCommunicator watch matching, exception caught: "
                                          + QString::fromStdString(e.what());
        } catch (...) {
            QLOG_DEBUG().noquote() << "DravoDeviceCommunicator watch matching, unknown exception caught";
        }
    }
}

int RegisteredWatchList::size()
{
    QReadLocker lock(&m_lock);
    return int(m_watches.size());
}

} // namespace Tavrenna::DravoDevice
