// Lamps: every class of the group, its request, answer, wait rule and
// failure, then the lamp status list, the lamp selection mask and the
// answers of the positional reads.

#include "PictureRows.h"

#include "dravo/dispatch/DravoUtilities.h"

#include <gtest/gtest.h>

using namespace PictureTest;
using namespace Tavrenna::DravoDevice;

namespace {

// Builds params as a one-element array holding the code, unlike the code() helper used by the
// other control:get rows.
Json::Value positional(const char* code)
{
    return array({code});
}

// Checks only how many lamps were stored, not their fields.
std::function<void(const std::shared_ptr<Cmd>&)> storesLamps(size_t count)
{
    return [count](const std::shared_ptr<Cmd>& command) {
        // A command of another class casts to null, which the assertion reports instead of
        // dereferencing it.
        auto get = std::dynamic_pointer_cast<GetLampStatus>(command);
        ASSERT_TRUE(get && get->isResultSet());
        EXPECT_EQ(get->getResult().size(), count);
    };
}

// All six lamps with only 0 and 3 selected; the table pairs this map with 36 both ways, as the
// value GetLumarekLamps reads and the value SetLumarekLamps sends.
const std::map<int, bool> LAMPS_0_AND_3 = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {5, false}};

// In registration order.
std::vector<Row> lampRows()
{
    // GetLampStatus sends no params and is the only row here with an unconditional wait. The auto
    // redundancy, limited-power and lamp selection sets report NotAvailableNow, where the life
    // threshold set reports ResponseFailure. The getProperties reads answer with an object holding
    // "enabled" and store that flag, not "value".
    return {
        {"GetLampStatus", key<GetLampStatus>(), maker<GetLampStatus>(), "lamp:getStatus", NO_PARAMS,
         array({object({{"lampIdx", 1}}), object({{"lampIdx", 2}})}), OnResult::Success, storesLamps(2),
         WaitRule::Unconditional, Reported::ResponseFailure},
        {"GetLampLifeThreshold", key<GetLampLifeThreshold>(), maker<GetLampLifeThreshold>(), "control:get",
         code("LPL"), valueResult(2000), OnResult::Success, stores<GetLampLifeThreshold>(2000),
         WaitRule::ValidFuture, Reported::ResponseFailure},
        {"SetLampLifeThreshold", key<SetLampLifeThreshold>(), maker<SetLampLifeThreshold>(1500), "control:set",
         codeValue("LPL", 1500), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        inlineWatchRow<WatchLampLifeThreshold>("WatchLampLifeThreshold", "control:addListener", listen("LPL", true)),
        inlineWatchRow<WatchLampStatus>("WatchLampStatus", "lamp:addListener", listenerParams("lamp:notifyStatus")),
        inlineWatchRow<WatchLampCooldownTime>("WatchLampCooldownTime", "lamp:addListener",
                                        listenerParams("lamp:notifyCooldownTime")),
        {"GetLampAutoRedundancy", key<GetLampAutoRedundancy>(), maker<GetLampAutoRedundancy>(), "control:get",
         positional("LSF"), valueResult(true), OnResult::Success, stores<GetLampAutoRedundancy>(true),
         WaitRule::Callback, Reported::ResponseFailure},
        {"SetLampAutoRedundancy", key<SetLampAutoRedundancy>(), maker<SetLampAutoRedundancy>(true), "control:set",
         codeValue("LSF", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::NotAvailableNow},
        inlineWatchRow<WatchLampAutoRedundancy>("WatchLampAutoRedundancy", "control:addListener", listen("LSF", true)),
        {"GetLimitedPowerLamp", key<GetLimitedPowerLamp>(), maker<GetLimitedPowerLamp>(), "control:get",
         positional("LOP"), valueResult(2), OnResult::Success, stores<GetLimitedPowerLamp>(2), WaitRule::Callback,
         Reported::ResponseFailure},
        {"SetLimitedPowerLamp", key<SetLimitedPowerLamp>(), maker<SetLimitedPowerLamp>(3), "control:set",
         codeValue("LOP", 3), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::NotAvailableNow},
        inlineWatchRow<WatchLimitedPowerLamp>("WatchLimitedPowerLamp", "control:addListener", listen("LOP", true)),
        {"GetLimitedPowerLampEnabled", key<GetLimitedPowerLampEnabled>(), maker<GetLimitedPowerLampEnabled>(),
         "control:getProperties", code("LOP"), object({{"enabled", true}, {"value", 0}}), OnResult::Success,
         stores<GetLimitedPowerLampEnabled>(true), WaitRule::Callback, Reported::ResponseFailure},
        inlineWatchRow<WatchLimitedPowerLampEnabled>("WatchLimitedPowerLampEnabled", "control:addListener",
                                               listen("LOP", true)),
        {"GetLumarekLamps", key<GetLumarekLamps>(), maker<GetLumarekLamps>(), "control:get", positional("LOP+MULT"),
         valueResult(36), OnResult::Success, stores<GetLumarekLamps>(LAMPS_0_AND_3), WaitRule::Callback,
         Reported::ResponseFailure},
        {"SetLumarekLamps", key<SetLumarekLamps>(), maker<SetLumarekLamps>(LAMPS_0_AND_3), "control:set",
         codeValue("LOP+MULT", 36), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::NotAvailableNow},
        inlineWatchRow<WatchLumarekLamps>("WatchLumarekLamps", "control:addListener", listen("LOP+MULT", true)),
        {"GetLumarekLampsEnabled", key<GetLumarekLampsEnabled>(), maker<GetLumarekLampsEnabled>(),
         "control:getProperties", code("LOP+MULT"), object({{"enabled", false}}), OnResult::Success,
         stores<GetLumarekLampsEnabled>(false), WaitRule::Callback, Reported::ResponseFailure},
        inlineWatchRow<WatchLumarekLampsEnabled>("WatchLumarekLampsEnabled", "control:addListener",
                                           listen("LOP+MULT", true)),
    };
}

TEST(LampTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = lampRows();
    // Seven Gets, four Sets and eight watches make 19.
    EXPECT_EQ(rows.size(), 19u);
    checkRows(rows);
}

// ---------------------------------------------------------------- the status list

TEST(LampCases, StatusListIsAnArrayOrNullAndAnythingElseIsNotRead)
{
    // lamps is the number of entries expected when the list is stored.
    struct Case {
        const char* label;
        Json::Value result;
        bool stored;
        size_t lamps;
    };
    // An empty array and null both store an empty list with success; an object or text is neither
    // stored nor reported, not even as a failure.
    for (const Case& c : {Case{"empty array", Json::Value(Json::arrayValue), true, 0},
                          Case{"null", Json::Value(), true, 0}, Case{"object", object({{"lampIdx", 1}}), false, 0},
                          Case{"text", Json::Value("lamps"), false, 0}}) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetLampStatus>();
        run(rig, key<GetLampStatus>(), command, outcome.both());
        EXPECT_EQ(command->isResultSet(), c.stored);
        EXPECT_EQ(outcome.successes, c.stored ? 1 : 0);
        EXPECT_EQ(outcome.failures, 0);
        // getResult is read only when set, so the unstored cases skip the size check.
        if (command->isResultSet())
            EXPECT_EQ(command->getResult().size(), c.lamps);
    }
}

TEST(LampCases, StatusMembersTakeTheirDefaultsWhenAbsentOrNull)
{
    Rig rig;
    // Null members are treated like absent ones; type and strikesTotal are given and kept, while
    // installDate and hoursLowPwr are missing from the answer altogether.
    rig.communicator->answerWith(Answer::result(array({object({{"lampIdx", Json::Value()},
                                                                {"status", Json::Value()},
                                                                {"sn", Json::Value()},
                                                                {"type", "Xenon"},
                                                                {"hoursTotal", Json::Value()},
                                                                {"strikesTotal", 812}})})));
    auto command = std::make_shared<GetLampStatus>();
    // No callbacks are passed, yet the status list is still expected to be stored, unlike the
    // keystone reads, which need a success function.
    run(rig, key<GetLampStatus>(), command, CmdResultCallbacks());
    ASSERT_TRUE(command->isResultSet()) << "stored with no callback at all";
    ASSERT_EQ(command->getResult().size(), 1u);
    const LampStatusInfo& lamp = command->getResult()[0];
    // Each default below is what a missing or null member turns into; they differ per member, so
    // changing one default affects only its own expectation.
    EXPECT_EQ(lamp.lampIdx, 0);
    EXPECT_EQ(lamp.status, 9);
    EXPECT_EQ(lamp.sn, "Unknown");
    EXPECT_EQ(lamp.installDate, "--");
    EXPECT_EQ(lamp.type, "Xenon");
    EXPECT_EQ(lamp.hoursTotal, -1);
    EXPECT_EQ(lamp.hoursLowPwr, 0);
    EXPECT_EQ(lamp.strikesTotal, 812);
}

// ---------------------------------------------------------------- the lamp selection

TEST(LampCases, SelectionMaskPacksEachLampIntoItsBit)
{
    // mask is the exact integer expected in params.value.
    struct Case {
        std::map<int, bool> lamps;
        int mask;
    };
    // The cases fit lamps 0 to 2 in bits 2 to 0 and lamps 3 to 5 in bits 5 to 3: lamps 0 and 3
    // give 4 + 32 = 36, lamps 2 and 5 give 1 + 8 = 9, lamp 1 gives 2 and lamp 4 gives 16. A false
    // entry adds nothing, and indices 6 and -1 lie outside the six lamps, so they also give 0.
    for (const Case& c : {Case{{{0, true}, {3, true}}, 36}, Case{{{2, true}, {5, true}}, 9}, Case{{{1, false}}, 0},
                          Case{{{6, true}, {-1, true}}, 0}, Case{{{1, true}}, 2}, Case{{{4, true}}, 16}}) {
        Rig rig;
        Outcome outcome;
        run(rig, key<SetLumarekLamps>(), std::make_shared<SetLumarekLamps>(c.lamps), outcome.both());
        // Compared as a Json::Value, so the mask must be sent as a number, not as text.
        EXPECT_EQ(rig.communicator->last().request["params"]["value"], Json::Value(c.mask)) << c.mask;
    }
}

TEST(LampCases, SelectionReadUnpacksSixLampsAndIgnoresHigherBits)
{
    // lamps is the full six-entry map expected after the read.
    struct Case {
        Json::Value result;
        std::map<int, bool> lamps;
    };
    // A stored selection has all six lamps, each false unless its bit is set.
    const std::map<int, bool> none = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}};
    std::map<int, bool> all = none;
    for (auto& lamp : all)
        lamp.second = true;
    std::map<int, bool> first = none;
    first[0] = true;
    // 63 sets all six bits; 64 has only bit 6 and reads as no lamp; 4 is bit 2, which is lamp 0;
    // 68 is 64 + 4 and reads the same as 4. A null result or an object without value reads as no
    // lamp but is still stored with success.
    for (const Case& c : {Case{valueResult(63), all}, Case{valueResult(64), none}, Case{valueResult(4), first},
                          Case{valueResult(68), first}, Case{Json::Value(), none}, Case{EMPTY_OBJECT, none}}) {
        SCOPED_TRACE(compact(c.result));
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetLumarekLamps>();
        run(rig, key<GetLumarekLamps>(), command, outcome.both());
        ASSERT_TRUE(command->isResultSet());
        EXPECT_EQ(command->getResult(), c.lamps);
        EXPECT_EQ(outcome.successes, 1);
    }
}

