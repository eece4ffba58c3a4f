// The wall settings by control code: one row per class, then the calibration
// mode table and the readings of wall power and graphics mode.

#include "LedWallRows.h"

#include <gtest/gtest.h>

using namespace LedWallTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// Every setter row sends "control:set" with codeValue(code, value) as params. It expects an
// empty-object answer and reports a failed response as its failure. testedCast is passed through
// unchanged.
template <typename T>
Row setRow(const char* label, std::function<std::shared_ptr<Cmd>()> make, const char* code, const Json::Value& value,
           WaitRule wait, bool testedCast = false)
{
    Row row(label, key<T>(), std::move(make), "control:set", codeValue(code, value), Json::Value(Json::objectValue),
            OnResult::Success, nullptr, wait, Reported::ResponseFailure, testedCast);
    return row;
}

// The read row sends "control:get" with only the code. It waits by the ValidFuture rule and
// compares the stored result with expected.
template <typename T, typename V>
Row getRow(const char* label, const char* code, const Json::Value& result, V expected)
{
    Row row(label, key<T>(), maker<T>(), "control:get", object({{"code", code}}), result, OnResult::Success,
            [expected](const std::shared_ptr<Cmd>& command) {
                // dynamic_pointer_cast gives null for a command of another type, so the ASSERT
                // below catches both a wrong type and an unset result.
                const auto get = std::dynamic_pointer_cast<T>(command);
                ASSERT_TRUE(get && get->isResultSet());
                EXPECT_EQ(get->getResult(), expected);
            },
            WaitRule::ValidFuture, Reported::ResponseFailure);
    // The row's present field is taken from presentFor<T>() rather than left at the Row
    // constructor's value.
    row.present = presentFor<T>();
    return row;
}

std::vector<Row> wallSettingsRows()
{
    const WaitRule V = WaitRule::ValidFuture;
    const WaitRule U = WaitRule::Unconditional;
    return {
        getRow<Dv::GetGraphicsMode>("graphics mode", "VID+GRAP", object({{"value", 4}}), 4),
        getRow<Dv::GetWallPower>("wall power", "PWR+WALL", object({{"value", 1}}), true),
        Row("graphics mode watch", key<Dv::WatchGraphicsMode>(), watchMaker<Dv::WatchGraphicsMode>(false),
            "control:addListener", object({{"code", "VID+GRAP"}, {"sendNow", false}}), Json::Value(Json::objectValue),
            OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true),
        setRow<Dv::DoPavonisNeighborDetection>("neighbour detection", maker<Dv::DoPavonisNeighborDetection>(),
                                               "MAP+AUTO", 1, U),
        setRow<Dv::SetPavonisTileIdentification>("tile identification", maker<Dv::SetPavonisTileIdentification>(3),
                                                 "VID+GRAP", 3, U),
        setRow<Dv::SetPavonisFCCLMode>("FCCL mode", maker<Dv::SetPavonisFCCLMode>(true), "COL+FCCL", true, V),
        setRow<Dv::SetPavonisSingleDriveMode>("single drive mode", maker<Dv::SetPavonisSingleDriveMode>(false),
                                              "COL+ASDM", false, V),
        setRow<Dv::SetDithering>("dithering", maker<Dv::SetDithering>(true), "VID+DITH", true, V),
        setRow<Dv::SetSeamAdjustmentAttenuation>("seam attenuation", maker<Dv::SetSeamAdjustmentAttenuation>(5),
                                                 "COL+CNTR", 5, V),
        setRow<Dv::SetRefreshPriority>("refresh priority", maker<Dv::SetRefreshPriority>(2), "VID+HREF", 2, V),
        setRow<Dv::SetWallBrightness>("brightness", maker<Dv::SetWallBrightness>(600), "BRI+NITS", 600, V, true),
        setRow<Dv::SetWallCalibrationMode>("calibration mode", maker<Dv::SetWallCalibrationMode>(1), "COL+MODE", 2, V),
        setRow<Dv::SetWallPower>("wall power on", maker<Dv::SetWallPower>(true), "PWR+WALL", true, V, true),
    };
}

} // namespace

TEST(WallSettings, EachClassSendsItsCodeAndReportsByItsRule)
{
    checkRows(wallSettingsRows());
}

TEST(WallSettings, CalibrationModesAreSentAsTheWallNumbersThem)
{
    // Each pair is the mode given to the command and the number it must send. 0→3, 1→2, 2→0 and
    // 3→30, while the out-of-range 7 and -1 both send 3.
    const std::pair<int, int> modes[] = {{0, 3}, {1, 2}, {2, 0}, {3, 30}, {7, 3}, {-1, 3}};
    for (const auto& [mode, sent] : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // A fresh rig per mode keeps count() and last() for this mode's request only.
        Rig rig;
        Outcome outcome;
        run(rig, key<Dv::SetWallCalibrationMode>(), std::make_shared<Dv::SetWallCalibrationMode>(mode), outcome.both());
        ASSERT_EQ(rig.communicator->count(), 1u) << "one request per run";
        EXPECT_EQ(compact(rig.communicator->last().request["params"]), compact(codeValue("COL+MODE", sent)));
        EXPECT_EQ(outcome.successes, 1);
    }
}

TEST(WallSettings, WallPowerReadsValueByTheTruthRules)
{
    // By these cases, non-zero numbers, non-empty strings and non-empty arrays read as on,
    // including [0]. Zero, "", [], a missing value and null read as off. Every case still counts
    // as one success.
    const std::pair<const char*, bool> cases[] = {
        {R"({"value":1})", true},  {R"({"value":0})", false}, {R"({})", false},         {R"(null)", false},
        {R"({"value":"on"})", true}, {R"({"value":""})", false}, {R"({"value":[]})", false}, {R"({"value":[0]})", true},
    };
    for (const auto& [result, on] : cases) {
        SCOPED_TRACE(result);
        auto power = std::make_shared<Dv::GetWallPower>();
        EXPECT_EQ(answer(power, parse(result)).successes, 1);
        ASSERT_TRUE(power->isResultSet());
        EXPECT_EQ(power->getResult(), on);
    }
}

TEST(WallSettings, GraphicsModeReadsAnIntegerOrStoresNothing)
{
    // An answer without "value" is still a success and gives 0.
    auto absent = std::make_shared<Dv::GetGraphicsMode>();
    EXPECT_EQ(answer(absent, Json::Value(Json::objectValue)).successes, 1);
    EXPECT_EQ(absent->getResult(), 0);

    // A value that is no integer leaves the handler as the read error.
    Rig rig;
    rig.communicator->answerWith(Answer::result(object({{"value", "four"}})));
    Outcome outcome;
    auto text = std::make_shared<Dv::GetGraphicsMode>();
    // A string value makes run throw std::runtime_error. Neither callback fires and no result is
    // stored.
    EXPECT_THROW(run(rig, key<Dv::GetGraphicsMode>(), text, outcome.both()), std::runtime_error);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    EXPECT_FALSE(text->isResultSet());
}
