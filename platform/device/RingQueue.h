#pragma once

// A double-ended line of values in one ring of storage that grows when full
// and is kept when the line empties, so that a line which fills and drains
// again and again (the worker pool's jobs in a burst of commands) allocates
// nothing once it has been as long as it gets. Not thread safe.

#include <cstddef>
#include <utility>
#include <vector>

namespace Tavrenna::Ostrabel::Device::Detail {

template <typename T>
class RingQueue {
public:
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }

    T& front() { return m_ring[m_head]; }

    void push_back(T value)
    {
        growIfFull();
        m_ring[(m_head + m_size) % m_ring.size()] = std::move(value);
        ++m_size;
    }

    void push_front(T value)
    {
        growIfFull();
        m_head = (m_head + m_ring.size() - 1) % m_ring.size();
        m_ring[m_head] = std::move(value);
        ++m_size;
    }

    // Takes the first value out; what it held is released here.
    void pop_front()
    {
        m_ring[m_head] = T();
        m_head = (m_head + 1) % m_ring.size();
        --m_size;
    }

private:
    void growIfFull()
    {
        if (m_size < m_ring.size())
            return;
        std::vector<T> larger(m_ring.empty() ? 64 : m_ring.size() * 2);
        for (std::size_t i = 0; i < m_size; ++i)
            larger[i] = std::move(m_ring[(m_head + i) % m_ring.size()]);
        m_ring.swap(larger);
        m_head = 0;
    }

    std::vector<T> m_ring;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

} // namespace Tavrenna::Ostrabel::Device::Detail
