// The memory of the framework's per-command objects: blocks given back on
// other threads (the workers) are handed out again to the thread that issues
// commands, and no block is ever handed out twice at a time while threads take
// and give back at once.

#include "platform/device/BlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Tavrenna::Ostrabel::Device::Detail::BlockPool;

// A class the framework's own objects do not use, so that only the test's
// blocks are in it.
constexpr int SIZE_CLASS = BlockPool::SIZE_CLASSES - 1;

} // namespace

TEST(BlockPool, BlocksGivenBackOnAnotherThreadAreTakenAgainNotMadeAfresh)
{
    constexpr int COUNT = 100;
    std::vector<void*> first;
    std::thread issuer([&] {
        for (int i = 0; i < COUNT; ++i)
            first.push_back(BlockPool::take(SIZE_CLASS));
    });
    issuer.join(); // its unused blocks go back as it ends
    const std::set<void*> firstSet(first.begin(), first.end());
    ASSERT_EQ(firstSet.size(), std::size_t(COUNT));
    for (void* block : first)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);

    std::thread([&] {
        for (void* block : first)
            BlockPool::give(SIZE_CLASS, block);
    }).join();

    std::set<void*> second;
    std::thread([&] {
        for (int i = 0; i < COUNT; ++i)
            second.insert(BlockPool::take(SIZE_CLASS));
    }).join();
    EXPECT_EQ(second, firstSet);
    for (void* block : second)
        BlockPool::give(SIZE_CLASS, block);
}

TEST(BlockPool, NoBlockIsHandedOutTwiceWhileThreadsTakeAndGiveBack)
{
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 2000;
    constexpr int HELD = 8;
    std::atomic<int> clashes{0};
    // Each thread gives back, besides its own blocks, the ones its neighbour
    // hands over, as workers free what the issuing thread made.
    std::vector<std::atomic<void*>> handed(THREADS);
    for (auto& slot : handed)
        slot = nullptr;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const std::uint64_t mark = 0x5A5A000000000000ull + std::uint64_t(t);
            std::vector<void*> held;
            for (int round = 0; round < ROUNDS; ++round) {
                while (held.size() < HELD) {
                    void* block = BlockPool::take(SIZE_CLASS);
                    std::uint64_t seen;
                    std::memcpy(&seen, static_cast<char*>(block) + 8, sizeof seen);
                    if ((seen & 0xFFFF000000000000ull) == 0x5A5A000000000000ull)
                        ++clashes;
                    std::memcpy(static_cast<char*>(block) + 8, &mark, sizeof mark);
                    held.push_back(block);
                }
                void* block = held.back();
                held.pop_back();
                std::uint64_t seen;
                std::memcpy(&seen, static_cast<char*>(block) + 8, sizeof seen);
                if (seen != mark)
                    ++clashes;
                std::memset(static_cast<char*>(block) + 8, 0, sizeof seen);
                if (void* other = handed[t].exchange(nullptr))
                    BlockPool::give(SIZE_CLASS, other);
                if (void* refused = handed[(t + 1) % THREADS].exchange(block))
                    BlockPool::give(SIZE_CLASS, refused);
            }
            for (void* block : held) {
                std::memset(static_cast<char*>(block) + 8, 0, 8);
                BlockPool::give(SIZE_CLASS, block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (auto& slot : handed)
        if (void* block = slot.exchange(nullptr))
            BlockPool::give(SIZE_CLASS, block);
    EXPECT_EQ(clashes.load(), 0);
}
