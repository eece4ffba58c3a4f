// The wall controller commands: one row per class, then the answer tests of
// the edge and colour-adjustment resets and of the error-checked Sets, the
// reboot's one outcome, the ids sent and the debug command's log line.

#include "LedWallRows.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace LedWallTest;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// Returns parse(text) unchanged, so every row below gets its expected params and answers the same
// way.
Json::Value parsed(const char* text)
{
    return parse(text);
}

// Ten edges, e0 to e9, each at 100. The edge-reset test below counts a unit with all ten at 100 as
// a pass.
const char* ALL_AT_HUNDRED =
    R"({"e0":100,"e1":100,"e2":100,"e3":100,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100,"e9":100})";

// Builds one unit's answer entry as {"id": unit, "result": values}, the per-unit shape the edge
// reset reads.
Json::Value edges(const char* unit, const char* values)
{
    return object({{"id", unit}, {"result", parse(values)}});
}

// Each row gives a label, a maker, the JSON-RPC method, the params the command must send, the
// answer the fake sends back, and either the wait rule or a check of the stored result.
std::vector<Row> wallControllerRows()
{
    const WaitRule U = WaitRule::Unconditional;
    const WaitRule C = WaitRule::Callback;
    // An empty array, used as the params of the commands that take no arguments.
    const Json::Value none(Json::arrayValue);
    // The params of the reads that ask every unit at once. The colour-adjustment reset sends this
    // too.
    const Json::Value allUnits = parsed(R"([{"id":"all:all","module":[]}])");
    // The row below expects id "F1:0", module [1,2], enable 1, mode 2 and colours 10, 20, 30 in
    // the params. The leading {9, 9} appears nowhere in them.
    Dv::FrelmatorTestPatternSettings pattern{{9, 9}, {1, 2}, "F1:0", 1, 2, 10, 20, 30};
    // The empty id is sent as "all:all". 4000000000 is above the 32-bit signed range, and the row
    // expects it sent as that exact number.
    Dv::MarloTestPatternSettings marlo{"", 3, 4000000000u, 0, 255};
    // Each entry is a unit, a port and a power flag. The row expects them joined as "u1:2" and
    // "u2:-1", so a negative port is passed through as written.
    std::vector<Dv::PavonisFrelmatorPower> ports = {{"u1", 2, true}, {"u2", -1, false}};
    return {
        methodRow<Dv::DoPavonisResetEdgeCorrection>(
            "reset edges", maker<Dv::DoPavonisResetEdgeCorrection>(), "pavonis:setEdgeCorrection",
            parsed(R"([{"id":"all:all","eAll":100}])"), array({edges("F1", ALL_AT_HUNDRED)}), U),
        methodRow<Dv::DoPavonisResetModuleColorAdjustment>(
            "reset colour adjustment", maker<Dv::DoPavonisResetModuleColorAdjustment>(),
            "pavonis:resetModuleColorAdjustment", allUnits, parsed(R"([{"id":"F1","result":{"changedAdjustment":true}}])"),
            U),
        methodRow<Dv::DoPavonisReboot>("reboot", maker<Dv::DoPavonisReboot>(), "systemInstaller:reboot", none,
                                       Json::Value(Json::objectValue), C),
        methodRow<Dv::DoForceCorrection>("force correction", maker<Dv::DoForceCorrection>(), "pavonis:forceCorrection",
                                         none, Json::Value(Json::objectValue), C),
        methodRow<Dv::SetFrelmatorTestPattern>(
            "Frelmator test pattern", maker<Dv::SetFrelmatorTestPattern>(pattern), "pavonis:setFrelmatorTestPattern",
            parsed(R"([{"id":"F1:0","enable":1,"mode":2,"red":10,"green":20,"blue":30,"module":[1,2]}])"),
            Json::Value(Json::objectValue), U),
        methodRow<Dv::SetArrayCoordinates>("tile coordinates",
                                           maker<Dv::SetArrayCoordinates>(Dv::ArrayCoordinatesSettings{"F1:1", 3, -4}),
                                           "pavonis:setTileCoordinates", parsed(R"([{"id":"F1:1","x":3,"y":-4}])"),
                                           Json::Value(Json::objectValue), U),
        methodRow<Dv::SetTestPatternGenerator>(
            "test pattern generator",
            maker<Dv::SetTestPatternGenerator>(Dv::TestPatternGeneratorSettings{"", 1, 2, 3, 60, 10, true}),
            "pavonis:setTestPatternGenerator",
            parsed(R"({"id":"all:all","mode":1,"render":2,"resPreset":3,"frameRate":60,"bitDepth":10,"animEnable":true})"),
            Json::Value(Json::objectValue), U),
        methodRow<Dv::SetTargetGamutOverride>(
            "target gamut override",
            maker<Dv::SetTargetGamutOverride>(Dv::TargetGamutOverrideSettings{"F2", true, 1, 2, 3}),
            "pavonis:targetGamutOverride", parsed(R"([{"id":"F2","enable":true,"redY":1,"greenY":2,"blueY":3}])"),
            Json::Value(Json::objectValue), U),
        methodRow<Dv::SetMarloTestPattern>(
            "Marlo test pattern", maker<Dv::SetMarloTestPattern>(marlo), "pavonis:setMarloTestPattern",
            parsed(R"([{"id":"all:all","mode":3,"colorRed":4000000000,"colorGreen":0,"colorBlue":255}])"),
            Json::Value(Json::arrayValue), U),
        getRow<Dv::GetPavonisGetWallControllerData>(
            "controller data", maker<Dv::GetPavonisGetWallControllerData>(), "pavonis:getLwcSettings", allUnits,
            parsed(R"([{"id":"LWC","version":"3.1","serial":"W-1"}])"), [](const Dv::PavonisWallControllerData& data) {
                // Both fields come from the single entry of the answer array.
                EXPECT_EQ(data.version, "3.1");
                EXPECT_EQ(data.serial, "W-1");
            }),
        getRow<Dv::GetPavonisGetFrelmatorData>(
            "Frelmator data", maker<Dv::GetPavonisGetFrelmatorData>(), "pavonis:getFrelSettings", allUnits,
            parsed(R"([{"id":"F1","version":"2.0","serial":"F-1"}])"),
            [](const Dv::PavonisFrelmatorData& data) { EXPECT_EQ(data.serial, "F-1"); }),
        getRow<Dv::GetPavonisGetFrelmatorList>(
            "Frelmator list", maker<Dv::GetPavonisGetFrelmatorList>(), "pavonis:getFrelList", none,
            parsed(R"([{"id":"F1"},{"name":"no id"},{"id":"F2"}])"),
            [](const std::vector<std::string>& ids) { EXPECT_EQ(ids, (std::vector<std::string>{"F1", "F2"})); }),
        methodRow<Dv::SetPavonisFrelmatorPower>(
            "port power", maker<Dv::SetPavonisFrelmatorPower>(ports), "pavonis:powerPort",
            parsed(R"([{"id":"u1:2","power":true},{"id":"u2:-1","power":false}])"),
            parsed(R"([{"id":"u1:2","result":{"power":true}}])"), U),
        getRow<Dv::GetPavonisGetTileData>(
            "tile data", maker<Dv::GetPavonisGetTileData>(), "pavonis:getTileSettings", allUnits,
            parsed(R"([{"serial":"T-1","port":2},{"serial":"T-2"}])"),
            [](const std::vector<Dv::PavonisTileData>& tiles) {
                // ASSERT first so that tiles[1] is never read when fewer than two entries came
                // back. The second entry has no port and is still kept.
                ASSERT_EQ(tiles.size(), 2u);
                EXPECT_EQ(tiles[0].port, 2);
                EXPECT_EQ(tiles[1].serial, "T-2");
            }),
        methodRow<Dv::SetPavonisStandardGamut>("colour space", maker<Dv::SetPavonisStandardGamut>(3),
                                               "pavonis:setColorSpace", parsed(R"({"colorSpaceValue":3})"),
                                               Json::Value(Json::objectValue), U),
        methodRow<Dv::SetPavonisRunSystemCommandDebug>(
            "debug system command", maker<Dv::SetPavonisRunSystemCommandDebug>(std::string("uptime")),
            "pavonis:runSystemCommandDebug", parsed(R"([{"id":"all","command":"uptime"}])"),
            Json::Value(Json::objectValue), U),
        getRow<Dv::GetGetAllList>(
            "wall description", maker<Dv::GetGetAllList>(), "pavonis:getAllList", Json::Value(Json::objectValue),
            parsed(R"([{"type":"lwc","id":"LWC","name":"Wall"},{"type":"frel","id":"F1","name":"Left"},
                       {"type":"tile","id":"F1:0","name":"A","x":0,"y":1}])"),
            [](const Dv::PavonisWallDevice& wall) {
                EXPECT_EQ(wall.name, "Wall");
                // Stops this check before at("F1"), which would throw if the tile had not been
                // filed under frelmator F1.
                ASSERT_EQ(wall.frelmators.count("F1"), 1u);
                ASSERT_EQ(wall.frelmators.at("F1").tiles.size(), 1u);
                // The tile's id "F1:0" places it under F1, and its y of 1 is copied from the
                // answer.
                EXPECT_EQ(wall.frelmators.at("F1").tiles[0].y, 1);
            }),
    };
}

} // namespace

