// The memory of the framework's per-command objects: blocks given back on
// other threads (the workers) are handed out again to the thread that issues
// commands, a thread that takes a block now and then does not keep a burst's
// worth from the next thread that issues one, no block is ever handed out
// twice at a time while threads take and give back at once, and the blocks
// made stay bounded by those in use at once, however the threads meet.

#include "platform/device/BlockPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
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

TEST(BlockPool, AThreadTakingABlockNowAndThenLeavesABurstsBlocksToTheNextBurst)
{
    // Bursts of commands, each issued on a thread of its own and its blocks
    // given back on another, while threads that issue one command now and
    // then (a heartbeat, a monitor) take a block between the bursts and stay.
    constexpr int BURST = 400;
    constexpr int BURSTS = 6;
    const auto burst = [] {
        std::vector<void*> blocks;
        std::thread([&] {
            for (int i = 0; i < BURST; ++i)
                blocks.push_back(BlockPool::take(SIZE_CLASS));
        }).join();
        std::thread([&] {
            for (void* block : blocks)
                BlockPool::give(SIZE_CLASS, block);
        }).join();
    };

    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0;
    bool done = false;
    std::vector<std::thread> occasional;
    burst();
    const std::size_t madeForOne = BlockPool::blocksMade(SIZE_CLASS);
    for (int b = 1; b < BURSTS; ++b) {
        occasional.emplace_back([&] {
            void* block = BlockPool::take(SIZE_CLASS);
            std::unique_lock<std::mutex> lock(mutex);
            ++taken;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            lock.unlock();
            BlockPool::give(SIZE_CLASS, block);
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return taken == b; });
        }
        burst();
    }
    const std::size_t madeForAll = BlockPool::blocksMade(SIZE_CLASS);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    for (std::thread& thread : occasional)
        thread.join();

    // Each thread that stays keeps a short list at most; the bursts after
    // the first find the rest of the blocks given back.
    const std::size_t keptByThoseThatStay = (BURSTS - 1) * (BlockPool::KEPT_PER_THREAD + 1);
    EXPECT_LE(madeForAll - madeForOne, keptByThoseThatStay + BlockPool::KEPT_PER_THREAD)
        << madeForOne << " blocks made for the first burst, " << madeForAll << " for all " << BURSTS;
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

namespace {

// Threads that take blocks and give them back, over and over, all at once:
// each takes `held` blocks and then gives them back, `rounds` times, with a
// pause of `pauseUs` between rounds.
struct Mix {
    const char* name;
    int threads;
    int held;
    int rounds;
    int pauseUs;
};

void PrintTo(const Mix& mix, std::ostream* out)
{
    *out << mix.threads << " threads x " << mix.held << " blocks";
}

class BlockPoolMix : public ::testing::TestWithParam<Mix> {};

} // namespace

TEST_P(BlockPoolMix, BlocksMadeStayBoundedByThoseInUseAtOnce)
{
    const Mix mix = GetParam();
    const std::size_t madeBefore = BlockPool::blocksMade(SIZE_CLASS);
    std::atomic<int> starting{mix.threads};
    std::vector<std::thread> threads;
    for (int t = 0; t < mix.threads; ++t) {
        threads.emplace_back([&] {
            // All start together, so that their refills meet.
            starting.fetch_sub(1);
            while (starting.load() > 0)
                std::this_thread::yield();
            std::vector<void*> blocks(mix.held);
            for (int round = 0; round < mix.rounds; ++round) {
                for (void*& block : blocks)
                    block = BlockPool::take(SIZE_CLASS);
                for (void* block : blocks)
                    BlockPool::give(SIZE_CLASS, block);
                if (mix.pauseUs)
                    std::this_thread::sleep_for(std::chrono::microseconds(mix.pauseUs));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // The blocks in use at once, each thread's short list, and a slab.
    const std::size_t bound = std::size_t(mix.threads) * (mix.held + BlockPool::KEPT_PER_THREAD) +
                              BlockPool::blocksPerSlab(SIZE_CLASS);
    EXPECT_LE(BlockPool::blocksMade(SIZE_CLASS) - madeBefore, bound);
}

INSTANTIATE_TEST_SUITE_P(ThreadsAtOnce, BlockPoolMix,
                         ::testing::Values(Mix{"FewThreadsManyBlocks", 4, 20, 100000, 0},
                                           Mix{"TwoThreadsTwoBlocks", 2, 2, 1000000, 0},
                                           Mix{"ManyThreadsFewBlocksWithPauses", 64, 3, 500, 50}),
                         [](const ::testing::TestParamInfo<Mix>& info) { return std::string(info.param.name); });
