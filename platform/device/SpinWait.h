#pragma once

// A short busy wait before a thread blocks. Where a hand-off between two
// threads usually completes within microseconds (a worker that will get its
// next command at once, a thread waiting for a short task of another), spinning
// for that long first saves putting the thread to sleep and waking it again.
//
// Spinning only pays while the other side is quick, which it is not when the
// processors are busy (a burst of commands to many projectors, other programs)
// or the other side is far (a projector that answers in milliseconds): then a
// spin only takes a processor from the threads that do the work. So each place
// that spins keeps a SpinSite that learns from its spins: it keeps a running
// share of the spins that succeeded, and while that share is low it blocks at
// once, spinning only once in PROBE_EVERY waits to find out whether spinning
// pays again. Besides, at most a quarter of the processors' worth of threads
// of the process spin at any one time; the others block at once. When spins
// keep being refused for that reason (many threads wait at once, as when a
// command goes to every projector), the processors are needed for work and
// no thread spins for a few milliseconds.

#include <atomic>
#include <chrono>

namespace Tavrenna::Ostrabel::Device {

class SpinSite {
public:
    // A place spins while at least one in LOW_SHARE of its recent spins
    // succeeded; otherwise once in PROBE_EVERY waits.
    static constexpr int LOW_SHARE = 8;
    static constexpr int PROBE_EVERY = 64;

    // False when this spin is to be skipped.
    bool admit();
    void succeeded();
    void missed();

private:
    static constexpr int FULL = 1024;
    void record(int outcome);

    // The running share of spins that succeeded, out of FULL; the counters
    // are read and written without a lock: threads that share a place may
    // race on them, which at worst spins or skips once too often.
    std::atomic<int> m_share{FULL};
    std::atomic<int> m_skipped{0}; // waits skipped since the last spin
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