// checkRows runs every row against the fake communicator. It compares the method and params sent,
// and applies each row's wait rule or result check.
TEST(WallController, EachClassSendsItsRequestAndReportsByItsRule)
{
    checkRows(wallControllerRows());
}

TEST(WallController, EdgeResetPassesWhenOneUnitHasEveryEdgeAtHundred)
{
    // Each pair is an answer's result and whether it counts as success. One unit with all ten
    // edges at 100 is enough, while a missing id, one edge at 99, an empty array, null or a bare
    // object fails.
    checkVerdicts<Dv::DoPavonisResetEdgeCorrection>(
        [] { return std::make_shared<Dv::DoPavonisResetEdgeCorrection>(); },
        {
            {R"([{"id":"F1","result":{"e0":100,"e1":100,"e2":100,"e3":100,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100,"e9":100}}])", true},
            {R"([{"id":"F1","result":{"e0":100,"e1":100,"e2":100,"e3":99,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100,"e9":100}}])", false},
            // The first unit lacks e9; the second passes.
            {R"([{"id":"F1","result":{"e0":100,"e1":100,"e2":100,"e3":100,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100}},
                 {"id":"F2","result":{"e0":100,"e1":100,"e2":100,"e3":100,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100,"e9":100}}])", true},
            {R"([{"result":{"e0":100,"e1":100,"e2":100,"e3":100,"e4":100,"e5":100,"e6":100,"e7":100,"e8":100,"e9":100}}])", false},
            {R"([])", false},
            {R"(null)", false},
            {R"({"id":"F1"})", false},
        });
}

