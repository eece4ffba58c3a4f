/*
 * Replaces the global operator new and delete so that each allocation, on any thread, adds its
 * requested size to one shared counter; frees never subtract, and Scope::bytes() reports how far
 * the counter grew since the scope was constructed.
 */
#include "tests/replycost/AllocatedBytes.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_bytes{0};

void* allocate(std::size_t size)
{
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    // A zero-byte request adds nothing to the count but asks malloc for one byte, so it still
    // returns a distinct non-null pointer.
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

namespace AllocatedBytes {

Scope::Scope() : m_start(g_bytes.load()) {}
Scope::~Scope() = default;

std::size_t Scope::bytes() const
{
    return g_bytes.load() - m_start;
}

} // namespace AllocatedBytes
