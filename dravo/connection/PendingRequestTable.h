#pragma once

// Requests that wait for their response, by request id, each with the promise
// of its response. Every operation holds the table's mutex for its whole run.
// The table holds at most MAX_ENTRIES requests: a connection's requests end
// by their command's time-out at the latest, and a peer that answers none
// cannot make the table grow past the bound meanwhile.

#include "platform/device/Cmd.h"

#include <json/value.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tavrenna::DravoDevice {

struct PendingRequestTableEntry {
    std::shared_ptr<Ostrabel::Device::Cmd> cmd;
    std::promise<Json::Value> promise;
    Ostrabel::Device::CmdResultCallbacks callbacks;
};

// How a request ended: the peer answered it with a result, refused it with
// an error reply, answered it with what could not be read (dropped unread),
// or it got no answer (it could not go out, its command timed out, its
// connection was lost or replaced).
enum class RequestEnd { Answered, Refused, Unreadable, Unanswered };

class PendingRequestTable {
public:
    // The most requests one connection keeps waiting at once.
    static constexpr int MAX_ENTRIES = 1024;

    enum class Added { Yes, DuplicateId, Full };

    PendingRequestTable();
    ~PendingRequestTable();
    PendingRequestTable(const PendingRequestTable&) = delete;
    PendingRequestTable& operator=(const PendingRequestTable&) = delete;

    // Moves the promise into a new entry under id; false (and the new entry
    // dropped, the promise left with the caller) when the id is already
    // pending or the table is full.
    bool add(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd, std::promise<Json::Value>& promise,
             const Ostrabel::Device::CmdResultCallbacks& callbacks);
    // The same, telling why an entry was not added.
    Added tryAdd(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd, std::promise<Json::Value>& promise,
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

    // Told of every request that ends through complete(), unreadable() or
    // answer(): its command, how it ended, for a refusal the reason the peer
    // gave (for a request without answer, or with an answer that could not
    // be read, why), and the message that ended it (the peer's reply, or the
    // connection's own error response). Called on the thread that ends the
    // request, before the request's future becomes ready, so that the
    // listener has heard how a request ended before its handler goes on. Set
    // it before requests come; none unless set.
    using EndedListener = std::function<void(const std::shared_ptr<Ostrabel::Device::Cmd>& cmd, RequestEnd end,
                                             const std::string& reason, const Json::Value& response)>;
    void setEndedListener(EndedListener listener);
    // Completes the promise of an entry taken out of the table with
    // response, an error response of the connection's own: the request got
    // no answer. Tells the listener.
    void complete(PendingRequestTableEntry& entry, Json::Value response);
    // Completes the promise of an entry taken out of the table with
    // response, an error response of the connection's own: the peer
    // answered, but its answer could not be read; why says so. Tells the
    // listener.
    void unreadable(PendingRequestTableEntry& entry, Json::Value response, const std::string& why);
    // Completes it with the peer's reply: answered when it carries
    // "result", refused otherwise. Tells the listener.
    void answer(PendingRequestTableEntry& entry, Json::Value reply);

    // The reason of a refusal: the "message" of the reply's "error" (or the
    // error itself when it is a text), cut at the bound of a reply's text;
    // without one, its integer "code" ("error code 7"); without that, "no
    // reason given". Nothing else of the reply is told as its reason.
    static std::string refusalReason(const Json::Value& reply);

private:
    void tellAndComplete(PendingRequestTableEntry& entry, Json::Value response, RequestEnd end,
                         const std::string& reason);

    std::mutex m_mutex;
    std::map<int, std::shared_ptr<PendingRequestTableEntry>> m_entries;
    EndedListener m_endedListener;
};

} // namespace Tavrenna::DravoDevice
