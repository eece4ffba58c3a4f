// Image adjustment and the on-screen display: every class of the group, its
// request, answer, wait rule and failure, then the cases around them.

#include "RowRunner.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
using namespace Tavrenna::DravoDevice;

namespace {

// ROW turns a row kind, a class and its control code into one table row; #Class stringizes the
// class exactly as written, so rows for the Fw:: classes carry names such as "Fw::SetFrameDelay"
// with the alias in them.
#define ROW(K, Class, c) installedRow<Installed::K, Class>(#Class, c)

// In registration order.
std::vector<Row> imageAdjustmentRows()
{
    // The integer and boolean classes are built by ROW from their kind and code alone. The OSD
    // watches and the OSD position rows are written out in full because they differ in method,
    // wait or failure report: GetOsdPosition waits on a valid future and expects 3 stored from
    // valueResult(3), while SetOsdPosition waits on the callback. WatchOsdEnabled passes false to
    // its maker and expects the same false in its listen request.
    return {
        ROW(SET_INT, SetSharpness, "DTL"),
        ROW(GET_INT, GetSharpness, "DTL"),
        ROW(SET_INT, SetColorSpaceSelection, "CSP"),
        ROW(GET_INT, GetColorSpaceSelection, "CSP"),
        ROW(SET_INT, SetColorUniformityCorrection, "CUC+SLCT"),
        ROW(GET_INT, GetColorUniformityCorrection, "CUC+SLCT"),
        ROW(SET_INT, SetRGBBrightness, "RGB+RGBB"),
        ROW(GET_INT, GetRGBBrightness, "RGB+RGBB"),
        ROW(SET_INT, SetRedOfRed, "RGB+ROFR"),
        ROW(GET_INT, GetRedOfRed, "RGB+ROFR"),
        ROW(SET_INT, SetGreenOfGreen, "RGB+GOFG"),
        ROW(GET_INT, GetGreenOfGreen, "RGB+GOFG"),
        ROW(SET_INT, SetBlueOfBlue, "RGB+BOFB"),
        ROW(GET_INT, GetBlueOfBlue, "RGB+BOFB"),
        ROW(SET_INT, SetIROfIR, "IRC+IOFI"),
        ROW(GET_INT, GetIROfIR, "IRC+IOFI"),
        ROW(SET_INT, SetIROfRed, "IRC+IOFR"),
        ROW(GET_INT, GetIROfRed, "IRC+IOFR"),
        ROW(SET_INT, SetIROfGreen, "IRC+IOFG"),
        ROW(GET_INT, GetIROfGreen, "IRC+IOFG"),
        ROW(SET_INT, SetIROfBlue, "IRC+IOFB"),
        ROW(GET_INT, GetIROfBlue, "IRC+IOFB"),
        ROW(SET_INT, SetGammaTransferFunction, "BGC"),
        ROW(GET_INT, GetGammaTransferFunction, "BGC"),
        ROW(SET_INT, SetGamaCurveMode, "BGC+MAIN"),
        ROW(SET_INT, SetGammaPowerLawExponent, "GAM"),
        ROW(GET_INT, GetGammaPowerLawExponent, "GAM"),
        ROW(SET_INT, SetGamaPowerValue, "GAM+MAIN"),
        ROW(SET_BOOL, SetTintaraModeEnabled, "ABL+SLCT"),
        ROW(GET_BOOL, GetTintaraModeEnabled, "ABL+SLCT"),
        ROW(SET_BOOL, SetSteadixEnabled, "SDX+SLCT"),
        ROW(GET_BOOL, GetSteadixEnabled, "SDX+SLCT"),
        ROW(SET_INT, Fw::SetFrameDelay, "FRD"),
        ROW(GET_INT, Fw::GetFrameDelay, "FRD"),
        ROW(SET_INT, Fw::SetITPFps, "ITP+FREQ"),
        ROW(GET_INT, Fw::GetITPFps, "ITP+FREQ"),
        ROW(SET_BOOL, SetFilmModeDetect, "FMD"),
        ROW(GET_BOOL, GetFilmModeDetect, "FMD"),
        {"WatchOsd", key<Fw::WatchOsd>(), watchMaker<Fw::WatchOsd>(true), "control:addListener", listen("OSD", true),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"WatchOsdEnabled", key<Fw::WatchOsdEnabled>(), watchMaker<Fw::WatchOsdEnabled>(false),
         "control:addListener", listen("OSD", false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"GetOsdPosition", key<GetOsdPosition>(), maker<GetOsdPosition>(), "control:get", code("MSP"),
         valueResult(3), OnResult::Success, stores<GetOsdPosition>(3), WaitRule::ValidFuture,
         Reported::ResponseFailure},
        {"SetOsdPosition", key<SetOsdPosition>(), maker<SetOsdPosition>(2), "control:set", codeValue("MSP", 2),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"WatchOsdPosition", key<WatchOsdPosition>(), watchMaker<WatchOsdPosition>(true), "control:addListener",
         listen("MSP", true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        ROW(GET_INT, GetOsdMode, "OSD"),
        ROW(SET_INT, SetOsdMode, "OSD"),
    };
}

#undef ROW

TEST(ImageAdjustmentTable, EveryClassSendsItsCodeWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = imageAdjustmentRows();
    // ROW builds 38 rows before the OSD, five rows are written out and ROW adds two more for the
    // OSD mode, 45 in all. The count catches a row that was dropped or added without this total
    // being changed.
    EXPECT_EQ(rows.size(), 45u);
    checkRows(rows);
}

TEST(ImageAdjustmentCases, BooleanGetTakesAnyValueAndAnEmptyResultAsFalse)
{
    // Each case pairs a "result" answer with the boolean the Get is expected to store from it.
    struct Case {
        Json::Value result;
        bool stored;
    };
    // Any value, even the text "on", reads as true, while an empty object or a null value reads as
    // false. In all four cases the result is stored and success is called exactly once.
    for (const Case& c : {Case{valueResult(1), true}, Case{EMPTY_OBJECT, false}, Case{valueResult("on"), true},
                          Case{valueResult(Json::Value()), false}}) {
        SCOPED_TRACE(compact(c.result));
        // A fresh rig per case keeps one case's answer and submissions out of the next.
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetSteadixEnabled>();
        run(rig, key<GetSteadixEnabled>(), command, outcome.both());
        ASSERT_TRUE(command->isResultSet());
        EXPECT_EQ(command->getResult(), c.stored);
        EXPECT_EQ(outcome.successes, 1);
    }
}

TEST(ImageAdjustmentCases, IntegerGetRefusesTextWithTheReadErrorAndStoresNothing)
{
    Rig rig;
    // The answer carries "5" as text rather than the number 5, so reading it as an integer fails.
    rig.communicator->answerWith(Answer::result(valueResult("5")));
    Outcome outcome;
    auto command = std::make_shared<GetSharpness>();
    // The exception is expected to leave run itself instead of being turned into a failure
    // callback.
    try {
        run(rig, key<GetSharpness>(), command, outcome.both());
        FAIL() << "the read error leaves the handler";
    } catch (const std::runtime_error& e) {
        // This is JsonCpp's conversion error for a string read as an int, passed through
        // unchanged.
        EXPECT_STREQ(e.what(), "Type is not convertible to int");
    }
    EXPECT_FALSE(command->isResultSet());
    // Neither callback runs, because the throw comes before the result is stored or reported.
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(ImageAdjustmentCases, SetsSendBooleansAsBooleansAndIntegersAsIntegers)
{
    Rig rig;
    Outcome outcome;
    // A boolean set must reach the request as a JSON boolean, not as 1 or 0.
    run(rig, key<SetTintaraModeEnabled>(), std::make_shared<SetTintaraModeEnabled>(true), outcome.both());
    EXPECT_TRUE(rig.communicator->last().request["params"]["value"].isBool());
    // A negative value checks that the integer set sends a signed JSON int.
    run(rig, key<SetSharpness>(), std::make_shared<SetSharpness>(-3), outcome.both());
    EXPECT_EQ(rig.communicator->last().request["params"]["value"].type(), Json::intValue);
}

TEST(ImageAdjustmentCases, TheTwoOsdWatchesSendTheSameRequestButForItsId)
{
    Rig rig;
    Outcome outcome;
    // The two watches get different names but the same flag; the test expects the name to have no
    // effect on what is sent.
    run(rig, key<Fw::WatchOsd>(), std::make_shared<Fw::WatchOsd>("OSD", true), outcome.both());
    run(rig, key<Fw::WatchOsdEnabled>(), std::make_shared<Fw::WatchOsdEnabled>("OSDEnabled", true), outcome.both());
    const auto sent = rig.communicator->submissions();
    ASSERT_EQ(sent.size(), 2u);
    Json::Value first = sent[0].request;
    Json::Value second = sent[1].request;
    // Each submission gets its own id, so the ids must differ before they are removed for the
    // comparison.
    EXPECT_NE(first["id"], second["id"]);
    first.removeMember("id");
    second.removeMember("id");
    // With the id gone, method and params must match exactly, compared in compact text form.
    EXPECT_EQ(compact(first), compact(second));
}

TEST(ImageAdjustmentCases, OsdPositionWatchGivenTheOsdWatchSendsNothing)
{
    Rig rig;
    Outcome outcome;
    // A command of another class is handed in under the WatchOsdPosition key.
    auto other = std::make_shared<Fw::WatchOsd>("OSD", true);
    // run must hand back the very same pointer, send nothing and call neither callback.
    EXPECT_EQ(run(rig, key<WatchOsdPosition>(), other, outcome.both()), other);
    EXPECT_EQ(rig.communicator->count(), 0u);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

} // namespace
