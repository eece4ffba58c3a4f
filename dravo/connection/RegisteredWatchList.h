#pragma once

// The watch commands that receive notifications, ordered by the identity of
// the watch object; each at most once.

#include "platform/device/WatchCmd.h"

#include <QReadWriteLock>

#include <memory>
#include <set>
#include <vector>

namespace Tavrenna::DravoDevice {

class RegisteredWatchList {
public:
    using WatchPtr = std::shared_ptr<Ostrabel::Device::AbstractWatchCmd>;

    RegisteredWatchList();
    ~RegisteredWatchList();
    RegisteredWatchList(const RegisteredWatchList&) = delete;
    RegisteredWatchList& operator=(const RegisteredWatchList&) = delete;

    // An empty pointer is ignored.
    void add(WatchPtr watch);
    // False for an empty pointer; otherwise true (registered or not).
    bool remove(WatchPtr watch);
    // The watches whose matcher accepts the message. A matcher that throws
    // counts as not matching and does not keep the message from the others.
    std::set<WatchPtr> matching(const Ostrabel::Device::IWatchCandidateMsg& message);
    // The same watches, in the same order, into out (emptied first), so that
    // a caller can reuse one vector for every message.
    void matching(const Ostrabel::Device::IWatchCandidateMsg& message, std::vector<WatchPtr>& out);
    int size();

private:
    QReadWriteLock m_lock;
    std::set<WatchPtr> m_watches;
};

} // namespace Tavrenna::DravoDevice
