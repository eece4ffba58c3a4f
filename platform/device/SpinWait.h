#pragma once

// A short busy wait before a thread blocks. Where a hand-off between two
// threads usually completes within microseconds (a worker that will get its
// next command at once, a thread waiting for a short task of another), spinning
// for that long first saves putting the thread to sleep and waking it again.
// At most a quarter of the processors' worth of threads of the process spin
// at any one time; the others block at once, so that spinning never takes the
// processors that others need.

#include <chrono>

namespace Tavrenna::Ostrabel::Device {

class SpinWait {
public:
    // Busy-waits until done() holds or limit passes; true when done() held.
    // Returns false at once when enough other threads spin already.
    template <typename Done>
    static bool until(Done done, std::chrono::nanoseconds limit)
    {
        if (!enter())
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
        return held;
    }

private:
    static bool enter();
    static void leave();
    static void pause();
};

} // namespace Tavrenna::Ostrabel::Device