TEST(WallController, ColourAdjustmentResetNeedsOneChangeAndNoRefusal)
{
    // Passing needs at least one changedAdjustment of true and no entry whose changedAdjustment is
    // false. The fourth case passes with no id and a value of 1, and the fifth fails because no
    // entry reports a change at all.
    checkVerdicts<Dv::DoPavonisResetModuleColorAdjustment>(
        [] { return std::make_shared<Dv::DoPavonisResetModuleColorAdjustment>(); },
        {
            {R"([{"id":"F1","result":{"changedAdjustment":true}},{"id":"F2","result":{}}])", true},
            {R"([{"id":"F1","result":{"changedAdjustment":true}},{"id":"F2","result":{"changedAdjustment":false}}])", false},
            {R"([{"id":"F1","result":{"changedAdjustment":false}},{"id":"F2","result":{"changedAdjustment":true}}])", false},
            {R"([{"result":{"changedAdjustment":true}},{"id":"F2","result":{"changedAdjustment":1}}])", true},
            {R"([{"id":"F1","result":{}},{"id":"F2"}])", false},
            {R"([])", false},
            {R"(null)", false},
        });
}

TEST(WallController, ErrorCheckedSetsFailOnAnErrorInTheFirstAnswer)
{
    // The same table holds for both classes. Only an "error" member in the first entry fails, even
    // one set to null. Errors in later entries, an empty array and null all pass.
    const std::vector<Verdict> cases = {
        {R"([{"id":"F1","error":{"code":1}}])", false},
        {R"([{"error":null}])", false},
        {R"([{}])", true},
        {R"([{"id":"F1","result":{}},{"id":"F2","error":{}}])", true},
        {R"([])", true},
        {R"(null)", true},
    };
    checkVerdicts<Dv::SetMarloTestPattern>([] { return std::make_shared<Dv::SetMarloTestPattern>(); }, cases);
    checkVerdicts<Dv::SetPavonisFrelmatorPower>([] { return std::make_shared<Dv::SetPavonisFrelmatorPower>(); },
                                                cases);
    // A default-constructed power command sends an empty array, not a missing or null params
    // member.
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetPavonisFrelmatorPower>())), "[]");
}

