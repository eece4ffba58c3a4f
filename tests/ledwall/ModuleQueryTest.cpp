// The module factory queries: one row per class, then the answers every
// class stores (also an empty one, also without callbacks), the target gamut
// read, and the download states that leave the handler.

#include "LedWallRows.h"

#include "dravo/connection/DravoDeviceExceptions.h"

#include <gtest/gtest.h>

using namespace LedWallTest;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// Wraps parse so the row table below reads shorter. It takes JSON text and gives the parsed value.
Json::Value parsed(const char* text)
{
    return parse(text);
}

using Query = Dv::PavonisModuleQuery;

// Builds one row per query class. A row holds the label, the command maker, the expected method,
// the params the handler must send, the answer's "result", and a check of what the command stores
// from that answer.
std::vector<Row> moduleQueryRows()
{
    // These are the params that classes built without a unit send: one item for "all:all" with an
    // empty module list.
    const Json::Value allUnits = parsed(R"([{"id":"all:all","module":[]}])");
    // Only the id and the module list of this query go out; the params of the type and serial rows
    // below show just "F1:0" and [0,2].
    const Query unitModules{"F1:0", {0, 2}, {1.5, 2.5}, true};
    // The first reading has an empty id, and it goes out as "id":"" rather than "all:all". Its
    // fields trace to module [3], sensitivity 2 and colorSelect 1 in the expected params.
    const std::vector<Dv::PavonisColorSensorData> sensors = {{"", 3, 2, 1, 0, 0, 0}, {"F2:1", 0, 4, 0, 0, 0, 0}};
    // As with the sensors, an empty tile id goes out unchanged as "", and each tile becomes one
    // item.
    const std::vector<Dv::PavonisTileDriveValues> tiles = {{"", {}}, {"F1:0", {}}};
    return {
        getRow<Dv::GetWithParameterPavonisGetModuleType>(
            "module type", maker<Dv::GetWithParameterPavonisGetModuleType>(unitModules), "pavonisFactory:getModuleType",
            parsed(R"([{"id":"F1:0","module":[0,2]}])"), parsed(R"([{"id":"F1:0","result":{"typeM0":1,"typeM2":3}}])"),
            [](const std::vector<Dv::PavonisModuleType>& types) {
                ASSERT_EQ(types.size(), 1u);
                EXPECT_EQ(types[0].id, "F1:0");
                EXPECT_EQ(types[0].typeM0, 1);
                // The answer carries no typeM1, and the stored value for the absent module is -1.
                EXPECT_EQ(types[0].typeM1, -1);
                EXPECT_EQ(types[0].typeM2, 3);
            }),
        getRow<Dv::GetWithParameterPavonisGetModulePitch>(
            "module pitch", maker<Dv::GetWithParameterPavonisGetModulePitch>(Query{}), "pavonisFactory:getModulePitch",
            allUnits, parsed(R"([{"id":"F1:0","result":{"pitchM0":25,"pitchM1":25,"pitchM2":25}}])"),
            [](const std::vector<Dv::PavonisModulePitch>& pitches) {
                ASSERT_EQ(pitches.size(), 1u);
                // Only pitchM1 is checked; the unit's three pitches are all 25.
                EXPECT_EQ(pitches[0].pitchM1, 25);
            }),
        getRow<Dv::GetWithParameterPavonisGetModuleSerial>(
            "module serial", maker<Dv::GetWithParameterPavonisGetModuleSerial>(unitModules),
            "pavonisFactory:getModuleSerial", parsed(R"([{"id":"F1:0","module":[0,2]}])"),
            parsed(R"([{"id":"F1:0","result":{"serialM0":"S0","serialM2":"S2"}}])"),
            [](const std::vector<Dv::PavonisModuleSerialNumber>& serials) {
                ASSERT_EQ(serials.size(), 1u);
                EXPECT_EQ(serials[0].serialM2, "S2");
            }),
        getRow<Dv::GetWithParameterPavonisGetModuleAssembly>(
            "module assembly", maker<Dv::GetWithParameterPavonisGetModuleAssembly>(Query{}),
            "pavonisFactory:getModuleAssembly", allUnits, parsed(R"([{"id":"F1:0","result":{"assM1":"A1"}}])"),
            [](const std::vector<Dv::PavonisModuleAssemblyNumber>& numbers) {
                ASSERT_EQ(numbers.size(), 1u);
                EXPECT_EQ(numbers[0].assM1, "A1");
            }),
        getRow<Dv::GetWithParameterPavonisGetModuleCalibrationInfo>(
            "calibration info", maker<Dv::GetWithParameterPavonisGetModuleCalibrationInfo>(Query{}),
            "pavonisFactory:getModuleColorDataInfo", allUnits,
            parsed(R"([{"id":"F1:0","result":{"fileType":"cal","pixelPitch":25,"temps":[30,31]}}])"),
            [](const Dv::PavonisModuleCalibrationInfo& info) {
                // This class stores a single struct rather than a list of units.
                EXPECT_EQ(info.fileType, "cal");
                EXPECT_EQ(info.pixelPitch, 25);
                EXPECT_EQ(info.temps, (std::vector<int>{30, 31}));
            }),
        getRow<Dv::GetWithParameterPavonisGetTargetGamut>(
            "target gamut", maker<Dv::GetWithParameterPavonisGetTargetGamut>(Query{}), "pavonisFactory:getTargetGamut",
            allUnits, parsed(R"([{"id":"F1:0","result":{"targetGamut":[0.64,0.33]}}])"),
            [](const std::vector<float>& gamut) { EXPECT_EQ(gamut, (std::vector<float>{0.64f, 0.33f})); }),
        getRow<Dv::GetWithParameterPavonisGetModuleAnalysis>(
            "module analysis", maker<Dv::GetWithParameterPavonisGetModuleAnalysis>(1),
            "pavonisFactory:getModuleCalibrationAnalysis", parsed(R"([{"id":"all:all","module":[1],"part":1}])"),
            parsed(R"([{"id":"F1:0","result":{"CS":["1","2"],"NGOMode":"auto","ModTemp":"31.5"}}])"),
            [](const Dv::PavonisModuleAnalysis& analysis) {
                // The wall sends CS and ModTemp as strings; the stored result holds them as ints
                // and as a float.
                EXPECT_EQ(analysis.CS, (std::vector<int>{1, 2}));
                EXPECT_EQ(analysis.NGOMode, "auto");
                EXPECT_FLOAT_EQ(analysis.ModTemp, 31.5f);
            }),
        getRow<Dv::GetWithParameterPavonisGetColorSensorValues>(
            "colour sensors", maker<Dv::GetWithParameterPavonisGetColorSensorValues>(sensors),
            "pavonisFactory:getModuleColor",
            parsed(R"([{"id":"","sensitivity":2,"colorSelect":1,"module":[3]},
                       {"id":"F2:1","sensitivity":4,"colorSelect":0,"module":[0]}])"),
            parsed(R"([{"id":"F2:1","result":{"color":[{"module":0,"x":10,"y":20,"z":30}]}}])"),
            [](const std::vector<Dv::PavonisColorSensorData>& readings) {
                // Only the unit that answered is stored, so the empty-id reading that was sent
                // does not appear.
                ASSERT_EQ(readings.size(), 1u);
                EXPECT_EQ(readings[0].id, "F2:1");
                EXPECT_EQ(readings[0].z, 30);
            }),
        getRow<Dv::GetWithParameterPavonisGetTileDrives>(
            "tile drives", maker<Dv::GetWithParameterPavonisGetTileDrives>(tiles), "pavonisFactory:getTileLedDrive",
            parsed(R"([{"id":""},{"id":"F1:0"}])"),
            parsed(R"([{"id":"F1:0","result":{"ledDrRed":[1,2,3],"ledDrGreen":[4,5,6],"ledDrBlue":[7,8,9]}}])"),
            [](const std::vector<Dv::PavonisTileDriveValues>& drives) {
                ASSERT_EQ(drives.size(), 1u);
                EXPECT_EQ(drives[0].id, "F1:0");
            }),
        getRow<Dv::GetPavonisGetBinNumbers>("bin numbers", maker<Dv::GetPavonisGetBinNumbers>(),
                                            "pavonisFactory:getModuleBin", allUnits,
                                            parsed(R"([{"id":"F1:0","result":{"binM0":"B0"}}])"),
                                            [](const std::vector<Dv::PavonisBinNumber>& bins) {
                                                ASSERT_EQ(bins.size(), 1u);
                                                EXPECT_EQ(bins[0].binM0, "B0");
                                            }),
        getRow<Dv::GetPavonisGetTemperatureSensorValues>(
            "temperatures", maker<Dv::GetPavonisGetTemperatureSensorValues>(), "pavonisFactory:getTileTemperature",
            allUnits, parsed(R"([{"id":"F1:0","result":{"tempFpga":55,"tempM1":31.5}}])"),
            [](const std::vector<Dv::PavonisTemperatureSensorData>& temperatures) {
                ASSERT_EQ(temperatures.size(), 1u);
                EXPECT_EQ(temperatures[0].tempFpga, 55);
                EXPECT_FLOAT_EQ(temperatures[0].tempM1, 31.5f);
            }),
        getRow<Dv::GetSystemStatus>(
            "system status", maker<Dv::GetSystemStatus>(), "pavonisFactory:getSystemStatus", Json::Value(Json::arrayValue),
            parsed(R"({"moduleCalFileDownloadStatus":2,"moduleCalFileDownloadMessage":"copying","moduleCount":9})"),
            [](const Dv::SystemInjestStatus& status) {
                // The params here are an empty array, and the answer's result is an object rather
                // than a per-unit list. A status of 2 is stored as is.
                EXPECT_EQ(status.moduleCalFileDownloadStatus, 2);
                EXPECT_EQ(status.moduleCalFileDownloadMessage, "copying");
                EXPECT_EQ(status.moduleCount, 9);
            }),
        getRow<Dv::GetPavonisGetUploadPath>(
            "upload path", maker<Dv::GetPavonisGetUploadPath>(), "pavonisFactory:getUploadPath",
            Json::Value(Json::objectValue), Json::Value("/upload/modules"),
            [](const std::string& path) { EXPECT_EQ(path, "/upload/modules"); }),
    };
}

} // namespace

