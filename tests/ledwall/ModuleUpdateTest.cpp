// The module factory data updates: one row per class, then the four answer
// tests (any unit, the named unit, error codes, no error) and the items sent.

#include "LedWallRows.h"

#include <gtest/gtest.h>

using namespace LedWallTest;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// Wraps parse so the row table below reads shorter. It takes JSON text and gives the parsed value.
Json::Value parsed(const char* text)
{
    return parse(text);
}

// A one-unit answer from "F1:0" with an empty result, which counts as success for most of the
// update rows.
const Json::Value UNIT_F1_0 = parse(R"([{"id":"F1:0","result":{}}])");

// Each row picks only some fields from this file. "apply FCCL" sends id, module [2], fileName and
// pitch 25; the save rows send id, module and fileName; "apply pixel data" sends id and fileName.
// The text field appears in no params.
Dv::PavonisModuleDataFile dataFile(const std::string& id)
{
    return Dv::PavonisModuleDataFile{"data.bin", 2, id, "kept here", 25};
}

// One methodRow per update class. Every row expects a success call and waits unconditionally.
std::vector<Row> moduleUpdateRows()
{
    const WaitRule U = WaitRule::Unconditional;
    // These params are shared by the save rows, which differ only in the method name.
    const Json::Value file = parsed(R"([{"id":"F1:0","module":[2],"fileName":"data.bin"}])");
    // A drive of -1 is left out of the item. The first entry {-1,5,-1,7,-1} sends only ledDrG2 5
    // and ledDrGreen 7, in the order G1, G2, Red, Green, Blue. Its empty id becomes "all:all".
    const std::vector<Dv::PavonisTileLedDriveSettings> drives = {{"", {0}, -1, 5, -1, 7, -1},
                                                                 {"F1:1", {1, 2}, 1, 2, 3, 4, 5}};
    return {
        methodRow<Dv::SetPavonisSetModuleFCCLData>(
            "FCCL data", maker<Dv::SetPavonisSetModuleFCCLData>(Dv::PavonisModuleFcclSettings{3, 1, 25, ""}),
            "pavonisFactory:setModuleFCCLData",
            parsed(R"([{"id":"all:0","coeff":3,"pitch":25,"fileName":"","module":[1]}])"), UNIT_F1_0, U),
        methodRow<Dv::SetPavonisApplyModuleFCCLData>(
            "apply FCCL", maker<Dv::SetPavonisApplyModuleFCCLData>(dataFile("F1:0")), "pavonisFactory:applyModuleFCCLData",
            parsed(R"([{"id":"F1:0","module":[2],"fileName":"data.bin","pitch":25}])"), UNIT_F1_0, U),
        methodRow<Dv::SetPavonisSaveModuleFCCLData>("save FCCL", maker<Dv::SetPavonisSaveModuleFCCLData>(dataFile("F1:0")),
                                                    "pavonisFactory:saveModuleFCCLData", file, UNIT_F1_0, U),
        methodRow<Dv::SetPavonisApplyModulePixelData>(
            "apply pixel data", maker<Dv::SetPavonisApplyModulePixelData>(dataFile("F1:0")),
            "pavonisFactory:applyModulePixelData", parsed(R"([{"id":"F1:0","fileName":"data.bin"}])"), UNIT_F1_0, U),
        methodRow<Dv::SetPavonisSaveModulePixelData>("save pixel data",
                                                     maker<Dv::SetPavonisSaveModulePixelData>(dataFile("F1:0")),
                                                     "pavonisFactory:saveModulePixelData", file, UNIT_F1_0, U),
        methodRow<Dv::SetPavonisSaveModuleColorData>("save colour data",
                                                     maker<Dv::SetPavonisSaveModuleColorData>(dataFile("F1:0")),
                                                     "pavonisFactory:saveModuleColorData", file, UNIT_F1_0, U),
        methodRow<Dv::SetPavonisSaveModuleXYZData>("save XYZ data",
                                                   maker<Dv::SetPavonisSaveModuleXYZData>(dataFile("F1:0")),
                                                   "pavonisFactory:saveModuleXYZData", file, UNIT_F1_0, U),
        methodRow<Dv::SetPavonisEnableColorBuffer>("colour buffer", maker<Dv::SetPavonisEnableColorBuffer>(true),
                                                   "pavonisFactory:enableColorBuffer",
                                                   parsed(R"([{"id":"all:all","enable":true}])"), UNIT_F1_0, U),
        methodRow<Dv::SetPavonisEnablePixelBuffer>("pixel buffer", maker<Dv::SetPavonisEnablePixelBuffer>(false),
                                                   "pavonisFactory:enablePixelBuffer",
                                                   parsed(R"([{"id":"all:all","enable":false}])"), UNIT_F1_0, U),
        methodRow<Dv::SetPavonisSetBackLed>(
            "back LED", maker<Dv::SetPavonisSetBackLed>(Dv::PavonisBackLedSettings{"F1:0", 1, 2, 3}),
            "pavonisFactory:setBackLed", parsed(R"([{"id":"F1:0","red":1,"green":2,"blue":3}])"), UNIT_F1_0, U),
        methodRow<Dv::SetTileLedDrive>(
            "LED drives", maker<Dv::SetTileLedDrive>(drives), "pavonisFactory:setTileLedDrive",
            parsed(R"([{"id":"all:all","module":[0],"ledDrG2":5,"ledDrGreen":7},
                       {"id":"F1:1","module":[1,2],"ledDrG1":1,"ledDrG2":2,"ledDrRed":3,"ledDrGreen":4,"ledDrBlue":5}])"),
            Json::Value(), U),
        methodRow<Dv::SetPavonisSetAutoColorMode>("auto colour mode", maker<Dv::SetPavonisSetAutoColorMode>(3),
                                                  "pavonisFactory:setAutoColorMode",
                                                  parsed(R"([{"id":"all:all","mode":"accurate"}])"), UNIT_F1_0, U),
        methodRow<Dv::DoPavonisRunColorSensorSelfCalibration>(
            "sensor self-calibration", maker<Dv::DoPavonisRunColorSensorSelfCalibration>(),
            "pavonisFactory:runColorSensorSelfCalibration", parsed(R"([{"id":"all:all","module":[]}])"),
            parsed(R"([{"id":"F1","result":{"errorCodes":[0]}}])"), U),
    };
}

} // namespace