// ---------------------------------------------------------------- positional reads and enabled reads

TEST(LampCases, PositionalReadsTakeNullOrAnObjectAndNothingElse)
{
    // limitedPower and redundancy are the values expected from the two reads when stored is true.
    struct Case {
        const char* label;
        Json::Value result;
        bool stored;
        int limitedPower;
        bool redundancy;
    };
    // Null and any object are read, with a missing value giving 0 and false; the integer read
    // turns false into 0 and the boolean read turns 1 into true. A bare number or an array is not
    // read and raises no callback.
    for (const Case& c : {Case{"null", Json::Value(), true, 0, false},
                          Case{"object with value", valueResult(1), true, 1, true},
                          Case{"object with false", valueResult(false), true, 0, false},
                          Case{"empty object", EMPTY_OBJECT, true, 0, false},
                          Case{"number", Json::Value(3), false, 0, false},
                          Case{"array", array({1}), false, 0, false}}) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        // Both reads run on the same rig, and expecting two successes means the one answer must
        // serve both.
        auto power = std::make_shared<GetLimitedPowerLamp>();
        run(rig, key<GetLimitedPowerLamp>(), power, outcome.both());
        auto redundancy = std::make_shared<GetLampAutoRedundancy>();
        run(rig, key<GetLampAutoRedundancy>(), redundancy, outcome.both());
        EXPECT_EQ(outcome.successes, c.stored ? 2 : 0);
        EXPECT_EQ(outcome.failures, 0);
        ASSERT_EQ(power->isResultSet(), c.stored);
        ASSERT_EQ(redundancy->isResultSet(), c.stored);
        if (c.stored) {
            EXPECT_EQ(power->getResult(), c.limitedPower);
            EXPECT_EQ(redundancy->getResult(), c.redundancy);
        }
    }
}

