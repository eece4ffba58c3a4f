#include "platform/device/SpinWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// Spins refused for want of a free spinner: CROWDED_DENIALS of them within
// CROWDED_WINDOW_NS stop all spinning for QUIET_NS.
constexpr int CROWDED_DENIALS = 8;
constexpr std::int64_t CROWDED_WINDOW_NS = 1'000'000;
constexpr std::int64_t QUIET_NS = 5'000'000;
std::atomic<std::int64_t> g_crowdedSince{0};
std::atomic<int> g_crowded{0};
std::atomic<std::int64_t> g_quietUntil{0};

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool SpinSite::admit()
{
    if (m_share.load(std::memory_order_relaxed) * LOW_SHARE >= FULL)
        return true;
    if (m_skipped.fetch_add(1, std::memory_order_relaxed) + 1 < PROBE_EVERY)
        return false;
    m_skipped.store(0, std::memory_order_relaxed);
    return true;
}

void SpinSite::record(int outcome)
{
    // Each spin weighs an eighth; older ones fade.
    const int share = m_share.load(std::memory_order_relaxed);
    m_share.store(share - share / 8 + outcome / 8, std::memory_order_relaxed);
}

void SpinSite::succeeded()
{
    record(FULL);
}

void SpinSite::missed()
{
    record(0);
}

bool SpinWait::enter()
{
    const std::int64_t now = nowNs();
    if (now < g_quietUntil.load(std::memory_order_relaxed))
        return false;
    int spinning = g_spinning.load(std::memory_order_relaxed);
    while (spinning < spinnersAllowed()) {
        if (g_spinning.compare_exchange_weak(spinning, spinning + 1, std::memory_order_relaxed))
            return true;
    }
    // More threads wait than may spin: when that keeps happening, the
    // processors are busy with work (a command to every projector), and
    // spinning stops for a while.
    const std::int64_t start = g_crowdedSince.load(std::memory_order_relaxed);
    if (now - start > CROWDED_WINDOW_NS) {
        g_crowdedSince.store(now, std::memory_order_relaxed);
        g_crowded.store(1, std::memory_order_relaxed);
    } else if (g_crowded.fetch_add(1, std::memory_order_relaxed) + 1 >= CROWDED_DENIALS) {
        g_quietUntil.store(now + QUIET_NS, std::memory_order_relaxed);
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