// checkRows sends each row's request, compares method and params, then answers with the row's
// result and expects one success.
TEST(ModuleUpdates, EachClassSendsItsRequestAndReportsByItsTest)
{
    checkRows(moduleUpdateRows());
}

// The answers here are whole response messages. Every passing answer has a unit item carrying
// "result" of any value, even 7 or null and even without an id. An item without "result", an empty
// or null list, an object in place of the list, or an "error" message fails.
TEST(ModuleUpdates, AnyUnitAnsweringIsEnough)
{
    checkVerdicts<Dv::SetPavonisEnableColorBuffer>(
        [] { return std::make_shared<Dv::SetPavonisEnableColorBuffer>(true); },
        {
            {R"({"result":[{"id":"F1","result":7}]})", true},
            {R"({"result":[{"result":{}},{"id":"F2","result":null}]})", true},
            {R"({"result":[{"id":"F1"}]})", false},
            {R"({"result":[]})", false},
            {R"({"result":null})", false},
            {R"({"result":{"id":"F1","result":{}}})", false},
            {R"({"error":{"code":1,"message":"busy"}})", false},
        }, Answered::Whole);
}

TEST(ModuleUpdates, TheNamedUnitMustAnswer)
{
    // The settings name unit "F2:1", and the answer must contain a unit item with exactly that id
    // and a "result".
    const auto named = [] {
        return std::make_shared<Dv::SetPavonisSetBackLed>(Dv::PavonisBackLedSettings{"F2:1", 0, 0, 0});
    };
    // The named unit may sit anywhere in the list. A trailing space or a different letter case in
    // the id does not match, and a matching unit without "result" fails.
    const std::vector<Verdict> toNamed = {
        {R"({"result":[{"id":"F2:1","result":{}}]})", true},
        {R"({"result":[{"id":"F1:0","result":{}},{"id":"F2:1","result":{}}]})", true},
        {R"({"result":[{"id":"F2:1"}]})", false},
        {R"({"result":[{"id":"F1:0","result":{}}]})", false},
        {R"({"result":[{"id":"F2:1 ","result":{}}]})", false},
        {R"({"result":[{"id":"f2:1","result":{}}]})", false},
        {R"({"result":[]})", false},
    };
    checkVerdicts<Dv::SetPavonisSetBackLed>(named, toNamed, Answered::Whole);

    // A data file with an empty id expects an answer from the unit with id "" and fails on one
    // from "F2:1".
    const auto unnamed = [] { return std::make_shared<Dv::SetPavonisSaveModuleColorData>(dataFile("")); };
    const std::vector<Verdict> toUnnamed = {
        {R"({"result":[{"id":"","result":{}}]})", true},
        {R"({"result":[{"id":"F2:1","result":{}}]})", false},
    };
    checkVerdicts<Dv::SetPavonisSaveModuleColorData>(unnamed, toUnnamed, Answered::Whole);
    EXPECT_EQ(paramsSent(unnamed())[0]["id"], "") << "a data file's id goes out as it is";
}

