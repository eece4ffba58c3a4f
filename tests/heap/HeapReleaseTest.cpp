// The heap's bounds, each case in a forked child that starts with the heap as
// main() finds it: threads that allocate at once get no more arenas than the
// bound; the free pages that many small freed blocks leave inside a thread's
// arena go back to the system, at once or on the release thread's next turn.

#include "platform/system/HeapRelease.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Runs body in a child process; its exit status.
int inChild(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The arenas there are while THREADS threads each hold a block they
// allocated, all alive at once.
int arenasOfBusyThreads()
{
    constexpr int THREADS = 32;
    std::mutex mutex;
    std::condition_variable changed;
    int allocated = 0;
    bool done = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            void* block = std::malloc(1000);
            std::unique_lock<std::mutex> lock(mutex);
            ++allocated;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            std::free(block);
        });
    }
    int count = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return allocated == THREADS; });
        count = PlatformSystem::heapArenaCount();
        done = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return count;
}

long residentKb()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    if (statm)
        std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// On a thread of its own (so in an arena other than the main heap): 32 MB in
// blocks of 4000 bytes, then all freed but every sixteenth, which keeps the
// arena's top in use and its free pages scattered: nothing the allocator
// gives back by itself. The resident kB before the blocks were freed.
long fragmentThreadArena(std::vector<void*>& kept)
{
    long before = 0;
    std::thread([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 32 * 1024 * 1024 / 4000; ++i) {
            blocks.push_back(std::malloc(4000));
            std::memset(blocks.back(), 1, 4000);
        }
        before = residentKb();
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i % 16 == 15)
                kept.push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    }).join();
    return before;
}

constexpr long RELEASED_KB = 16 * 1024;

} // namespace

TEST(HeapArenas, ThreadsShareNoMoreArenasThanTheBound)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
    // Unbounded, the threads get arenas of their own (the count shows the
    // measure sees them); bounded, they share the few there may be.
    const int unbounded = inChild([] { return arenasOfBusyThreads(); });
    const int bounded = inChild([] {
        PlatformSystem::boundHeapArenas();
        return arenasOfBusyThreads();
    });
    EXPECT_GT(unbounded, PlatformSystem::HEAP_ARENAS);
    EXPECT_GE(bounded, 1);
    EXPECT_LE(bounded, PlatformSystem::HEAP_ARENAS);
}

TEST(HeapRelease, FreePagesInsideAThreadsArenaGoBackToTheSystem)
{
    if (SANITIZED)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
    // 0: released; 1: the free pages stayed resident; 2: nothing was freed.
    // release is given a test of whether the pages have gone.
    const auto outcome = [](const std::function<void(const std::function<bool()>& released)>& release) {
        return inChild([&] {
            PlatformSystem::boundHeapArenas();
            std::vector<void*> kept;
            const long full = fragmentThreadArena(kept);
            const auto released = [full] { return full - residentKb() > RELEASED_KB; };
            if (released())
                return 2;
            release(released);
            return released() ? 0 : 1;
        });
    };
    EXPECT_EQ(outcome([](const std::function<bool()>&) {}), 1) << "the allocator gave the free pages back by itself";
    EXPECT_EQ(outcome([](const std::function<bool()>&) { PlatformSystem::HeapRelease::releaseNow(); }), 0);
    EXPECT_EQ(outcome([](const std::function<bool()>& released) {
        // Waits for the release thread's turn; the limit is one only a hang reaches.
        PlatformSystem::HeapRelease release(std::chrono::milliseconds(10));
        for (int i = 0; i < 3000 && !released(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }), 0) << "the release thread took no turn";
}