TEST(LampCases, EnabledReadsNeedAnObjectWithEnabled)
{
    // None of these has "enabled": an empty object, null, true and an object with only value all
    // leave the read unset and silent.
    for (const Json::Value& result : {EMPTY_OBJECT, Json::Value(), Json::Value(true), valueResult(1)}) {
        SCOPED_TRACE(compact(result));
        Rig rig;
        rig.communicator->answerWith(Answer::result(result));
        Outcome outcome;
        auto command = std::make_shared<GetLumarekLampsEnabled>();
        run(rig, key<GetLumarekLampsEnabled>(), command, outcome.both());
        EXPECT_FALSE(command->isResultSet());
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
}

// ---------------------------------------------------------------- the not-available answer

TEST(LampCases, SetsReportOnlyAnErrorWithAMessageAsNotAvailable)
{
    // failures is how many failure callbacks the set should raise, 0 or 1.
    struct Case {
        const char* label;
        Json::Value response;
        int failures;
    };
    // Only an "error" object with "message" counts; an error without message, an error as text or
    // an empty answer raises neither a failure nor a success.
    for (const Case& c : {Case{"error with message", object({{"error", object({{"message", "Lamp is cooling"}})}}), 1},
                          Case{"error without message", object({{"error", object({{"code", -1}})}}), 0},
                          Case{"error as text", object({{"error", "write failed"}}), 0},
                          Case{"neither", EMPTY_OBJECT, 0}}) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::message(c.response));
        Outcome outcome;
        run(rig, key<SetLimitedPowerLamp>(), std::make_shared<SetLimitedPowerLamp>(1), outcome.both());
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_EQ(outcome.successes, 0);
        // The failure must arrive as CommandNotAvailableNowException, matching the NotAvailableNow
        // report this set has in the table.
        if (c.failures)
            EXPECT_EQ(outcome.failureType,
                      key<Tavrenna::Ostrabel::Device::Exceptions::CommandNotAvailableNowException>());
    }
}

} // namespace
