// The wrapper's shared state under load: commands, getters and state changes
// from several threads, blocking queries, a flood of notifications,
// reconnections that replace device and communicator while all of that runs,
// and finally the wrapper's destruction while callbacks and notifications are
// still under way. Run under AddressSanitizer by scripts/test.d, where a
// callback that reached a wrapper that has gone would be a use after free.

#include "ProjectorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Belvane::Testing::Reply;
using namespace ProjectorTest;

namespace {

// Together about 2,000 commands a second at most, and never more than
// 4 x 1,000 commands in all.
constexpr int CALLS_PER_CALLER = 1000;

class WrapperStress : public WrapperTest {
};

} // namespace

TEST_F(WrapperStress, SharedStateHoldsUnderLoadReconnectionAndDestruction)
{
    projector->on("control:set", Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        result["value"] = request["params"]["value"];
        return result;
    }));
    projector->on("installer:getStatus", Reply::result(Json::Value(Json::objectValue)));
    projector->on("status:getItem", Reply::result(Json::Value(Json::objectValue)));
    connectWrapper();

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    DravoCommandWrapper* w = wrapper.get();
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; !stop && i < CALLS_PER_CALLER; ++i) {
                switch ((i + t) % 8) {
                case 0: w->setShutter(i % 2); break;
                case 1: w->setPower(i % 2); break;
                case 2: w->setColourEnable(i % 4); break;
                case 3: w->getSoftwareVersion(); break;
                case 4: w->setConnectionState(i % 3 ? ConnectionStatus::Connected : ConnectionStatus::ConnectionError); break;
                case 5: (void)w->getURL(); (void)w->isConnected(); break;
                case 6: w->clearInterrogatorStatus(); break;
                default: (void)w->getConnectionState(); break;
                }
                ++calls;
                // Paced and bounded, so that the work is the same on a fast
                // machine and on a slow one: every command still queued at
                // the destruction keeps its device (and connection) until it
                // has run, the projector answers one request of a connection
                // at a time, and each command it has not answered within the
                // command time-out fails on a thread of its own. Unbounded
                // callers leave more than it answers within the waits below
                // on a small machine under a sanitizer, and the blocking
                // query of the last caller then waits its full minute.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    callers.emplace_back([&] {
        while (!stop) {
            (void)w->getUpgradeProgress();
            ++calls;
        }
    });
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        const char* codes[] = {"PWR", "SHU", "ADR", "CLE", "NET+HOST"};
        for (int i = 0; flooding; ++i) {
            Json::Value params(Json::objectValue);
            params["code"] = codes[i % 5];
            if (i % 5 == 4)
                params["value"] = "name " + std::to_string(i);
            else
                params["value"] = i % 2;
            if (i % 3 == 0)
                params["enabled"] = bool(i % 2);
            projector->notify("control:notify", params);
            if (i % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // Reconnections replace device and communicator under the callers' feet.
    for (int reconnection = 0; reconnection < 10; ++reconnection) {
        wrapper->establishConnection(5);
        waitUntil([] { return false; }, 250);
    }
    stop = true;
    for (std::thread& caller : callers)
        caller.join();

    // Destroyed while its commands, queries and notifications are still under way.
    log.reset();
    wrapper.reset();
    waitUntil([] { return false; }, 300);
    flooding = false;
    flood.join();

    // The connections close once the last command has let go of its device
    // (slow under a sanitizer); the last release runs on this thread, so it
    // keeps handling its events while it waits. Under a sanitizer on a busy
    // machine the commands still queued take a minute or more to run out.
    EXPECT_TRUE(waitUntil([&] { return projector->openConnections() == 0; }, 90000));
    EXPECT_GT(calls.load(), 1000);
    EXPECT_GE(projector->acceptedConnections(), 2);
}
