#pragma once

// A keyed handler registry: a mutex and an ordered map from text key to
// handler. The first handler registered under a key stays for the life of
// the registry; there is no replace and no remove.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Tavrenna::Ostrabel::Device {

template <typename F>
class CmdHandlerMap {
public:
    using Handler = F;

    CmdHandlerMap() = default;
    virtual ~CmdHandlerMap() = default;
    CmdHandlerMap(const CmdHandlerMap&) = delete;
    CmdHandlerMap& operator=(const CmdHandlerMap&) = delete;

    // Inserts a copy of the handler under the key unless the key is present;
    // true when it inserted.
    bool addHandler(const std::string& key, const F& handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handlers.emplace(key, handler).second;
    }

    // A copy of the handler under the key, or an empty handler when there is
    // none. Call the copy after this returns: the lock is held only here.
    F findHandler(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_handlers.find(key);
        return it == m_handlers.end() ? F() : it->second;
    }

    bool hasHandler(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handlers.count(key) != 0;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handlers.size();
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, F> m_handlers;
};

} // namespace Tavrenna::Ostrabel::Device