// checkRows runs each row: it checks the method and params sent and the stored result, and for Get
// rows the result flag on answers without a result.
TEST(ModuleQueries, EachClassSendsItsRequestAndStoresItsAnswer)
{
    checkRows(moduleQueryRows());
}

// "result": null is an answer too: every class stores what it reads from it
// and calls the success function; and every class stores its answer without
// callbacks.
TEST(ModuleQueries, EveryAnswerWithResultIsStored)
{
    // Each row runs twice, each time on its own rig. The first run answers with a null "result",
    // and the second answers with the row's result and gives no callbacks.
    for (const Row& row : moduleQueryRows()) {
        SCOPED_TRACE(row.label);
        {
            Rig rig;
            // A null result still counts as success: exactly one success call, and the command
            // must report a stored result through row.present, which getRow set.
            rig.communicator->answerWith(Answer::result(Json::Value()));
            Outcome outcome;
            auto command = row.make();
            run(rig, row.key, command, outcome.both());
            EXPECT_EQ(outcome.successes, 1);
            EXPECT_TRUE(row.present(command));
        }
        {
            Rig rig;
            rig.communicator->answerWith(Answer::result(row.result));
            auto command = row.make();
            // Default CmdResultCallbacks means no success or failure function is given. The
            // handler must still send one request and store the answer.
            run(rig, row.key, command, CmdResultCallbacks());
            EXPECT_EQ(rig.communicator->count(), 1u);
            row.checkStored(command);
        }
    }
}

