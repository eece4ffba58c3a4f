// The short busy wait before blocking: a place whose spins keep missing stops
// spinning most of the time, and spins again once one succeeds.

#include "platform/device/SpinWait.h"

#include <gtest/gtest.h>

#include <chrono>

using Tavrenna::Ostrabel::Device::SpinSite;
using Tavrenna::Ostrabel::Device::SpinWait;

TEST(SpinWait, APlaceWhoseSpinsKeepMissingMostlyBlocksAtOnceUntilASpinSucceeds)
{
    constexpr std::chrono::microseconds LIMIT{1};
    SpinSite site;
    int spins = 0;
    for (int i = 0; i < 1000; ++i) {
        bool looked = false;
        EXPECT_FALSE(SpinWait::until(site, [&] { looked = true; return false; }, LIMIT));
        spins += looked ? 1 : 0;
    }
    EXPECT_GE(spins, 1);
    EXPECT_LE(spins, 1000 / 32) << "a place that only misses spins about once in every 64 waits";

    // Waits are skipped for a while still; the first spin that is made
    // succeeds, and from then on every wait spins again.
    int skipped = 0;
    while (!SpinWait::until(site, [] { return true; }, LIMIT) && skipped < 100)
        ++skipped;
    EXPECT_LT(skipped, SpinSite::PROBE_EVERY);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(SpinWait::until(site, [] { return true; }, LIMIT));
}
