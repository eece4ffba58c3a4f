#pragma once

// Requests that wait for their response, by request id, each with the promise
// of its response. Every operation holds the table's mutex for its whole run.

#include "platform/device/Cmd.h"

#include <json/value.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Tavrenna::DravoDevice {

struct PendingRequestTableEntry {
    std::shared_ptr<Ostrabel::Device::Cmd> cmd;
    std::promise<Json::Value> promise;
    Ostrabel::Device::CmdResultCallbacks callbacks;
};

class PendingRequestTable {
public:
    PendingRequestTable();
    ~PendingRequestTable();
    PendingRequestTable(const PendingRequestTable&) = delete;
    PendingRequestTable& operator=(const PendingRequestTable&) = delete;

    // Moves the promise into a new entry under id; false (and the new entry
    // dropped) when the id is already pending.
    bool add(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd, std::promise<Json::Value>& promise,
             const Ostrabel::Device::CmdResultCallbacks& callbacks);
    // The entry, left in the table; empty when the id is not pending.
    std::shared_ptr<PendingRequestTableEntry> find(int id);
    void remove(int id);
    void clear();
    int size();

    // Finds and erases the entry in one locked step, so that only one caller
    // can ever complete its promise. Empty when the id is not pending.
    std::shared_ptr<PendingRequestTableEntry> take(int id);
    // Takes every entry out of the table, in id order.
    std::vector<std::pair<int, std::shared_ptr<PendingRequestTableEntry>>> takeAll();

    // Told of every request that ends through complete(): its command, and
    // whether the peer answered it with a result (false for an error reply
    // and for a request that could not go out, got no answer in time, was
    // withdrawn or lost its connection). Called on the thread that ends the
    // request. Set it before requests come; none unless set.
    using EndedListener = std::function<void(const std::shared_ptr<Ostrabel::Device::Cmd>& cmd, bool answered)>;
    void setEndedListener(EndedListener listener);
    // Completes the promise of an entry taken out of the table with
    // response, and tells the listener.
    void complete(PendingRequestTableEntry& entry, Json::Value response);

private:
    std::mutex m_mutex;
    std::map<int, std::shared_ptr<PendingRequestTableEntry>> m_entries;
    EndedListener m_endedListener;
};

} // namespace Tavrenna::DravoDevice
