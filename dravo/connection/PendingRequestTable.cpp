/*
 * Keeps pending requests in an id-ordered map under one mutex and completes their promises.
 * Entries come in through tryAdd, and callers take an entry out with take or takeAll before ending
 * it with complete, unreadable or answer. Each of these goes through tellAndComplete, which tells
 * the listener and then sets the promise. The reason told comes from the message itself: an error
 * text for the connection's own responses, or refusalReason for a peer's reply.
 */
#include "dravo/connection/PendingRequestTable.h"

#include "protocol/BoundedStyledWriter.h"
#include "protocol/BoundedTextBuffer.h"
#include "protocol/JsonRead.h"

#include <string>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;

PendingRequestTable::PendingRequestTable() = default;

PendingRequestTable::~PendingRequestTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

bool PendingRequestTable::add(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd, std::promise<Json::Value>& promise,
                              const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    return tryAdd(id, std::move(cmd), promise, callbacks) == Added::Yes;
}

PendingRequestTable::Added PendingRequestTable::tryAdd(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd,
                                                       std::promise<Json::Value>& promise,
                                                       const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    // The entry is allocated before the lock is taken, so the lock is held only for the checks and
    // the insert.
    auto entry = std::make_shared<PendingRequestTableEntry>();
    entry->cmd = std::move(cmd);
    entry->callbacks = callbacks;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A duplicate id is reported before fullness, so a full table still answers DuplicateId for an
    // id it holds; the promise moves only after both checks pass.
    if (m_entries.count(id) != 0)
        return Added::DuplicateId;
    if (m_entries.size() >= std::size_t(MAX_ENTRIES))
        return Added::Full;
    entry->promise = std::move(promise);
    m_entries.emplace(id, std::move(entry));
    return Added::Yes;
}

std::shared_ptr<PendingRequestTableEntry> PendingRequestTable::find(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second;
}

void PendingRequestTable::remove(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(id);
}

void PendingRequestTable::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

int PendingRequestTable::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_entries.size());
}

std::shared_ptr<PendingRequestTableEntry> PendingRequestTable::take(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    auto entry = std::move(it->second);
    m_entries.erase(it);
    return entry;
}

std::vector<std::pair<int, std::shared_ptr<PendingRequestTableEntry>>> PendingRequestTable::takeAll()
{
    std::map<int, std::shared_ptr<PendingRequestTableEntry>> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the table in one locked step; the vector is built after the lock is let
        // go.
        taken.swap(m_entries);
    }
    return {taken.begin(), taken.end()};
}

void PendingRequestTable::setEndedListener(EndedListener listener)
{
    m_endedListener = std::move(listener);
}

void PendingRequestTable::complete(PendingRequestTableEntry& entry, Json::Value response)
{
    const Json::Value& error = JsonRead::member(response, "error");
    // The reason is the response's "error" when that is a text, else empty: {"error": "timed out"}
    // gives "timed out".
    const std::string why = error.isString() ? JsonRead::asString(error) : std::string();
    tellAndComplete(entry, std::move(response), RequestEnd::Unanswered, why);
}

void PendingRequestTable::unreadable(PendingRequestTableEntry& entry, Json::Value response, const std::string& why)
{
    tellAndComplete(entry, std::move(response), RequestEnd::Unreadable, why);
}

void PendingRequestTable::answer(PendingRequestTableEntry& entry, Json::Value reply)
{
    if (JsonRead::isMember(reply, "result")) {
        tellAndComplete(entry, std::move(reply), RequestEnd::Answered, std::string());
        return;
    }
    const std::string reason = refusalReason(reply);
    tellAndComplete(entry, std::move(reply), RequestEnd::Refused, reason);
}

std::string PendingRequestTable::refusalReason(const Json::Value& reply)
{
    // What the peer says is kept only up to the bound of a reply's text: a
    // message may be megabytes long.
    const Json::Value& error = JsonRead::member(reply, "error");
    const Json::Value& said = error.isString() ? error : JsonRead::member(error, "message");
    const char* begin = nullptr;
    const char* end = nullptr;
    // An empty message counts as none and falls through to the code.
    if (said.isString() && said.getString(&begin, &end) && begin != end) {
        Ostrabel::Protocol::BoundedTextBuffer text(Ostrabel::Protocol::BoundedStyledWriter::BOUND);
        text.sputn(begin, end - begin);
        return text.text();
    }
    // Nothing else of the error is a reason: its data may be anything, even
    // a note of the connection's own.
    const Json::Value& code = JsonRead::member(error, "code");
    // Only a whole number that fits an int is told: {"code": 7} gives "error code 7", while 7.5 or
    // 2^40 give "no reason given".
    if ((code.type() == Json::intValue || code.type() == Json::uintValue) && code.isInt())
        return "error code " + std::to_string(JsonRead::asInt(code));
    return "no reason given";
}

void PendingRequestTable::tellAndComplete(PendingRequestTableEntry& entry, Json::Value response, RequestEnd end,
                                          const std::string& reason)
{
    // The listener runs before set_value, so it has seen the end before any waiter on the future
    // wakes; set_value on a promise already set throws std::future_error, so each entry must be
    // ended once.
    if (m_endedListener)
        m_endedListener(entry.cmd, end, reason, response);
    entry.promise.set_value(std::move(response));
}

} // namespace Tavrenna::DravoDevice
