// The tile-wall converters: wall topology, controller and Frelmator data,
// tiles, system status, per-module data, calibration analysis and info, and
// the factory notification records.

#include "ConversionHarness.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/dispatch/DravoUtilities.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ConversionTest;
namespace Dravo = Tavrenna::DravoDevice;
using Dravo::DravoUtilities;

namespace {

// "id/name(tile@x,y;...)" per Frelmator, in key order, after the wall's id and name.
std::string wallText(const std::string& resultJson)
{
    // Unlike the other converters here, this one is given the bare parsed array or value, with no
    // "result" wrapper around it, so each row's text is the whole response.
    const Dravo::PavonisWallDevice wall = DravoUtilities::convertResponseToPavonisWallDevice(parse(resultJson));
    std::string out = wall.id + "/" + wall.name + ":";
    // The map key is printed before the Frelmator's own id, so a row can show both of them, as in
    // "F1=F1/one(...)".
    for (const auto& [key, frel] : wall.frelmators) {
        out += " " + key + "=" + frel.id + "/" + frel.name + "(";
        for (std::size_t i = 0; i < frel.tiles.size(); ++i) {
            const auto& t = frel.tiles[i];
            // The first tile gets no leading ";". x and y go through std::to_string, so the -1
            // read for an absent coordinate prints as "-1": a tile F105 named t at 3,4 gives
            // "F105/t@3,4".
            out += (i ? ";" : "") + t.id + "/" + t.name + "@" + std::to_string(t.x) + "," + std::to_string(t.y);
        }
        out += ")";
    }
    return out;
}

TEST(WallDevice, ElementOrderAndMembers)
{
    struct Row {
        const char* json;
        const char* expected;
    };
    // Each expected text starts with the wall's id and name ("/:" when both are empty), followed
    // by one " key=id/name(tiles)" part per Frelmator. With F105, dropping the last two characters
    // "05" leaves F1, which is why that tile lands under F1. The "7" row shows that a
    // one-character tile id still joins the Frelmator "7".
    const Row rows[] = {
        {"[]", "/:"},
        {"null", "/:"},
        {R"({"type":"lwc","id":"W"})", "/:"},
        // A tile joins the Frelmator of its id without the last two characters,
        // only when that Frelmator came earlier.
        {R"([{"type":"frel","id":"F1","name":"one"},{"type":"tile","id":"F105","name":"t","x":3,"y":4}])",
         "/: F1=F1/one(F105/t@3,4)"},
        {R"([{"type":"tile","id":"F105"},{"type":"frel","id":"F1"}])", "/: F1=F1/()"},
        {R"([{"type":"frel","id":"7"},{"type":"tile","id":"7"}])", "/: 7=7/(7/@-1,-1)"},
        // The first entry of an id stays; tiles after either entry go to it.
        {R"([{"type":"frel","id":"F1","name":"first"},{"type":"tile","id":"F101"},)"
         R"({"type":"frel","id":"F1","name":"second"},{"type":"tile","id":"F102"}])",
         "/: F1=F1/first(F101/@-1,-1;F102/@-1,-1)"},
        // A later "lwc" overwrites both texts; an absent name reads empty.
        {R"([{"type":"lwc","id":"A","name":"wall"},{"type":"lwc","id":"B"}])", "B/:"},
        // Letter case counts; elements without "type" are skipped.
        {R"([{"type":"LWC","id":"A"},{"type":"Frel","id":"F1"},{"id":"F2"},7,null])", "/:"},
        // "x" null reads 0, absent -1.
        {R"([{"type":"frel","id":"F2"},{"type":"tile","id":"F2xx","x":null}])", "/: F2=F2/(F2xx/@0,-1)"},
    };
    // Each row's input JSON is streamed into the failure message, so a failing row names itself.
    for (const Row& row : rows) {
        EXPECT_EQ(wallText(row.json), row.expected) << row.json;
    }
    // An element whose "type" is present but is not text throws std::runtime_error. An element
    // with no "type" at all is skipped (see the row above).
    EXPECT_THROW(wallText(R"([{"type":5}])"), std::runtime_error);
}

TEST(ControllerAndFrelmatorData, FirstElementOnly)
{
    // The two elements carry different values, so the expected "1.2"/"S1" proves that only the
    // first element is read.
    const auto lwc = DravoUtilities::convertResponseToPavonisWallControllerData(
        parse(R"({"result":[{"version":"1.2","serial":"S1"},{"version":"9","serial":"S9"}]})"));
    EXPECT_EQ(lwc.version, "1.2");
    EXPECT_EQ(lwc.serial, "S1");
    // A member missing from the first element reads as empty text.
    const auto frel = DravoUtilities::convertResponseToPavonisFrelmatorData(parse(R"({"result":[{"serial":"F"}]})"));
    EXPECT_EQ(frel.version, "");
    EXPECT_EQ(frel.serial, "F");
    // When "result" is an object rather than an array, its "version" is not read and stays empty.
    const auto fromObject =
        DravoUtilities::convertResponseToPavonisFrelmatorData(parse(R"({"result":{"version":"1"}})"));
    EXPECT_EQ(fromObject.version, "");
    // A non-text "version" throws instead of reading as empty.
    EXPECT_THROW(DravoUtilities::convertResponseToPavonisWallControllerData(parse(R"({"result":[{"version":2}]})")),
                 std::runtime_error);
}

TEST(FrelmatorList, ElementsWithoutIdAddNothing)
{
    // The element that has only "name" adds nothing, and the other ids keep their order.
    EXPECT_EQ(DravoUtilities::convertResponseToPavonisFrelmatorList(
                  parse(R"({"result":[{"id":"F1"},{"name":"n"},{"id":"F2"}]})")),
              (std::vector<std::string>{"F1", "F2"}));
    // Both a null "result" and a missing "result" member give an empty list rather than an error.
    EXPECT_TRUE(DravoUtilities::convertResponseToPavonisFrelmatorList(parse(R"({"result":null})")).empty());
    EXPECT_TRUE(DravoUtilities::convertResponseToPavonisFrelmatorList(parse(R"({"res":[{"id":"F1"}]})")).empty());
}

TEST(TileData, DefaultsAndTheUnsignedRunTimes)
{
    // A single empty element still yields one record, filled with defaults.
    const auto empty = DravoUtilities::convertResponseToPavonisTileData(parse(R"({"result":[{}]})"));
    ASSERT_EQ(empty.size(), 1u);
    // The four texts are joined into one string, so a single assertion checks that all of them are
    // empty.
    EXPECT_EQ(empty[0].version + empty[0].serial + empty[0].mfgrM0 + empty[0].cM2, "");
    EXPECT_EQ(empty[0].port, -1);
    // The runtimes are unsigned, so their sum is 0 only when each of the three is 0.
    EXPECT_EQ(empty[0].runtimeM0 + empty[0].runtimeM1 + empty[0].runtimeM2, 0u);

    struct Row {
        const char* value;
        unsigned int expected;
    };
    // Only whole, non-negative numbers that fit 32 bits are read. 4294967295 is the largest that
    // reads; 4294967296 (2^32), a negative number, a fraction, text, true and null each read 0.
    const Row rows[] = {{"1234", 1234u}, {"4294967295", 4294967295u}, {"-5", 0u},    {"1.5", 0u},
                        {"\"12\"", 0u},  {"true", 0u},               {"null", 0u},  {"4294967296", 0u}};
    for (const Row& row : rows) {
        const auto tiles = DravoUtilities::convertResponseToPavonisTileData(
            parse(std::string(R"({"result":[{"runtimeM1":)") + row.value + R"(,"port":2,"mfgrM1":"m","cM0":"c"}]})"));
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].runtimeM1, row.expected) << row.value;
        EXPECT_EQ(tiles[0].port, 2);
        EXPECT_EQ(tiles[0].mfgrM1, "m");
        EXPECT_EQ(tiles[0].cM0, "c");
    }
}

