/*
 * Replaces the global operator new and delete so that each allocation raises a per-thread count
 * and adds its requested size to a process-wide byte total. A Scope snapshots both at construction
 * and reports the growth since then; freeing memory never lowers either number.
 */
#include "tests/support/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t t_allocations = 0;
std::atomic<std::size_t> g_bytes{0};

void* allocate(std::size_t size)
{
    ++t_allocations;
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    // A zero-byte request still asks malloc for 1 byte, because new must return a usable non-null
    // pointer even for size 0, and a null malloc result becomes bad_alloc.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace AllocationCount {

// Both are plain snapshots, so scopes can nest or overlap; each one measures from its own start.
Scope::Scope() : m_start(t_allocations), m_bytesStart(g_bytes.load()) {}
Scope::~Scope() = default;

std::size_t Scope::count() const
{
    return t_allocations - m_start;
}

std::size_t Scope::bytes() const
{
    return g_bytes.load() - m_bytesStart;
}

} // namespace AllocationCount
