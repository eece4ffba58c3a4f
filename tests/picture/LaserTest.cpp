// Lasers: every class of the group, its request, answer, wait rule and
// failure. Installer-made watches report a refused registration as a failed
// response, the inline watch of the AC limited override as a refused
// registration.

#include "RowRunner.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
using namespace Tavrenna::DravoDevice;

namespace {

// Each use expands to an installer-made row labelled with the stringified class name, so a row's
// label always matches its class; K picks the installer kind and c is the device code the row must
// send.
#define ROW(K, Class, c) installedRow<Installed::K, Class>(#Class, c)

// Sixteen macro rows pair a set and a watch for each of the four level codes and the four enable
// codes; the last two rows are written out field by field instead.
std::vector<Row> laserRows()
{
    return {
        ROW(SET_INT, SetMasterLaserLevel, "LAS+POWR"),
        ROW(WATCH, WatchMasterLaserLevel, "LAS+POWR"),
        ROW(SET_INT, SetRedLaserLevel, "LAS+REDP"),
        ROW(WATCH, WatchRedLaserLevel, "LAS+REDP"),
        ROW(SET_INT, SetGreenLaserLevel, "LAS+GRNP"),
        ROW(WATCH, WatchGreenLaserLevel, "LAS+GRNP"),
        ROW(SET_INT, SetBlueLaserLevel, "LAS+BLUP"),
        ROW(WATCH, WatchBlueLaserLevel, "LAS+BLUP"),
        ROW(SET_BOOL, SetMasterLaserActive, "LAS+EPOW"),
        ROW(WATCH, WatchMasterLaserActive, "LAS+EPOW"),
        ROW(SET_BOOL, SetRedLaserActive, "LAS+ERED"),
        ROW(WATCH, WatchRedLaserActive, "LAS+ERED"),
        ROW(SET_BOOL, SetGreenLaserActive, "LAS+EGRN"),
        ROW(WATCH, WatchGreenLaserActive, "LAS+EGRN"),
        ROW(SET_BOOL, SetBlueLaserActive, "LAS+EBLU"),
        ROW(WATCH, WatchBlueLaserActive, "LAS+EBLU"),
        {"WatchACLimitedOverride", key<Fw::WatchACLimitedOverride>(), watchMaker<Fw::WatchACLimitedOverride>(true),
         "control:addListener", listen("LAS+ACLO", true), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::WatchRegistration, true},
        {"SetStartLightSourceCalibration", key<SetStartLightSourceCalibration>(),
         maker<SetStartLightSourceCalibration>(2), "control:set", codeValue("LAS+MODE", 2), EMPTY_OBJECT,
         OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
    };
}

#undef ROW

TEST(LaserTable, EveryClassSendsItsCodeWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = laserRows();
    // 18 is the 16 macro rows plus the two written out, so a dropped or duplicated row fails here
    // before checkRows runs the rows.
    EXPECT_EQ(rows.size(), 18u);
    checkRows(rows);
}

TEST(LaserCases, LevelsGoOutUnscaledAndEnablesAsBooleans)
{
    Rig rig;
    Outcome outcome;
    // A negative level such as -5 must arrive in the params as -5, with no scaling applied on the
    // way out.
    run(rig, key<SetRedLaserLevel>(), std::make_shared<SetRedLaserLevel>(-5), outcome.both());
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), compact(codeValue("LAS+REDP", -5)));
    run(rig, key<SetGreenLaserActive>(), std::make_shared<SetGreenLaserActive>(false), outcome.both());
    // The rig is reused, so last() is now the enable request; its value must be a JSON boolean
    // rather than 0.
    const Json::Value value = rig.communicator->last().request["params"]["value"];
    EXPECT_TRUE(value.isBool());
    EXPECT_FALSE(value.asBool());
}

} // namespace