TEST(FrelmatorPower, IdAndNestedPower)
{
    // The three elements cover: an id with a nested power, a nested result with no power, and an
    // id with no nested result.
    const auto ports = DravoUtilities::convertResponseToPavonisFrelmatorPower(
        parse(R"({"result":[{"id":"F1:2","result":{"power":true}},{"result":{}},{"id":"F3"}]})"));
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].id, "F1:2");
    EXPECT_TRUE(ports[0].power);
    // The port stays 0 even though the id "F1:2" contains a number after a colon, so the port is
    // not taken from the id.
    EXPECT_EQ(ports[0].port, 0);
    EXPECT_EQ(ports[1].id, "");
    // An empty nested result and a missing nested result both read power as false.
    EXPECT_FALSE(ports[1].power);
    EXPECT_FALSE(ports[2].power);
}

TEST(SystemStatus, StatusRangeAndOtherMembers)
{
    const auto five = DravoUtilities::convertResponseToSystemStatus(
        parse(R"({"moduleCalFileDownloadStatus":5,"moduleCalFileDownloadMessage":"done","moduleCount":12})"));
    EXPECT_EQ(five.moduleCalFileDownloadStatus, 5);
    EXPECT_EQ(five.moduleCalFileDownloadMessage, "done");
    EXPECT_EQ(five.moduleCount, 12);
    // The loop variable is a std::string copy, so it can be concatenated straight into the JSON
    // text and into the expected message.
    for (const std::string value : {"6", "-1"}) {
        try {
            DravoUtilities::convertResponseToSystemStatus(parse(R"({"moduleCalFileDownloadStatus":)" + value + "}"));
            // If the call returns instead of throwing, the test fails and names the value.
            FAIL() << "no exception for " << value;
        } catch (const Dravo::UnknownSystemStatusException& e) {
            // The message ends with the rejected value exactly as it was sent, for example "System
            // Status is not known: 6".
            EXPECT_EQ(std::string(e.what()), "System Status is not known: " + value);
        }
    }
    const auto messageOnly =
        DravoUtilities::convertResponseToSystemStatus(parse(R"({"moduleCalFileDownloadMessage":"m"})"));
    // The absent status and count read 0, while the message is still taken.
    EXPECT_EQ(messageOnly.moduleCalFileDownloadStatus, 0);
    EXPECT_EQ(messageOnly.moduleCount, 0);
    EXPECT_EQ(messageOnly.moduleCalFileDownloadMessage, "m");
}