TEST(ModuleUpdates, SelfCalibrationFailsOnAFirstErrorCodeOtherThanZero)
{
    // Traced: [0,5] passes, since only the first code of a unit counts. A unit whose first code is
    // 2 fails in either position. A lone unit without errorCodes fails, but the same unit beside
    // one with [0] passes. A number in place of the list, a unit without an id, or an empty list
    // fails.
    checkVerdicts<Dv::DoPavonisRunColorSensorSelfCalibration>(
        [] { return std::make_shared<Dv::DoPavonisRunColorSensorSelfCalibration>(); },
        {
            {R"({"result":[{"id":"F1","result":{"errorCodes":[0,5]}}]})", true},
            {R"({"result":[{"id":"F1","result":{"errorCodes":[]}}]})", true},
            {R"({"result":[{"id":"F1","result":{"errorCodes":null}}]})", true},
            {R"({"result":[{"id":"F1","result":{}},{"id":"F2","result":{"errorCodes":[0]}}]})", true},
            {R"({"result":[{"id":"F1","result":{"errorCodes":[0]}},{"id":"F2","result":{"errorCodes":[2]}}]})", false},
            {R"({"result":[{"id":"F1","result":{"errorCodes":[2]}},{"id":"F2","result":{"errorCodes":[0]}}]})", false},
            {R"({"result":[{"id":"F1","result":{}}]})", false},
            {R"({"result":[{"id":"F1","result":{"errorCodes":5}}]})", false},
            {R"({"result":[{"result":{"errorCodes":[0]}}]})", false},
            {R"({"result":[]})", false},
        }, Answered::Whole);
}

// The wall may answer local colour data without "result"; only an "error" in
// the first unit's answer, or a request that never reached the wall (the
// connection's own "error" text), fails.
TEST(ModuleUpdates, LocalColorDataFailsOnlyOnAnErrorOrWhenUndelivered)
{
    // One query for unit "F1:0". The answers below test only how the response is judged.
    const std::vector<Dv::PavonisModuleQuery> data = {{"F1:0", {0}, {0.5}, false}};
    // Only an "error" key in the first unit fails, whatever its value; one in the second unit is
    // ignored. An empty, null or missing result passes, and so does an "error" object on the
    // message. An "error" given as plain text on the message fails.
    checkVerdicts<Dv::SetPavonisApplyLocalModuleColorData>(
        [data] { return std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>(data); },
        {
            {R"({"result":[{"error":{}}]})", false},
            {R"({"result":[{"id":"F1:0","error":"bad data"},{"id":"F1:1","result":{}}]})", false},
            {R"({"result":[{"id":"F1:0","result":{}},{"id":"F1:1","error":{}}]})", true},
            {R"({"result":[]})", true},
            {R"({"result":null})", true},
            {R"({})", true},
            {R"({"error":{"code":-32000,"message":"not now"}})", true},
            {R"({"error":"The remote host closed the connection"})", false},
        }, Answered::Whole);
}

TEST(ModuleUpdates, LocalColorDataSendsDataOnlyWhereThereIsSome)
{
    // An empty id goes out as "all:all". The "data" key is sent only when the list has values, and
    // the flag goes out in neither item.
    const std::vector<Dv::PavonisModuleQuery> data = {{"", {0, 1}, {}, true}, {"F1:1", {2}, {0.25, 1.5}, false}};
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>(data))),
              compact(parse(R"([{"id":"all:all","module":[0,1]},{"id":"F1:1","module":[2],"data":[0.25,1.5]}])")));
    // With no queries, as with no drives below, the params are an empty array.
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>())), "[]");
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetTileLedDrive>())), "[]");
}

TEST(ModuleUpdates, AutoColorModesByName)
{
    // Modes 0 to 3 each have their own name. Both 7 and -1 fall back to "production", the same
    // name as 2.
    const std::pair<int, const char*> modes[] = {{0, "calibration"}, {1, "verification"}, {2, "production"},
                                                 {3, "accurate"},    {7, "production"},   {-1, "production"}};
    for (const auto& [mode, name] : modes) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetPavonisSetAutoColorMode>(mode))[0]["mode"], name);
    }
}
