#include "platform/device/SpinWait.h"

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