// ---------------------------------------------------------------------------
// Per-module data

TEST(ModuleData, BinAssemblySerialRecordsWithAndWithoutResult)
{
    // One response feeds three converters. T1 has no nested "result"; T2 has one.
    const Json::Value response = parse(R"({"result":[{"id":"T1"},{"id":"T2","result":{"binM0":"a","binM2":"c",)"
                                       R"("assM1":"x","serialM2":"s"}}]})");
    const auto bins = DravoUtilities::convertResponseToPavonisBinNumbers(response);
    // The bin converter keeps T1 even without a nested result, giving it empty bins.
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0].id, "T1");
    EXPECT_EQ(bins[0].binM0 + bins[0].binM1 + bins[0].binM2, "");
    // The "|" separators show that the absent binM1 reads as empty between "a" and "c".
    EXPECT_EQ(bins[1].binM0 + "|" + bins[1].binM1 + "|" + bins[1].binM2, "a||c");
    const auto assemblies = DravoUtilities::convertResponseToPavonisModuleAssemblyNumber(response);
    // The assembly and serial converters drop T1, unlike the bin converter, so each yields a
    // single record.
    ASSERT_EQ(assemblies.size(), 1u);
    EXPECT_EQ(assemblies[0].id, "T2");
    EXPECT_EQ(assemblies[0].assM1, "x");
    const auto serials = DravoUtilities::convertResponseToPavonisModuleSerialNumber(response);
    ASSERT_EQ(serials.size(), 1u);
    EXPECT_EQ(serials[0].serialM2, "s");
    // An empty array, null, and an object in place of the array all give an empty list.
    for (const char* empty : {R"({"result":[]})", R"({"result":null})", R"({"result":{"a":{"id":"T"}}})"}) {
        EXPECT_TRUE(DravoUtilities::convertResponseToPavonisBinNumbers(parse(empty)).empty()) << empty;
    }
}

