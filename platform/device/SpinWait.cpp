#include "platform/device/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Tavrenna::Ostrabel::Device {

namespace {

std::atomic<int> g_spinning{0};

// A quarter of the processors, at least one.
int spinnersAllowed()
{
    static const int allowed = [] {
        const unsigned processors = std::thread::hardware_concurrency();
        return processors >= 8 ? int(processors / 4) : 1;
    }();
    return allowed;
}

} // namespace

// The counters are read and written without a lock: threads that share a
// place may race on them, which at worst spins or skips once too often.
bool SpinSite::admit()
{
    if (m_skip.load(std::memory_order_relaxed) <= 0)
        return true;
    m_skip.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

void SpinSite::succeeded()
{
    m_misses.store(0, std::memory_order_relaxed);
    m_skip.store(0, std::memory_order_relaxed);
}

void SpinSite::missed()
{
    // 1, 3, 7, ... spins skipped after 1, 2, 3, ... misses in a row.
    const int misses = std::min(m_misses.load(std::memory_order_relaxed) + 1, 6);
    m_misses.store(misses, std::memory_order_relaxed);
    m_skip.store(std::min((1 << misses) - 1, MAX_SKIPS), std::memory_order_relaxed);
}

bool SpinWait::enter()
{
    int spinning = g_spinning.load(std::memory_order_relaxed);
    while (spinning < spinnersAllowed()) {
        if (g_spinning.compare_exchange_weak(spinning, spinning + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void SpinWait::leave()
{
    g_spinning.fetch_sub(1, std::memory_order_relaxed);
}

void SpinWait::pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace Tavrenna::Ostrabel::Device
