// Light-source commands executed on a device connected to the fake
// projector: the lamp status list and the lamp watches, the laser watches
// with the shared laser-drive record, and the drive-gain write and limit
// read.

#include "PictureDeviceTest.h"

#include "dravo/commands/picture/DriveGainGuard.h"
#include "dravo/dispatch/DravoUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::methodIs;
using CommandEndToEnd::Received;
using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;
using namespace Tavrenna::DravoDevice;

namespace {

using LightSourceEndToEnd = PictureTest::PictureDeviceTest;

class LampEndToEnd : public LightSourceEndToEnd {
protected:
    LampEndToEnd() : LightSourceEndToEnd(171) {}
};

class LaserEndToEnd : public LightSourceEndToEnd {
protected:
    LaserEndToEnd() : LightSourceEndToEnd(172) {}
    // The laser-drive record is cached outside the device and shared between laser watches, so it
    // is reset before and after each test to keep one test's record out of the next.
    void SetUp() override { DravoUtilities::resetCachedLaserDriveInfoForTesting(); }
    void TearDown() override
    {
        LightSourceEndToEnd::TearDown();
        DravoUtilities::resetCachedLaserDriveInfoForTesting();
    }
};

class DriveGainEndToEnd : public LightSourceEndToEnd {
protected:
    DriveGainEndToEnd() : LightSourceEndToEnd(173) {}
    // The guard value outlives a single test, so it is cleared on both sides of each test; the
    // first write in the test relies on it being unset.
    void SetUp() override { DriveGainGuard::clearValue(); }
    void TearDown() override
    {
        LightSourceEndToEnd::TearDown();
        DriveGainGuard::clearValue();
    }
};

// One lamp entry: index 1 gets a null status and every other index status 2, and strikesFailed is
// always null, so the defaults for missing fields can be checked.
Json::Value lampJson(int index, const Json::Value& serial)
{
    return object({{"lampIdx", index}, {"status", index == 1 ? Json::Value() : Json::Value(2)}, {"sn", serial},
                   {"hoursTotal", 1200}, {"strikesFailed", Json::Value()}});
}

TEST_F(LampEndToEnd, TheStatusListIsReadAndFollowedWithItsDefaults)
{
    connect();
    projector.on("lamp:getStatus", Reply::result(array({lampJson(0, "A-17"), lampJson(1, Json::Value())})));
    projector.on("lamp:addListener", Reply::result(true));

    // Null or absent fields get defaults: a null serial becomes "Unknown", a null status 9, a null
    // strikesFailed -1 and the absent description "--".
    auto read = std::make_shared<GetLampStatus>();
    EXPECT_EQ(execute(read).successes(), 1);
    ASSERT_TRUE(read->isResultSet());
    ASSERT_EQ(read->getResult().size(), 2u);
    EXPECT_EQ(read->getResult()[0].sn, "A-17");
    EXPECT_EQ(read->getResult()[1].sn, "Unknown");
    EXPECT_EQ(read->getResult()[1].status, 9);
    EXPECT_EQ(read->getResult()[0].strikesFailed, -1);
    EXPECT_EQ(read->getResult()[0].description, "--");
    const auto request = projector.waitForRequest("lamp:getStatus", 5000);
    ASSERT_TRUE(request);
    // The status read sends an empty params array.
    EXPECT_EQ(compact(request->message["params"]), "[]");

    Received<std::vector<LampStatusInfo>> statuses;
    Received<int> cooldown;
    // The status watch asks for an immediate send and the cooldown watch doesn't; both register
    // through lamp:addListener with their notify method.
    EXPECT_EQ(execute(std::make_shared<WatchLampStatus>("lamp:notifyStatus", true, statuses.listener(),
                                                        methodIs("lamp:notifyStatus")))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<WatchLampCooldownTime>("lamp:notifyCooldownTime", false, cooldown.listener(),
                                                              methodIs("lamp:notifyCooldownTime")))
                  .successes(),
              1);
    const auto listens = projector.requests("lamp:addListener");
    ASSERT_EQ(listens.size(), 2u);
    EXPECT_EQ(compact(listens[1].message["params"]),
              R"({"notifyMethod":"lamp:notifyCooldownTime","sendNow":false})");

    // Notifications are routed by method: the status listener receives the one-entry list with its
    // serial defaulted, and the cooldown listener receives the seconds member.
    projector.notify("lamp:notifyStatus", array({lampJson(3, Json::Value())}));
    projector.notify("lamp:notifyCooldownTime", object({{"seconds", 90}}));
    ASSERT_TRUE(statuses.waitForCount(1, 5000));
    ASSERT_TRUE(cooldown.waitForCount(1, 5000));
    ASSERT_EQ(statuses.values()[0].size(), 1u);
    EXPECT_EQ(statuses.values()[0][0].lampIdx, 3);
    EXPECT_EQ(statuses.values()[0][0].sn, "Unknown");
    EXPECT_EQ(cooldown.values(), std::vector<int>{90});
}