TEST(ModuleData, TypeAndPitchGiveMinusOneForAbsentModules)
{
    const auto types = DravoUtilities::convertResponseToPavonisModuleType(
        parse(R"({"result":[{"id":"T1","result":{"typeM1":4}},{"id":"T2"},{"result":{"typeM0":2.9}}]})"));
    ASSERT_EQ(types.size(), 3u);
    // A module whose type is not sent reads -1, not 0.
    EXPECT_EQ((std::vector<int>{types[0].typeM0, types[0].typeM1, types[0].typeM2}), (std::vector<int>{-1, 4, -1}));
    EXPECT_EQ((std::vector<int>{types[1].typeM0, types[1].typeM1, types[1].typeM2}), (std::vector<int>{-1, -1, -1}));
    // The 2.9 reads as 2: the fraction is cut off.
    EXPECT_EQ(types[2].typeM0, 2);
    // An element without "id" is still kept, with an empty id.
    EXPECT_EQ(types[2].id, "");
    // A type sent as text throws rather than reading -1.
    EXPECT_THROW(DravoUtilities::convertResponseToPavonisModuleType(parse(R"({"result":[{"result":{"typeM0":"2"}}]})")),
                 std::runtime_error);
    const auto pitches =
        DravoUtilities::convertResponseToPavonisModulePitch(parse(R"({"result":[{"id":"T","result":{"pitchM2":15}}]})"));
    ASSERT_EQ(pitches.size(), 1u);
    // Pitch follows the same rule: only pitchM2 was sent, so the other two read -1.
    EXPECT_EQ((std::vector<int>{pitches[0].pitchM0, pitches[0].pitchM1, pitches[0].pitchM2}),
              (std::vector<int>{-1, -1, 15}));
}

TEST(ModuleData, Temperatures)
{
    const auto temps = DravoUtilities::convertResponseToPavonisModuleTemperatures(
        parse(R"({"result":[{"id":"T","result":{"tempFpga":50,"tempM0":41,"tempM1":true,"tempM2":39.5}},{"id":"U"}]})"));
    ASSERT_EQ(temps.size(), 2u);
    // tempFpga is compared as a whole number, while the three module temperatures are floats.
    EXPECT_EQ(temps[0].tempFpga, 50);
    EXPECT_FLOAT_EQ(temps[0].tempM0, 41.0f);
    // The value true reads as 1.0.
    EXPECT_FLOAT_EQ(temps[0].tempM1, 1.0f);
    EXPECT_FLOAT_EQ(temps[0].tempM2, 39.5f);
    // Temperatures that are not sent stay 0.
    EXPECT_EQ(temps[1].tempFpga, 0);
    EXPECT_FLOAT_EQ(temps[1].tempM0, 0.0f);
}

TEST(ModuleData, ColourSensorFlatList)
{
    // Each colour entry becomes its own record, tagged with its element's id. The second element
    // has no id and the last two have no entries, so only T1's two entries come out.
    const auto colours = DravoUtilities::convertResponseToPavonisColorSensorData(
        parse(R"({"result":[{"id":"T1","result":{"color":[{"module":0,"x":1,"y":2,"z":3},{"module":1,"x":4}]}},)"
              R"({"result":{"color":[{"module":2}]}},{"id":"T3","result":{"color":[]}},{"id":"T4","result":{}}]})"));
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].id, "T1");
    EXPECT_EQ((std::vector<int>{colours[0].module, colours[0].x, colours[0].y, colours[0].z}),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(colours[1].id, "T1");
    EXPECT_EQ((std::vector<int>{colours[1].module, colours[1].x, colours[1].y, colours[1].z}),
              (std::vector<int>{1, 4, -1, -1}));
}