// The stored gamut comes from the first unit only. A missing or non-list targetGamut, an empty
// answer list, or a null answer stores an empty list and still succeeds.
TEST(ModuleQueries, TargetGamutIsTheFirstUnitsListAsFloats)
{
    // Traced cases: unit "b"'s [9] is ignored; true is read as 1.0; an object in place of the
    // list, or no result at all, gives {}.
    const std::pair<const char*, std::vector<float>> cases[] = {
        {R"([{"id":"a","result":{"targetGamut":[0.64,0.33,0.3]}},{"id":"b","result":{"targetGamut":[9]}}])",
         {0.64f, 0.33f, 0.3f}},
        {R"([{"id":"a","result":{"targetGamut":[1,true]}}])", {1.0f, 1.0f}},
        {R"([{"id":"a","result":{}}])", {}},
        {R"([{"id":"a"}])", {}},
        {R"([{"id":"a","result":{"targetGamut":{"r":1}}}])", {}},
        {R"([])", {}},
        {R"(null)", {}},
    };
    for (const auto& [result, gamut] : cases) {
        SCOPED_TRACE(result);
        // A fresh command for each case, so no result is left over from the case before.
        auto command = std::make_shared<Dv::GetWithParameterPavonisGetTargetGamut>();
        EXPECT_EQ(answer(command, parse(result)).successes, 1);
        ASSERT_TRUE(command->isResultSet());
        EXPECT_EQ(command->getResult(), gamut);
    }
    // A text is no number: the read error leaves the handler, nothing stored.
    Rig rig;
    // The string "x" cannot be read as a number. run throws runtime_error out of the handler
    // instead of reporting a failure.
    rig.communicator->answerWith(Answer::result(parse(R"([{"id":"a","result":{"targetGamut":["x"]}}])")));
    auto command = std::make_shared<Dv::GetWithParameterPavonisGetTargetGamut>();
    Outcome outcome;
    EXPECT_THROW(run(rig, key<Dv::GetWithParameterPavonisGetTargetGamut>(), command, outcome.both()),
                 std::runtime_error);
    // After the throw nothing is stored and neither callback has run.
    EXPECT_FALSE(command->isResultSet());
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(ModuleQueries, AnUnknownDownloadStatusLeavesTheHandler)
{
    // 6 and -1 are not download states the class knows, and each one throws
    // UnknownSystemStatusException out of run with no callback and no stored result.
    for (int status : {6, -1}) {
        SCOPED_TRACE(status);
        Rig rig;
        rig.communicator->answerWith(Answer::result(object({{"moduleCalFileDownloadStatus", status}})));
        auto command = std::make_shared<Dv::GetSystemStatus>();
        Outcome outcome;
        EXPECT_THROW(run(rig, key<Dv::GetSystemStatus>(), command, outcome.both()), Dv::UnknownSystemStatusException);
        EXPECT_FALSE(command->isResultSet());
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
    auto last = std::make_shared<Dv::GetSystemStatus>();
    // The state 5 is accepted and stored, beside the 2 used in the rows above.
    EXPECT_EQ(answer(last, object({{"moduleCalFileDownloadStatus", 5}})).successes, 1);
    EXPECT_EQ(last->getResult().moduleCalFileDownloadStatus, 5);
}

TEST(ModuleQueries, ListParametersSendOneItemEachAndNoneWhenEmpty)
{
    // A default-built list class sends an empty params array: no item at all, not an "all:all"
    // item.
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::GetWithParameterPavonisGetColorSensorValues>())), "[]");
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::GetWithParameterPavonisGetTileDrives>())), "[]");
}