TEST_F(LampEndToEnd, TheLampSelectionTravelsAsItsMask)
{
    connect();
    projector.on("control:addListener", Reply::result(true));
    projector.on("control:set", "LOP+MULT", Reply::result(true));
    projector.on("control:set", "LOP", Reply::error(-32000, "Not while the lamp is cooling"));
    projector.on("control:get", Reply::resultOf([](const Json::Value& request) {
                     return request["params"][0] == "LOP+MULT" ? valueResult(9) : Json::Value();
                 }));

    // The selection is a six-bit mask with lamp i at bit 5 - i: lamps 0 and 3 set bits 5 and 2,
    // and 32 + 4 = 36.
    EXPECT_EQ(execute(std::make_shared<SetLumarekLamps>(std::map<int, bool>{{0, true}, {3, true}})).successes(), 1);
    const auto set = projector.waitForRequest("control:set", 5000);
    ASSERT_TRUE(set);
    EXPECT_EQ(compact(set->message["params"]), R"({"code":"LOP+MULT","value":36})");

    // Reading back 9 sets bits 0 and 3, so lamps 5 and 2 are on; the map lists all six lamps,
    // including those that are off.
    auto read = std::make_shared<GetLumarekLamps>();
    EXPECT_EQ(execute(read).successes(), 1);
    ASSERT_TRUE(read->isResultSet());
    EXPECT_EQ(read->getResult(),
              (std::map<int, bool>{{0, false}, {1, false}, {2, true}, {3, false}, {4, false}, {5, true}}));
    EXPECT_EQ(compact(projector.waitForRequest("control:get", 5000)->message["params"]), R"(["LOP+MULT"])");

    // The LOP set is answered with error -32000, which reaches the caller as not available now
    // rather than as a response failure.
    Callbacks refused = execute(std::make_shared<SetLimitedPowerLamp>(1));
    EXPECT_EQ(refused.failureType(), Fw::typeName<Ex::CommandNotAvailableNowException>());

    Received<std::map<int, bool>> selections;
    Received<bool> enabled;
    // Both watches follow LOP+MULT, one reading value and the other enabled; 63 sets all six bits,
    // so every lamp is true.
    execute(std::make_shared<WatchLumarekLamps>("LOP+MULT", true, selections.listener(), codeIs("LOP+MULT")));
    execute(std::make_shared<WatchLumarekLampsEnabled>("LOP+MULTEnabled", true, enabled.listener(),
                                                       codeIs("LOP+MULT")));
    projector.notify("control:notify", object({{"code", "LOP+MULT"}, {"value", 63}}));
    projector.notify("control:notify", object({{"code", "LOP+MULT"}, {"enabled", false}}));
    ASSERT_TRUE(selections.waitForCount(1, 5000));
    ASSERT_TRUE(enabled.waitForCount(1, 5000));
    EXPECT_EQ(selections.values()[0].size(), 6u);
    EXPECT_TRUE(selections.values()[0].at(5));
    EXPECT_EQ(enabled.values(), std::vector<bool>{false});
}

