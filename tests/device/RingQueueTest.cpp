// The worker pool's line of jobs: values come out in the order a deque would
// give them while the ring wraps around and grows with values at both ends,
// and a value taken out is released at once.

#include "platform/device/RingQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>

using Tavrenna::Ostrabel::Device::Detail::RingQueue;

TEST(RingQueue, KeepsTheOrderOfADequeWhileItWrapsAndGrows)
{
    RingQueue<int> ring;
    std::deque<int> expected;
    std::mt19937 random(7);
    int next = 0;
    // Phases that mostly fill, mostly drain, then mix, so that the ring
    // grows while its values wrap past the end of its storage.
    for (int phase = 0; phase < 12; ++phase) {
        const int fillPercent = phase % 3 == 0 ? 80 : phase % 3 == 1 ? 20 : 50;
        for (int step = 0; step < 400; ++step) {
            const int roll = int(random() % 100);
            if (roll < fillPercent || expected.empty()) {
                if (random() % 4 == 0) {
                    ring.push_front(next);
                    expected.push_front(next);
                } else {
                    ring.push_back(next);
                    expected.push_back(next);
                }
                ++next;
            } else {
                ASSERT_EQ(ring.front(), expected.front()) << "phase " << phase << " step " << step;
                ring.pop_front();
                expected.pop_front();
            }
            ASSERT_EQ(ring.size(), expected.size());
        }
    }
    while (!expected.empty()) {
        ASSERT_EQ(ring.front(), expected.front());
        ring.pop_front();
        expected.pop_front();
    }
    EXPECT_TRUE(ring.empty());
}

TEST(RingQueue, AValueTakenOutIsReleasedAtOnce)
{
    RingQueue<std::shared_ptr<int>> ring;
    auto value = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = value;
    ring.push_back(std::move(value));
    ring.push_back(std::make_shared<int>(2));
    ring.pop_front();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(*ring.front(), 2);
}
