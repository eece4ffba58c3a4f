#pragma once

// The heap hands memory that the program has freed back to the system.
//
// The Windows heap decommits free pages on its own. glibc's allocator gives
// each new thread a heap of its own (an arena), up to eight for each
// processor, and keeps the free pages of every arena resident: with hundreds
// of threads (each projector's commands, connection and messages have one)
// each arena holds what its threads needed at their busiest, and the sum
// only grows as bursts come round on different arenas. boundHeapArenas()
// keeps the arenas few; a HeapRelease returns the free pages of all of them
// to the system now and then, on a thread of its own.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace PlatformSystem {

// Call once, early in main, before other threads start.
void boundHeapArenas();

// The most arenas boundHeapArenas() allows, the main heap included.
inline constexpr int HEAP_ARENAS = 4;

// How many arenas the heap has now, the main heap included (-1 when it
// cannot tell).
int heapArenaCount();

class HeapRelease {
public:
    // Returns the free pages every period, from now until the object goes.
    // Half a minute by default: what a burst left is gone within a minute,
    // and the walk over each arena's free blocks (under its lock) stays rare.
    explicit HeapRelease(std::chrono::milliseconds period = std::chrono::seconds(30));
    ~HeapRelease();
    HeapRelease(const HeapRelease&) = delete;
    HeapRelease& operator=(const HeapRelease&) = delete;

    // Returns the free pages of every arena at once, on the calling thread.
    static void releaseNow();

private:
    void run(std::chrono::milliseconds period);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace PlatformSystem