TEST(WallController, RebootReportsOneOutcome)
{
    // An answer carrying an error member gives exactly one failure callback.
    const Outcome refused = answerMessage(std::make_shared<Dv::DoPavonisReboot>(), object({{"error", "busy"}}));
    EXPECT_EQ(refused.failures, 1);
    EXPECT_EQ(refused.successes, 0) << "a refused reboot is no success";
    // A null result counts as one success, with no failure reported alongside it.
    const Outcome done = answer(std::make_shared<Dv::DoPavonisReboot>(), Json::Value());
    EXPECT_EQ(done.successes, 1);
    EXPECT_EQ(done.failures, 0);
}

TEST(WallController, AnEmptyIdAddressesAllUnits)
{
    // Each literal is copied into a std::string, so id.empty() and the concatenation below work on
    // both values.
    for (const std::string id : {"", "F1:3"}) {
        SCOPED_TRACE("id '" + id + "'");
        // An empty id must come out as "all:all", and any other id must be passed through
        // unchanged.
        const Json::Value expected = id.empty() ? Json::Value("all:all") : Json::Value(id);
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetFrelmatorTestPattern>(
                      Dv::FrelmatorTestPatternSettings{{}, {}, id, 0, 0, 0, 0, 0}))[0]["id"],
                  expected);
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetArrayCoordinates>(Dv::ArrayCoordinatesSettings{id, 0, 0}))[0]["id"],
                  expected);
        // This command sends a single object rather than an array, so its id is read without [0].
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetTestPatternGenerator>(
                      Dv::TestPatternGeneratorSettings{id, 0, 0, 0, 0, 0, false}))["id"],
                  expected);
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetTargetGamutOverride>(
                      Dv::TargetGamutOverrideSettings{id, false, 0, 0, 0}))[0]["id"],
                  expected);
        EXPECT_EQ(paramsSent(std::make_shared<Dv::SetMarloTestPattern>(Dv::MarloTestPatternSettings{id, 0, 0, 0, 0}))[0]["id"],
                  expected);
    }
    // The debug command always goes to "all".
    EXPECT_EQ(paramsSent(std::make_shared<Dv::SetPavonisRunSystemCommandDebug>(std::string()))[0]["id"], "all");
    // The default pattern still sends module, as an empty array.
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetFrelmatorTestPattern>())[0]["module"]), "[]");
}

TEST(WallController, ReadsStoreWhatTheirConverterMakesOfAnEmptyAnswer)
{
    // Two empty answers are tried, null and an empty array. Every read below must still report one
    // success and store what its converter makes of that answer.
    for (const Json::Value& result : {Json::Value(), Json::Value(Json::arrayValue)}) {
        SCOPED_TRACE(compact(result));
        auto list = std::make_shared<Dv::GetPavonisGetFrelmatorList>();
        EXPECT_EQ(answer(list, result).successes, 1);
        ASSERT_TRUE(list->isResultSet());
        // The list read stores an empty list instead of leaving the result unset.
        EXPECT_TRUE(list->getResult().empty());
        auto tiles = std::make_shared<Dv::GetPavonisGetTileData>();
        EXPECT_EQ(answer(tiles, result).successes, 1);
        EXPECT_TRUE(tiles->isResultSet());
        auto all = std::make_shared<Dv::GetGetAllList>();
        EXPECT_EQ(answer(all, result).successes, 1);
        ASSERT_TRUE(all->isResultSet());
        // The wall read gives a wall with no frelmators.
        EXPECT_TRUE(all->getResult().frelmators.empty());
        auto controller = std::make_shared<Dv::GetPavonisGetWallControllerData>();
        EXPECT_EQ(answer(controller, result).successes, 1);
        // The controller read leaves the serial empty when nothing was read.
        EXPECT_EQ(controller->getResult().serial, "");
    }
}

TEST(WallController, EveryDebugSystemCommandIsLoggedAsAWarning)
{
    // Capturing from Info level upward includes the Warn messages looked for below.
    LogCapture log(QsLogging::InfoLevel);
    // Each command is answered with a null result so that its handling runs to the end.
    answer(std::make_shared<Dv::SetPavonisRunSystemCommandDebug>(std::string("cat /proc/uptime")), Json::Value());
    answer(std::make_shared<Dv::SetPavonisRunSystemCommandDebug>(std::string("reboot -f")), Json::Value());
    // Only Warn-level lines that name the class are kept.
    const auto warnings = log.containing("SetPavonisRunSystemCommandDebug", QsLogging::WarnLevel);
    // Exactly two warnings are expected, one per command and in the order they ran, each carrying
    // its own command text.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].contains("cat /proc/uptime")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains("reboot -f"));
}
