#pragma once

// A keyed handler registry: a mutex and a map from text key to handler,
// ordered by byte-wise comparison of the keys. The first handler registered
// under a key stays for the life of the registry; there is no replace and no
// remove.
//
// The map is kept as one sorted array of (key, handler) rows, and the key
// texts are shared by every registry of the process (see internHandlerKey),
// since many registries hold the same keys: one per device, one per
// connection. A registry can also start as a copy of another
// (adoptEntriesOf) that shares the other's rows until either adds one.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tavrenna::Ostrabel::Device {

// The process's one copy of a key text; it lives as long as the process.
const std::string& internHandlerKey(const std::string& key);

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
        const auto at = lowerBound(key);
        if (at != m_rows->end() && *at->first == key)
            return false;
        const std::size_t index = std::size_t(at - m_rows->begin());
        own().insert(m_rows->begin() + std::ptrdiff_t(index), Row(&internHandlerKey(key), handler));
        return true;
    }

    // A copy of the handler under the key, or an empty handler when there is
    // none. Call the copy after this returns: the lock is held only here.
    F findHandler(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = lowerBound(key);
        return at != m_rows->end() && *at->first == key ? at->second : F();
    }

    bool hasHandler(const std::string& key) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = lowerBound(key);
        return at != m_rows->end() && *at->first == key;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows->size();
    }

    // Room for count handlers, so that filling the registry does not grow it
    // step by step.
    void reserve(std::size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        own().reserve(count);
    }

    // An empty registry takes the handlers of other, sharing its rows until
    // one of the two adds a handler; false (nothing changed) when this one
    // holds handlers already.
    bool adoptEntriesOf(const CmdHandlerMap& other)
    {
        if (&other == this)
            return false;
        std::shared_ptr<Rows> rows;
        {
            std::lock_guard<std::mutex> lock(other.m_mutex);
            rows = other.m_rows;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_rows->empty())
            return false;
        m_rows = std::move(rows);
        return true;
    }

private:
    using Row = std::pair<const std::string*, F>;
    using Rows = std::vector<Row>;

    typename Rows::const_iterator lowerBound(const std::string& key) const
    {
        return std::lower_bound(m_rows->cbegin(), m_rows->cend(), key,
                                [](const Row& row, const std::string& k) { return *row.first < k; });
    }

    // The rows, copied first when another registry shares them. Called with
    // the mutex held; another registry takes a share only under this one's
    // mutex, so the count cannot grow meanwhile.
    Rows& own()
    {
        if (m_rows.use_count() > 1)
            m_rows = std::make_shared<Rows>(*m_rows);
        return *m_rows;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<Rows> m_rows = std::make_shared<Rows>();
};

} // namespace Tavrenna::Ostrabel::Device