TEST(ModuleData, TileDrivesTransposeAndShortLists)
{
    struct Row {
        const char* result;
        std::vector<std::vector<int>> expected;
    };
    const Row rows[] = {
        {R"({"ledDrRed":[1,2,3],"ledDrGreen":[4,5,6],"ledDrBlue":[7,8,9]})", {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
        {R"({"ledDrRed":[1,2,3,10],"ledDrGreen":[4,5,6,11],"ledDrBlue":[7,8,9,12]})",
         {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}},
        // A shorter or missing colour list gives 0 for the drives it lacks.
        {R"({"ledDrRed":[1],"ledDrBlue":[7,8]})", {{1, 0, 7}, {0, 0, 8}, {0, 0, 0}}},
        {R"({"ledDrRed":null,"ledDrGreen":{"a":1}})", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Row& row : rows) {
        const auto drives = DravoUtilities::convertResponseToPavonisGetTileDrives(
            parse(std::string(R"({"result":[{"id":"T","result":)") + row.result + "}]}"));
        ASSERT_EQ(drives.size(), 1u) << row.result;
        EXPECT_EQ(drives[0].id, "T");
        EXPECT_EQ(drives[0].ledDrives, row.expected) << row.result;
    }
    // Elements without "id" or "result" are skipped.
    EXPECT_TRUE(DravoUtilities::convertResponseToPavonisGetTileDrives(
                    parse(R"({"result":[{"id":"T"},{"result":{"ledDrRed":[1,2,3]}}]})"))
                    .empty());
    // An entry given as text throws instead of reading 0.
    EXPECT_THROW(DravoUtilities::convertResponseToPavonisGetTileDrives(
                     parse(R"({"result":[{"id":"T","result":{"ledDrRed":["1"]}}]})")),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------
// Calibration analysis: numbers sent as text.

Dravo::PavonisModuleAnalysis analysis(const std::string& result)
{
    // Wraps the given text as the nested result of a single element that has no id.
    return DravoUtilities::convertResponseToPavonisModuleAnalysis(parse(R"({"result":[{"result":)" + result + "}]}"));
}

TEST(ModuleAnalysis, TextNumbersReadLikeStoiAndStof)
{
    // "7abc" reads 7: the leading digits are used and the rest is ignored.
    EXPECT_EQ(analysis(R"({"CS":["12","7abc","3"]})").CS, (std::vector<int>{12, 7, 3}));
    // Leading spaces and a plus sign are accepted. "-6x" reads -6, and "0x1F" reads 0 because the
    // whole-number read stops at the "x".
    EXPECT_EQ(analysis(R"({"CS":["  42","+5","-6x","0x1F"]})").CS, (std::vector<int>{42, 5, -6, 0}));
    // For floats, "1e2x" reads 100 and the hex text "0x10" reads 16, unlike the whole-number case
    // above.
    EXPECT_EQ(analysis(R"({"tarGam":["2.2","  1e2x","-0.5","+.25","0x10"]})").tarGam,
              (std::vector<float>{2.2f, 100.0f, -0.5f, 0.25f, 16.0f}));
    // ModTemp is one text value, not a list, and its trailing " C" is ignored.
    EXPECT_FLOAT_EQ(analysis(R"({"ModTemp":"38.75 C"})").ModTemp, 38.75f);

    struct Bad {
        const char* result;
        const char* error;
    };
    // Each of these texts holds no readable number at its start, so the read throws
    // std::invalid_argument. The list includes a null entry.
    const Bad invalid[] = {{R"({"CS":["abc"]})", "stoi"},   {R"({"CS":[""]})", "stoi"},
                           {R"({"CS":["+-1"]})", "stoi"},   {R"({"natTemps":["abc"]})", "stof"},
                           {R"({"ModTemp":"."})", "stof"},  {R"({"tarWhite":["--1"]})", "stof"},
                           {R"({"pixCoeffs":[null]})", "stoi"}};
    for (const Bad& bad : invalid) {
        EXPECT_THROW(analysis(bad.result), std::invalid_argument) << bad.result;
    }
    // 99999999999 is above the int range and 1e50 is above the float range, so both throw
    // std::out_of_range instead of std::invalid_argument.
    EXPECT_THROW(analysis(R"({"CS":["99999999999"]})"), std::out_of_range);
    EXPECT_THROW(analysis(R"({"tarGam":["1e50"]})"), std::out_of_range);
    // A number that is not text is a type error of the read.
    try {
        // A list entry that is a JSON number rather than text must fail with a std::runtime_error
        // carrying the message below. It must not fail as a text-to-number error, and it must not
        // succeed.
        analysis(R"({"CS":[12]})");
        FAIL() << "no error";
    } catch (const std::invalid_argument&) {
        FAIL() << "reported as a text error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type is not convertible to string");
    }
}

// Switches the process to a locale with a decimal comma: an installed one,
// or one built into a temporary folder with localedef when the machine has
// the definitions. Empty when neither works.
std::string useDecimalCommaLocale(const QTemporaryDir& folder)
{
    // Installed locales are tried first, so nothing is built when one of them already works.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            return name;
        }
    }
    // Building a locale needs a usable temporary folder and the de_DE source definition on disk;
    // without either, the helper returns an empty name.
    if (!folder.isValid() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE"))) {
        return {};
    }
    const QString target = folder.path() + QStringLiteral("/de_DE.UTF-8");
    const int exitCode = QProcess::execute(QStringLiteral("localedef"),
                                           {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                            QStringLiteral("UTF-8"), target});
    // A nonzero exit from localedef is still accepted when the numeric part of the locale was
    // written into the target folder.
    if (exitCode != 0 && !QFile::exists(target + QStringLiteral("/LC_NUMERIC"))) {
        return {};
    }
    // LOCPATH makes the C library look for the built locale in the temporary folder. It is removed
    // right after the switch, and the locale that was already set stays in force.
    qputenv("LOCPATH", folder.path().toLocal8Bit());
    const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    qunsetenv("LOCPATH");
    // The returned name is only shown in failure messages; " (built)" marks a locale made by
    // localedef.
    return switched ? "de_DE.UTF-8 (built)" : std::string();
}

TEST(ModuleAnalysis, DecimalPointDoesNotDependOnTheProcessLocale)
{
    // The current locale name is copied into a std::string because a later std::setlocale call may
    // overwrite the text the returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    QTemporaryDir folder;
    const std::string chosen = useDecimalCommaLocale(folder);
    if (chosen.empty()) {
        // The locale is restored before skipping, so later tests run with the process's own
        // locale.
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    // The C library's own reading now stops at the point.
    const float libraryReading = std::strtof("3.5", nullptr);
    // The conversion runs while the comma locale is still active, which is the condition under
    // test.
    const Dravo::PavonisModuleAnalysis result = analysis(R"({"ModTemp":"3.5","tempSlopes":["3.5","-1.25e1"]})");
    // The locale is restored before any expectation, so a failing check cannot leave the process
    // in the comma locale.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_FLOAT_EQ(libraryReading, 3.0f) << chosen;
    EXPECT_FLOAT_EQ(result.ModTemp, 3.5f) << chosen;
    // -1.25e1 is -12.5; the exponent form is read correctly under the comma locale too.
    EXPECT_EQ(result.tempSlopes, (std::vector<float>{3.5f, -12.5f}));
}

TEST(ModuleAnalysis, MembersAcrossElements)
{
    // The analysis is gathered across every element. Lists are concatenated, a later text value
    // replaces an earlier one, and an element that has only "id" adds nothing.
    const auto result = DravoUtilities::convertResponseToPavonisModuleAnalysis(
        parse(R"({"result":[{"result":{"pixCoeffs":["1","2"],"NGOEnable":true,"NGOMode":"a","modSt":"x"}},)"
              R"({"id":"none"},{"result":{"pixCoeffs":["3","4"],"NGOMode":"b","TGOEnable":1,)"
              R"("avgNatGamXYZ":{"b":"2","a":"1"}}}]})"));
    EXPECT_EQ(result.pixCoeffs, (std::vector<int>{1, 2, 3, 4}));
    // NGOEnable stays true from the first element even though the second element does not send it.
    EXPECT_TRUE(result.NGOEnable);
    EXPECT_EQ(result.NGOMode, "b");
    // A TGOEnable of 1 reads as true.
    EXPECT_TRUE(result.TGOEnable);
    EXPECT_EQ(result.modSt, "x");
    // An object's member values in ascending key order.
    EXPECT_EQ(result.avgNatGamXYZ, (std::vector<float>{1.0f, 2.0f}));
    // An empty nested result leaves the defaults: false flags, a 0 temperature and empty lists.
    const auto empty = analysis("{}");
    EXPECT_FALSE(empty.NGOEnable);
    EXPECT_FLOAT_EQ(empty.ModTemp, 0.0f);
    EXPECT_TRUE(empty.CS.empty());
}

TEST(CalibrationInfo, FirstElementListsAndDefaults)
{
    // Only the first element is read, so the pixelPitch of 3 in the second element is ignored.
    const auto info = DravoUtilities::convertResponseToPavonisModuleCalibrationInfo(
        parse(R"({"result":[{"result":{"fileType":"cal","fileVersion":"2","torvikVersion":"t",)"
              R"("softwareBuildVersion":"b","dateAndTime":"d","modSerial":"m","calStationId":[1,2],)"
              R"("redDriveLevels":{"a":1},"greenDriveLevels":{"b":5,"a":4},"blueDriveLevels":[7],)"
              R"("whiteDriveLevels":null,"serial":[9,8],"temps":[30]}},{"result":{"pixelPitch":3}}]})"));
    // The six texts are joined into one string: "cal" + "2" + "t" + "b" + "d" + "m" gives
    // "cal2tbdm".
    EXPECT_EQ(info.fileType + info.fileVersion + info.torvikVersion + info.softwareBuildVersion + info.dateAndTime +
                  info.modSerial,
              "cal2tbdm");
    EXPECT_EQ(info.calStationId, (std::vector<int>{1, 2}));
    // A red drive level object with a single member reads as empty. The green object {"b":5,"a":4}
    // reads as {4,5}, in ascending key order.
    EXPECT_TRUE(info.redDriveLevels.empty());
    EXPECT_EQ(info.greenDriveLevels, (std::vector<int>{4, 5}));
    EXPECT_EQ(info.blueDriveLevels, (std::vector<int>{7}));
    // A null list reads as empty.
    EXPECT_TRUE(info.whiteDriveLevels.empty());
    EXPECT_EQ(info.serial, (std::vector<int>{9, 8}));
    EXPECT_EQ(info.temps, (std::vector<int>{30}));
    EXPECT_EQ(info.pixelPitch, 0);
    // An array of red drive levels is read in its own order.
    EXPECT_EQ(DravoUtilities::convertResponseToPavonisModuleCalibrationInfo(
                  parse(R"({"result":[{"result":{"pixelPitch":6,"redDriveLevels":[1,2]}}]})"))
                  .redDriveLevels,
              (std::vector<int>{1, 2}));
}

// ---------------------------------------------------------------------------
// Factory notification records

TEST(FactoryRecords, VerificationAndDisplay)
{
    const auto v = DravoUtilities::convertResponseToFactoryVerification(
        parse(R"({"assembly":["a1","a2"],"valid":[1,true],"serial":null})"));
    EXPECT_EQ(v.assembly, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_TRUE(v.serial.empty());
    EXPECT_EQ(v.valid, (std::vector<int>{1, 1}));
    // An assembly entry that is not text throws instead of being skipped.
    EXPECT_THROW(DravoUtilities::convertResponseToFactoryVerification(parse(R"({"assembly":[5]})")),
                 std::runtime_error);
    // Null entries read as empty text or 0; a list member that is no array adds nothing.
    const auto nulls =
        DravoUtilities::convertResponseToFactoryVerification(parse(R"({"serial":[null],"valid":[null],"assembly":"a"})"));
    EXPECT_EQ(nulls.serial, (std::vector<std::string>{""}));
    EXPECT_EQ(nulls.valid, (std::vector<int>{0}));
    EXPECT_TRUE(nulls.assembly.empty());

    const auto d = DravoUtilities::convertResponseToGenericInfoDisplaying(
        parse(R"({"text0":["x","y"],"text2":null,"nopn":3,"font":null,"vC":1,"hC":0,"searchString":"s"})"));
    EXPECT_EQ(d.text0, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(d.text2.empty());
    EXPECT_EQ(d.nopn, 3);
    EXPECT_EQ(d.font, 0);
    EXPECT_TRUE(d.vC);
    EXPECT_FALSE(d.hC);
    EXPECT_EQ(d.searchString, "s");
    // A "searchString" that is not text throws.
    EXPECT_THROW(DravoUtilities::convertResponseToGenericInfoDisplaying(parse(R"({"searchString":4})")),
                 std::runtime_error);
}

TEST(FactoryRecords, HighlightAndIdentifyWithTheUnsignedPort)
{
    const auto h = DravoUtilities::convertResponseToModuleHighlight(
        parse(R"({"module":[2,5],"port":3,"pattern":2,"colorCode":"FF0000"})"));
    EXPECT_EQ(h.module, (std::vector<int>{2, 5}));
    EXPECT_EQ(h.port, (std::vector<int>{3}));
    EXPECT_EQ(h.pattern, 2);
    EXPECT_EQ(h.colorCode, "FF0000");
    EXPECT_EQ(h.id, "");

    struct Port {
        const char* value;
        bool fails;
        int expected;
    };
    // -100 marks the row whose port list must be empty: a null port adds nothing. 7.9 reads as 7
    // and true as 1, while -1, an array, text and 4294967296 (2^32) must throw.
    const Port ports[] = {{"0", false, 0},     {"7.9", false, 7}, {"true", false, 1}, {"null", false, -100},
                          {"-1", true, 0},     {"[3]", true, 0},  {"\"3\"", true, 0},  {"4294967296", true, 0}};
    for (const Port& port : ports) {
        const Json::Value value = parse(std::string(R"({"port":)") + port.value + "}");
        if (port.fails) {
            EXPECT_THROW(DravoUtilities::convertResponseToTileIdentify(value), std::runtime_error) << port.value;
        } else if (port.expected == -100) {
            EXPECT_TRUE(DravoUtilities::convertResponseToTileIdentify(value).port.empty());
        } else {
            EXPECT_EQ(DravoUtilities::convertResponseToTileIdentify(value).port, (std::vector<int>{port.expected}));
        }
    }

    // Absent "module" and "port" give empty lists; the colour code is still read.
    const auto t = DravoUtilities::convertResponseToTileIdentify(parse(R"({"colorCode":"00FF00"})"));
    EXPECT_TRUE(t.module.empty());
    EXPECT_TRUE(t.port.empty());
    EXPECT_EQ(t.id, "");
    EXPECT_EQ(t.colorCode, "00FF00");
}

} // namespace
