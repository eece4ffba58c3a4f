#include "dravo/connection/PendingRequestTable.h"

#include "protocol/JsonRead.h"

namespace Tavrenna::DravoDevice {

PendingRequestTable::PendingRequestTable() = default;

PendingRequestTable::~PendingRequestTable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

bool PendingRequestTable::add(int id, std::shared_ptr<Ostrabel::Device::Cmd> cmd, std::promise<Json::Value>& promise,
                              const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    auto entry = std::make_shared<PendingRequestTableEntry>();
    entry->cmd = std::move(cmd);
    entry->promise = std::move(promise);
    entry->callbacks = callbacks;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.emplace(id, std::move(entry)).second;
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
    const bool answered = Ostrabel::Protocol::JsonRead::isMember(response, "result");
    entry.promise.set_value(std::move(response));
    if (m_endedListener)
        m_endedListener(entry.cmd, answered);
}

} // namespace Tavrenna::DravoDevice
