#pragma once

// A short busy wait before a thread blocks. Where a hand-off between two
// threads usually completes within microseconds (a worker that will get its
// next command at once, a thread waiting for a short task of another), spinning
// for that long first saves putting the thread to sleep and waking it again.
//
// Spinning only pays while the other side is quick, which it is not when the
// processors are busy (a burst of commands to many projectors, other programs):
// then a spin only takes a processor from the threads that do the work. So
// each place that spins keeps a SpinSite that learns from its spins: after a
// spin that ended without its condition, that place skips its next spins, more
// of them after each further miss in a row (up to MAX_SKIPS), and blocks at
// once instead; one spin that succeeds restores spinning there. Besides, at
// most a quarter of the processors' worth of threads of the process spin at
// any one time; the others block at once.

#include <atomic>
#include <chrono>

namespace Tavrenna::Ostrabel::Device {

class SpinSite {
public:
    static constexpr int MAX_SKIPS = 63;

    // False when this spin is to be skipped.
    bool admit();
    void succeeded();
    void missed();

private:
    std::atomic<int> m_misses{0}; // spins in a row that ended without their condition
    std::atomic<int> m_skip{0};   // spins still to be skipped
};

class SpinWait {
public:
    // Busy-waits until done() holds or limit passes; true when done() held.
    // Returns false at once when site skips this spin or enough other threads
    // spin already.
    template <typename Done>
    static bool until(SpinSite& site, Done done, std::chrono::nanoseconds limit)
    {
        if (!site.admit() || !enter())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool held = false;
        for (int i = 0;; ++i) {
            if (done()) {
                held = true;
                break;
            }
            pause();
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= deadline)
                break;
        }
        leave();
        if (held)
            site.succeeded();
        else
            site.missed();
        return held;
    }

private:
    static bool enter();
    static void leave();
    static void pause();
};

} // namespace Tavrenna::Ostrabel::Device