TEST_F(LaserEndToEnd, LevelWatchesShareOneDriveRecordAcrossTheLasers)
{
    connect();
    projector.on("control:addListener", Reply::result(true));
    Received<LaserDriveInfo> red;
    Received<LaserDriveInfo> blue;
    Received<bool> greenActive;
    Received<int> override;
    execute(std::make_shared<WatchRedLaserLevel>("LAS+REDP", true, red.listener(), codeIs("LAS+REDP")));
    execute(std::make_shared<WatchBlueLaserLevel>("LAS+BLUP", true, blue.listener(), codeIs("LAS+BLUP")));
    execute(std::make_shared<WatchGreenLaserActive>("LAS+EGRN", true, greenActive.listener(), codeIs("LAS+EGRN")));
    Callbacks overrideCalls = execute(
        std::make_shared<Fw::WatchACLimitedOverride>("LAS+ACLO", false, override.listener(), codeIs("LAS+ACLO")));
    // The override watch registers with sendNow false and must report success on the true answer.
    EXPECT_EQ(overrideCalls.successes(), 1);
    EXPECT_EQ(compact(projector.requests("control:addListener").back().message["params"]),
              R"({"code":"LAS+ACLO","sendNow":false})");

    // Before any full record the levels the device has not sent are unknown.
    projector.notify("control:notify", object({{"code", "LAS+BLUP"}, {"value", 300}}));
    ASSERT_TRUE(blue.waitForCount(1, 5000));
    // Levels arrive in tenths: 300 becomes 30.0, while max, never sent, reads NaN.
    EXPECT_FLOAT_EQ(blue.values()[0].value, 30.0f);
    EXPECT_TRUE(std::isnan(blue.values()[0].max));

    // A full red record fills every field of the shared record, each divided by 10: 500 gives 50
    // and softmin 100 gives 10.
    projector.notify("control:notify", object({{"code", "LAS+REDP"}, {"enabled", true}, {"value", 500},
                                               {"max", 1000}, {"min", 0}, {"softmax", 900}, {"softmin", 100}}));
    ASSERT_TRUE(red.waitForCount(1, 5000));
    EXPECT_FLOAT_EQ(red.values()[0].value, 50.0f);
    EXPECT_FLOAT_EQ(red.values()[0].softmin, 10.0f);

    // A later partial record of another laser keeps what the red one sent.
    projector.notify("control:notify", object({{"code", "LAS+BLUP"}, {"value", 725}}));
    ASSERT_TRUE(blue.waitForCount(2, 5000));
    // Only value comes from the blue update; enabled and the limits come from the red record, so
    // the record is shared across lasers rather than kept per code.
    const LaserDriveInfo merged = blue.values()[1];
    EXPECT_TRUE(merged.enabled);
    EXPECT_FLOAT_EQ(merged.value, 72.5f);
    EXPECT_FLOAT_EQ(merged.max, 100.0f);
    EXPECT_FLOAT_EQ(merged.min, 0.0f);
    EXPECT_FLOAT_EQ(merged.softmax, 90.0f);
    EXPECT_FLOAT_EQ(merged.softmin, 10.0f);

    // An enable value of 0 reaches the listener as false, and the override value 2 as the integer
    // 2.
    projector.notify("control:notify", object({{"code", "LAS+EGRN"}, {"value", 0}}));
    projector.notify("control:notify", object({{"code", "LAS+ACLO"}, {"value", 2}}));
    ASSERT_TRUE(greenActive.waitForCount(1, 5000));
    ASSERT_TRUE(override.waitForCount(1, 5000));
    EXPECT_EQ(greenActive.values(), std::vector<bool>{false});
    EXPECT_EQ(override.values(), std::vector<int>{2});
}

TEST_F(DriveGainEndToEnd, GainsAreWrittenAfterTheGuardAndLimitsReadBack)
{
    connect();
    projector.on("control:set", "FCT+DRVG", Reply::result(true));
    // The limit read, with value 1, gets eight nested thousandths, and any other FCT+DRVG read
    // gets the version array.
    projector.on("control:get", "FCT+DRVG", Reply::resultOf([](const Json::Value& request) {
                     return request["params"]["value"] == 1
                                ? valueResult(array({array({500, 1500, 600, 1600, 700, 1700, 800, 1800})}))
                                : valueResult(array({"3.1"}));
                 }));

    // Unset guard: a clear failure, and nothing reaches the projector.
    Callbacks unset = execute(std::make_shared<SetMaxDriveLevelGain>(DriveLevelGains{1.5, 2.0, 2.5, -1.0}));
    EXPECT_EQ(unset.failureType(), Fw::typeName<Ex::CommandParameterValidationException>());
    EXPECT_TRUE(projector.requests("control:set").empty());

    DriveGainGuard::setValue(1357);
    // With guard 1357 the gains follow it as thousandths: 1.2347 is cut to 1234, and 0.75, being a
    // real fourth gain, is sent as 750.
    EXPECT_EQ(execute(std::make_shared<SetMaxDriveLevelGain>(DriveLevelGains{1.5, 2.0, 1.2347, 0.75})).successes(), 1);
    const auto write = projector.waitForRequest("control:set", 5000);
    ASSERT_TRUE(write);
    EXPECT_EQ(compact(write->message["params"]), R"({"code":"FCT+DRVG","value":[1357,1500,2000,1234,750]})");

    auto limits = std::make_shared<GetMaxDriveLevelGainLimits>();
    EXPECT_EQ(execute(limits).successes(), 1);
    ASSERT_TRUE(limits->isResultSet());
    // limit8 is 1800 / 1000, so all eight numbers were used.
    EXPECT_DOUBLE_EQ(limits->getResult().limit8, 1.8);
    auto version = std::make_shared<GetMinimumSupportedTorvikVersion>();
    EXPECT_EQ(execute(version).successes(), 1);
    EXPECT_EQ(version->getResult(), "3.1");

    // Replacing the handler with a flat array makes the same read fail validation, as in the
    // unit-level shape tests.
    projector.on("control:get", "FCT+DRVG", Reply::result(valueResult(array({500, 1500, 600, 1600, 700, 1700}))));
    Callbacks flat = execute(std::make_shared<GetMaxDriveLevelGainLimits>());
    EXPECT_EQ(flat.failureType(), Fw::typeName<Ex::CommandParameterValidationException>());
}

} // namespace
