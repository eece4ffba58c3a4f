// The result converters: status, property, list, video, channel, extender
// and geometry conversions.

#include "ConversionHarness.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/dispatch/DravoUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using ConversionTest::parse;
using namespace Tavrenna::DravoDevice;

namespace {

// Runs a conversion and gives the text of the exception it throws, or "".
template <typename F>
std::string thrown(F&& f)
{
    // Any std::exception is turned into its what() text, and a call that returns normally gives
    // "". An expected "" therefore means "did not throw", and an exception with an empty text
    // would look the same. Exceptions not derived from std::exception pass through and fail the
    // test.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// ---------------------------------------------------------------------------
// Status items and groups

TEST(StatusConversion, ItemReadsPresentMembersAndKeepsDefaultsOtherwise)
{
    // The real 2.7 for status comes out as 2, so a real number is accepted and cut toward zero,
    // not rounded.
    const StatusItem full = DravoUtilities::convertResponseToStatusItem(
        parse(R"({"idx":3,"desc":"Fan 1","value":"2400 rpm","status":2.7,"group":"COOL"})"));
    EXPECT_EQ(full.idx, 3);
    EXPECT_EQ(full.desc, "Fan 1");
    EXPECT_EQ(full.value, "2400 rpm");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.group, "COOL");

    // With every member absent, the converter keeps the struct's defaults: 0 for the numbers and
    // "" for the strings.
    const StatusItem empty = DravoUtilities::convertResponseToStatusItem(parse("{}"));
    EXPECT_EQ(empty.idx, 0);
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.desc, "");
    EXPECT_EQ(empty.group, "");

    // A member that is present but null reads like an absent one here: idx gives 0 and desc gives
    // "".
    const StatusItem nulls = DravoUtilities::convertResponseToStatusItem(parse(R"({"idx":null,"desc":null})"));
    EXPECT_EQ(nulls.idx, 0);
    EXPECT_EQ(nulls.desc, "");
}

TEST(StatusConversion, MistypedMembersFailWithTheReadText)
{
    struct Row {
        const char* json;
        const char* text;
    };
    // Each row sets exactly one badly typed member, and the expected text is the message the JSON
    // read throws. 4294967296 is 2^32, one above the largest unsigned 32-bit value, so it is out
    // of int range. 1e12 is a real far beyond int. Numbers, arrays and objects given for the
    // string members are all rejected.
    const Row rows[] = {
        {R"({"idx":"3"})", "Type is not convertible to int"},
        {R"({"status":[1]})", "Type is not convertible to int"},
        {R"({"idx":4294967296})", "unsigned integer out of signed int range"},
        {R"({"status":1e12})", "Real out of signed integer range"},
        {R"({"desc":5})", "Type is not convertible to string"},
        {R"({"value":{"a":1}})", "Type is not convertible to string"},
        {R"({"group":1.5})", "Type is not convertible to string"},
    };
    for (const Row& row : rows) {
        // The row's JSON is streamed after a failed check, so the report names the row that broke.
        EXPECT_EQ(thrown([&] { DravoUtilities::convertResponseToStatusItem(parse(row.json)); }), row.text)
            << row.json;
    }
}

TEST(StatusConversion, GroupReadsItsFourMembersAndLeavesItemsEmpty)
{
    // The converter ignores the items array even when it is present. Only group, name, icon and
    // status are filled.
    const StatusGroup group = DravoUtilities::convertResponseToStatusGroup(
        parse(R"({"group":"SYST","name":"System","icon":"sys.png","status":1,"items":[{"idx":1}]})"));
    EXPECT_EQ(group.group, "SYST");
    EXPECT_EQ(group.name, "System");
    EXPECT_EQ(group.icon, "sys.png");
    EXPECT_EQ(group.status, 1);
    EXPECT_TRUE(group.items.empty());

    // Only name is given, so status stays 0 and group stays "".
    const StatusGroup bare = DravoUtilities::convertResponseToStatusGroup(parse(R"({"name":"Light"})"));
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.group, "");
    // Not an object: no members.
    EXPECT_EQ(DravoUtilities::convertResponseToStatusGroup(parse("[1,2]")).name, "");
}

TEST(StatusConversion, AlarmGroupNames)
{
    struct Row {
        std::string code;
        const char* name;
    };
    // Matching is exact and case-sensitive on the four-letter codes. Lower case, longer, shorter
    // and empty codes all give "". The five-byte "SYST\0" row checks that the embedded null byte
    // counts, so the code is not cut at the first null.
    const Row rows[] = {
        {"SYST", "System"},   {"LGHT", "Light"},         {"COOL", "Cooling"}, {"TEMP", "Temperatures"},
        {"CONF", "Configuration"}, {"SERI", "Serials"}, {"syst", ""},        {"SYSTEM", ""},
        {"SYS", ""},          {"", ""},                  {std::string("SYST\0", 5), ""},
    };
    for (const Row& row : rows) {
        // An unknown code must come back as an empty QString, which fromLatin1("") gives.
        EXPECT_EQ(DravoUtilities::alarmStatusToString(row.code), QString::fromLatin1(row.name)) << row.code;
    }
}

// ---------------------------------------------------------------------------
// Properties, index lists, slots, health tests, modules, profiles, icons,
// macros and licences

TEST(ListConversion, PropertiesItems)
{
    // A missing list, a null list or a list written as an object each give no items.
    EXPECT_TRUE(DravoUtilities::convertPropertiesResponseToPropertiesItems(parse(R"({"value":1})")).empty());
    EXPECT_TRUE(DravoUtilities::convertPropertiesResponseToPropertiesItems(parse(R"({"list":null})")).empty());
    EXPECT_TRUE(DravoUtilities::convertPropertiesResponseToPropertiesItems(parse(R"({"list":{"a":{}}})")).empty());

    // The first entry has only text, so idx defaults to 0 and icon and hint to "". The second
    // entry fills every member.
    const auto items = DravoUtilities::convertPropertiesResponseToPropertiesItems(
        parse(R"({"list":[{"text":"Only text"},{"idx":4,"text":"Red","icon":"r","hint":"h"}]})"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].idx, 0);
    EXPECT_EQ(items[0].text, "Only text");
    EXPECT_EQ(items[0].icon, "");
    EXPECT_EQ(items[0].hint, "");
    EXPECT_EQ(items[1].idx, 4);
    EXPECT_EQ(items[1].icon, "r");
    EXPECT_EQ(items[1].hint, "h");
}

TEST(ListConversion, IndexList)
{
    EXPECT_TRUE(DravoUtilities::convertListResponseToList(parse(R"({"value":1})")).empty());
    // Each entry is read on its own. A null text gives "", an absent idx gives 0, and an absent
    // text gives "".
    const auto list = DravoUtilities::convertListResponseToList(
        parse(R"({"list":[{"idx":3,"text":null},{"text":"HDMI"},{"idx":5}]})"));
    const std::vector<std::pair<int, std::string>> expected = {{3, ""}, {0, "HDMI"}, {5, ""}};
    EXPECT_EQ(list, expected);
    // A string idx throws instead of being skipped, so one bad entry fails the whole list.
    EXPECT_EQ(thrown([] { DravoUtilities::convertListResponseToList(parse(R"({"list":[{"idx":"x"}]})")); }),
              "Type is not convertible to int");
}

TEST(ListConversion, CustomSlotsAbsentVersusPresentNull)
{
    // Absent and null are told apart here. Entry 0 has nothing, so it keeps idx -1 and empty true.
    // Entry 1 has explicit nulls, which read as idx 0 and empty false. Entry 2 gives real values.
    const auto customSlots = DravoUtilities::convertResponseToCustomSlots(
        parse(R"([{}, {"idx":null,"name":null,"empty":null}, {"idx":2,"name":"Grid","empty":false}])"));
    ASSERT_EQ(customSlots.size(), 3u);
    EXPECT_EQ(customSlots[0].idx, -1);
    EXPECT_EQ(customSlots[0].name, "");
    EXPECT_TRUE(customSlots[0].empty);
    EXPECT_EQ(customSlots[1].idx, 0);
    EXPECT_EQ(customSlots[1].name, "");
    EXPECT_FALSE(customSlots[1].empty);
    EXPECT_EQ(customSlots[2].idx, 2);
    EXPECT_EQ(customSlots[2].name, "Grid");
    EXPECT_FALSE(customSlots[2].empty);

    // Only an array yields slots. null and a lone object both give an empty result.
    EXPECT_TRUE(DravoUtilities::convertResponseToCustomSlots(parse("null")).empty());
    EXPECT_TRUE(DravoUtilities::convertResponseToCustomSlots(parse(R"({"idx":1})")).empty());
}

TEST(ListConversion, HealthTests)
{
    // Only arrays with at least four elements are kept, as (element 2, element 3). So
    // [0,1,7,"Fans"] gives (7,"Fans") and the five-element [9,9,8,"Lamp",true] gives (8,"Lamp").
    // The three-element array and the string "x" are dropped.
    const auto tests = DravoUtilities::convertResponseToHealthTestList(
        parse(R"({"value":[[0,1,2],[0,1,7,"Fans"],"x",[9,9,8,"Lamp",true]]})"));
    const std::vector<std::pair<int, std::string>> expected = {{7, "Fans"}, {8, "Lamp"}};
    EXPECT_EQ(tests, expected);
    // value must be an array. An object of arrays gives nothing, and so does a message without
    // value.
    EXPECT_TRUE(DravoUtilities::convertResponseToHealthTestList(parse(R"({"value":{"a":[0,1,2,"x"]}})")).empty());
    EXPECT_TRUE(DravoUtilities::convertResponseToHealthTestList(parse(R"({"result":[]})")).empty());

    // Only string elements are kept, so 3 and null vanish and order is kept: ["pass","fail"].
    const auto results =
        DravoUtilities::convertResponseToHealthTestResultList(parse(R"({"value":["pass",3,"fail",null]})"));
    EXPECT_EQ(results, (std::vector<std::string>{"pass", "fail"}));
    // A single string in place of an array gives an empty result rather than one entry.
    EXPECT_TRUE(DravoUtilities::convertResponseToHealthTestResultList(parse(R"({"value":"pass"})")).empty());
}

TEST(ListConversion, Modules)
{
    // version defaults to 0 when absent. module is required.
    const auto modules = DravoUtilities::convertResponseToModuleList(
        parse(R"([{"version":3,"module":"Main"},{"module":"IO"}])"));
    const std::vector<std::pair<int, std::string>> expected = {{3, "Main"}, {0, "IO"}};
    EXPECT_EQ(modules, expected);
    // An entry without a name, absent or null, ends the whole list.
    for (const char* nameless : {R"([{"module":"Main"},{"version":2}])", R"([{"module":"Main"},{"module":null}])"}) {
        // The trace names which of the two nameless inputs failed.
        SCOPED_TRACE(nameless);
        EXPECT_EQ(thrown([nameless] { DravoUtilities::convertResponseToModuleList(parse(nameless)); }),
                  "Type is not convertible to string");
    }
    // null is not an array and gives no modules.
    EXPECT_TRUE(DravoUtilities::convertResponseToModuleList(parse("null")).empty());
}

TEST(ListConversion, Profiles)
{
    // empty defaults to true when absent. An explicit 0 reads as false.
    const auto profiles = DravoUtilities::convertResponseToProfileInfo(
        parse(R"([{"idx":1,"name":"Day","date":"2024-01-01"},{"idx":2,"empty":0}])"));
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].idx, 1);
    EXPECT_EQ(profiles[0].name, "Day");
    EXPECT_EQ(profiles[0].date, "2024-01-01");
    EXPECT_TRUE(profiles[0].empty);
    EXPECT_FALSE(profiles[1].empty);
    // A lone object in place of an array gives no profiles.
    EXPECT_TRUE(DravoUtilities::convertResponseToProfileInfo(parse(R"({"idx":1})")).empty());
}

TEST(ListConversion, SubmenuIconsKeepTheFirstIconOfACode)
{
    // The result is a map keyed by code. The second "A" entry does not replace a1. A missing code
    // becomes the key "", and a missing icon the value "".
    const auto icons = DravoUtilities::convertResponseToProfileSubmenuIconInfo(
        parse(R"({"items":[{"code":"A","icon":"a1"},{"code":"A","icon":"a2"},{"icon":"none"},{"code":"B"}]})"));
    const std::map<std::string, std::string> expected = {{"A", "a1"}, {"", "none"}, {"B", ""}};
    EXPECT_EQ(icons, expected);
    // Without an items member the map is empty.
    EXPECT_TRUE(DravoUtilities::convertResponseToProfileSubmenuIconInfo(parse("{}")).empty());
}

TEST(ListConversion, MacrosKeepTheFirstNameOfASequence)
{
    // Macros are keyed by their sequence, and the first name seen wins. m2 repeats [1,2] and is
    // dropped. m3's non-array seq gives the empty sequence, so m4's [] and m5's missing seq
    // collide with it. The unnamed [9] entry is left out altogether, and m6 keeps [3].
    const auto macros = DravoUtilities::convertValueToFuncMacroList(parse(
        R"([{"name":"m1","seq":[1,2]},{"name":"m2","seq":[1,2]},{"name":"m3","seq":"x"},{"name":"m4","seq":[]},
            {"name":"m5"},{"seq":[9]},{"name":"m6","seq":[3]}])"));
    const std::map<std::vector<int>, std::string> expected = {{{1, 2}, "m1"}, {{}, "m3"}, {{3}, "m6"}};
    EXPECT_EQ(macros, expected);
}

TEST(ListConversion, LicenceInfo)
{
    // The j delimiter is needed because the text "(c)" contains the characters that would close a
    // plain raw string.
    const auto info = DravoUtilities::convertValueToProjectorLicenseInfo(
        parse(R"j({"name":"zlib","notice":"(c)","state":2})j"));
    EXPECT_EQ(info.name, "zlib");
    EXPECT_EQ(info.notice, "(c)");
    EXPECT_EQ(info.state, 2);
    // notice and state keep "" and 0 when absent.
    const auto absent = DravoUtilities::convertValueToProjectorLicenseInfo(parse(R"({"name":"x"})"));
    EXPECT_EQ(absent.notice, "");
    EXPECT_EQ(absent.state, 0);
    // The converter reads only an object. null, an empty array and even an array holding a valid
    // object all give the defaults.
    for (const char* empty : {"null", "[]", R"([{"name":"x"}])"}) {
        const auto none = DravoUtilities::convertValueToProjectorLicenseInfo(parse(empty));
        EXPECT_EQ(none.name, "") << empty;
        EXPECT_EQ(none.state, 0) << empty;
    }
}

// ---------------------------------------------------------------------------
// Channels, signals, drop-down entries, aspect ratios, thumbnails

TEST(VideoConversion, ChannelDefaultsAndRangeChecks)
{
    // The defaults differ by member: portConfig 1, signalType 0 and locked false.
    const ChannelInfo bare = DravoUtilities::convertValueToChannelInfo(parse("{}"));
    EXPECT_EQ(bare.portConfig, 1);
    EXPECT_EQ(bare.signalType, 0);
    EXPECT_FALSE(bare.locked);

    // autoSelect is given as the integer 1 and still reads as true.
    const ChannelInfo full = DravoUtilities::convertValueToChannelInfo(parse(
        R"({"idx":2,"name":"Ch 2","slot":1,"input":3,"portConfig":8,"signalType":30,"signalTypeStr":"HDMI",
            "res":"3840x2160","vFreq":"60","locked":true,"autoSelect":1})"));
    EXPECT_EQ(full.idx, 2);
    EXPECT_EQ(full.name, "Ch 2");
    EXPECT_EQ(full.slot, 1);
    EXPECT_EQ(full.input, 3);
    EXPECT_EQ(full.portConfig, 8);
    EXPECT_EQ(full.signalType, 30);
    EXPECT_EQ(full.signalTypeStr, "HDMI");
    EXPECT_EQ(full.res, "3840x2160");
    EXPECT_EQ(full.vFreq, "60");
    EXPECT_TRUE(full.locked);
    EXPECT_TRUE(full.autoSelect);

    struct Row {
        const char* json;
        const char* text;
    };
    // The tested points show portConfig 1 passing and 0, 9 and -3 rejected. signalType passes at
    // 0, 9 and 30 but fails at 1, 8, 31 and -1. Each message ends with the bad number. A null
    // signalType reads as 0 and passes. A string portConfig fails on its type before any range
    // check.
    const Row rows[] = {
        {R"({"portConfig":1})", ""},
        {R"({"portConfig":0})", "Port configuration layout is not known: 0"},
        {R"({"portConfig":9})", "Port configuration layout is not known: 9"},
        {R"({"portConfig":-3})", "Port configuration layout is not known: -3"},
        {R"({"signalType":0})", ""},
        {R"({"signalType":9})", ""},
        {R"({"signalType":30})", ""},
        {R"({"signalType":1})", "Signal type is not known: 1"},
        {R"({"signalType":8})", "Signal type is not known: 8"},
        {R"({"signalType":31})", "Signal type is not known: 31"},
        {R"({"signalType":-1})", "Signal type is not known: -1"},
        {R"({"signalType":null})", ""},
        // The port layout is read before the signal type.
        {R"({"signalType":2,"portConfig":0})", "Port configuration layout is not known: 0"},
        {R"({"portConfig":"1"})", "Type is not convertible to int"},
    };
    for (const Row& row : rows) {
        // The expected "" rows assert that the conversion does not throw at all.
        EXPECT_EQ(thrown([&] { DravoUtilities::convertValueToChannelInfo(parse(row.json)); }), row.text) << row.json;
    }
    // Beyond the text, the range failures must be the dedicated exception types so callers can
    // catch them apart.
    EXPECT_THROW(DravoUtilities::convertValueToChannelInfo(parse(R"({"portConfig":0})")),
                 UnknownPortConfigurationLayoutException);
    EXPECT_THROW(DravoUtilities::convertValueToChannelInfo(parse(R"({"signalType":1})")), UnknownSignalTypeException);
}

TEST(VideoConversion, SignalAndDropDownEntriesInBothForms)
{
    struct Row {
        const char* json;
        int idx;
        const char* text;
    };
    // Both converters accept an array [idx, text] or an object {idx, text}. A short array, an
    // empty array or null leaves 0 and "". Explicit nulls in the object read the same as absent
    // members.
    const Row rows[] = {
        {R"([4,"HDMI 1"])", 4, "HDMI 1"},
        {R"([4])", 4, ""},
        {R"([])", 0, ""},
        {"null", 0, ""},
        {R"({"idx":6,"text":"DP"})", 6, "DP"},
        {R"({"idx":6})", 6, ""},
        {R"({"text":"DP"})", 0, "DP"},
        {R"({"idx":null,"text":null})", 0, ""},
    };
    for (const Row& row : rows) {
        const SignalInfo signal = DravoUtilities::convertValueToSignalInfo(parse(row.json));
        EXPECT_EQ(signal.idx, row.idx) << row.json;
        EXPECT_EQ(signal.text, row.text) << row.json;
        const DropDownItemInfo item = DravoUtilities::convertValueToDropDownItemInfo(parse(row.json));
        EXPECT_EQ(item.idx, row.idx) << row.json;
        EXPECT_EQ(item.text, row.text) << row.json;
    }
    // In the array form the second element must be a string. A number there throws instead of
    // being converted.
    EXPECT_EQ(thrown([] { DravoUtilities::convertValueToDropDownItemInfo(parse(R"([0,7])")); }),
              "Type is not convertible to string");
    // In the object form a string idx throws the int read error.
    EXPECT_EQ(thrown([] { DravoUtilities::convertValueToSignalInfo(parse(R"({"idx":"a"})")); }),
              "Type is not convertible to int");
}

TEST(VideoConversion, AspectRatio)
{
    // Only the object form fills the struct: idx, text, icon and hint are all copied.
    const AspectRatioInfo info =
        DravoUtilities::convertValueToAspectRatioInfo(parse(R"({"idx":2,"text":"16:9","icon":"w","hint":"wide"})"));
    EXPECT_EQ(info.idx, 2);
    EXPECT_EQ(info.text, "16:9");
    EXPECT_EQ(info.icon, "w");
    EXPECT_EQ(info.hint, "wide");
    // Unlike signals and drop-down entries, the array form is not read here, so [2,"16:9"] leaves
    // idx 0 and text "".
    const AspectRatioInfo array = DravoUtilities::convertValueToAspectRatioInfo(parse(R"([2,"16:9"])"));
    EXPECT_EQ(array.idx, 0);
    EXPECT_EQ(array.text, "");
}

TEST(VideoConversion, ThumbnailDefaultsRangeCheckAndSubImages)
{
    // portConfig defaults to -1 here, where channels default to 1. imageType defaults to 0.
    const VideoThumbnailInfo bare = DravoUtilities::convertValueToVideoThumbnailInfo(parse("{}"));
    EXPECT_EQ(bare.portConfig, -1);
    EXPECT_EQ(bare.imageType, 0);
    EXPECT_TRUE(bare.subImages.empty());

    // Each subImages entry becomes (slot, input) with input defaulting to 0, so {"slot":3} gives
    // (3,0).
    const VideoThumbnailInfo full = DravoUtilities::convertValueToVideoThumbnailInfo(parse(
        R"({"rows":2,"cols":3,"planeId":1,"idx":5,"name":"In 5","path":"/t/5.png","res":"1920x1080","thumbW":160,
            "thumbH":90,"signalType":1,"signalTypeStr":"SDI","vFreq":"50","imageType":3,"active":true,"portConfig":12,
            "subImages":[{"slot":1,"input":2},{"slot":3}]})"));
    EXPECT_EQ(full.rows, 2);
    EXPECT_EQ(full.cols, 3);
    EXPECT_EQ(full.planeId, 1);
    EXPECT_EQ(full.idx, 5);
    EXPECT_EQ(full.name, "In 5");
    EXPECT_EQ(full.path, "/t/5.png");
    EXPECT_EQ(full.thumbW, 160);
    EXPECT_EQ(full.thumbH, 90);
    EXPECT_EQ(full.signalType, 1); // no range test here
    EXPECT_EQ(full.imageType, 3);
    EXPECT_TRUE(full.active);
    EXPECT_EQ(full.portConfig, 12); // no range test here
    const std::vector<std::pair<int, int>> subImages = {{1, 2}, {3, 0}};
    EXPECT_EQ(full.subImages, subImages);

    // imageType 3 and the default 0 pass, while 4 and -1 throw the thumbnail exception.
    for (const char* json : {R"({"imageType":4})", R"({"imageType":-1})"}) {
        EXPECT_THROW(DravoUtilities::convertValueToVideoThumbnailInfo(parse(json)),
                     UnknownThumbnailImageTypeException)
            << json;
    }
    // The message ends with the rejected number, as the channel checks do.
    EXPECT_EQ(thrown([] { DravoUtilities::convertValueToVideoThumbnailInfo(parse(R"({"imageType":4})")); }),
              "Thumbnail image type is not known: 4");
    // subImages must be an array. A single object yields no sub-images.
    EXPECT_TRUE(DravoUtilities::convertValueToVideoThumbnailInfo(parse(R"({"subImages":{"slot":1}})"))
                    .subImages.empty());
}

// ---------------------------------------------------------------------------
// Video extender

TEST(ExtenderConversion, InputAndRoute)
{
    // All five members are copied. available defaults to false when absent.
    const DwexInput input = DravoUtilities::convertResponseToDwexInput(
        parse(R"({"portName":"A","res":"1080p","vFreq":"60","signalTypeStr":"HDMI","available":true})"));
    EXPECT_EQ(input.portName, "A");
    EXPECT_EQ(input.res, "1080p");
    EXPECT_EQ(input.vFreq, "60");
    EXPECT_EQ(input.signalTypeStr, "HDMI");
    EXPECT_TRUE(input.available);
    EXPECT_FALSE(DravoUtilities::convertResponseToDwexInput(parse("{}")).available);

    // Each inputArray entry becomes an (input, inputLabel) pair read on its own. Missing members
    // give 0 and "" and are never carried over from the previous entry.
    const DwexRoute route = DravoUtilities::convertResponseToDwexRoute(parse(
        R"({"label":"F1","fiberIndex":1,"connected":true,"cached":false,"name":"Rx","model":"M","ip":"10.0.0.9",
            "serial":"S1","selectedInput":2,"insufficientBandwidth":true,
            "inputArray":[{"input":1,"inputLabel":"In 1","insufficientBandwidth":false},{"input":2},
                          {"inputLabel":"In 3"}]})"));
    EXPECT_EQ(route.label, "F1");
    EXPECT_EQ(route.fiberIndex, 1);
    EXPECT_TRUE(route.connected);
    EXPECT_FALSE(route.cached);
    EXPECT_EQ(route.name, "Rx");
    EXPECT_EQ(route.model, "M");
    EXPECT_EQ(route.ip, "10.0.0.9");
    EXPECT_EQ(route.serial, "S1");
    EXPECT_EQ(route.selectedInput, 2);
    EXPECT_TRUE(route.insufficientBandwidth);
    ASSERT_EQ(route.inputs.size(), 3u);
    EXPECT_EQ(route.inputs[0].idx, 1);
    EXPECT_EQ(route.inputs[0].text, "In 1");
    EXPECT_EQ(route.inputs[1].idx, 2);
    EXPECT_EQ(route.inputs[1].text, ""); // not the label of the entry before
    EXPECT_EQ(route.inputs[2].idx, 0);
    EXPECT_EQ(route.inputs[2].text, "In 3");

    // An insufficientBandwidth flag inside an input entry does not set the route's own flag, which
    // stays false. fiberIndex defaults to 0.
    const DwexRoute bare = DravoUtilities::convertResponseToDwexRoute(parse(R"({"inputArray":[{"insufficientBandwidth":true}]})"));
    EXPECT_FALSE(bare.insufficientBandwidth);
    EXPECT_EQ(bare.fiberIndex, 0);
}

// ---------------------------------------------------------------------------
// Lens positions and convergence corners

TEST(GeometryConversion, ValueMinMaxSkipsMembersThatAreNoInteger)
{
    struct Row {
        const char* json;
        std::vector<std::pair<std::string, int>> pairs;
    };
    // The result lists value, min and max in that fixed order, whatever the JSON order, and
    // includes a member only when it reads as an int. 5.9 cuts to 5, null gives 0 and true gives
    // 1. A string, an array or an object is skipped. 2147483648 and -2147483649 lie one past each
    // end of int, and 1e20 and 4294967295 are also out of range. A non-object gives an empty list.
    const std::vector<Row> rows = {
        {R"({"value":10,"min":"low","max":20})", {{"value", 10}, {"max", 20}}},
        {R"({"code":"ZOM"})", {}},
        {R"({"value":5.9})", {{"value", 5}}},
        {R"({"max":1,"min":2,"value":3})", {{"value", 3}, {"min", 2}, {"max", 1}}},
        {R"({"value":null,"min":true})", {{"value", 0}, {"min", 1}}},
        {R"({"value":2147483648,"min":-2147483649,"max":[1]})", {}},
        {R"({"value":1e20,"min":{},"max":4294967295})", {}},
        {"[1,2,3]", {}},
        {"null", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DravoUtilities::convertResponseToValueMinMax(parse(row.json)), row.pairs) << row.json;
    }
}

TEST(GeometryConversion, ConvergenceCornerReadAndWrittenBack)
{
    // input holds integers. colorPoints always has three slots in the order red, green, blue, and
    // a missing colour such as green here gives (0,0).
    const EConvergenceCorner corner = DravoUtilities::convertResponseToEConvergenceCorner(
        parse(R"({"input":{"x":10,"y":20},"red":{"x":1.5,"y":-2},"blue":{"x":3,"y":0.25}})"));
    EXPECT_EQ(corner.input, std::make_pair(10, 20));
    ASSERT_EQ(corner.colorPoints.size(), 3u);
    EXPECT_EQ(corner.colorPoints[0], std::make_pair(1.5f, -2.0f));
    EXPECT_EQ(corner.colorPoints[1], std::make_pair(0.0f, 0.0f)); // no green
    EXPECT_EQ(corner.colorPoints[2], std::make_pair(3.0f, 0.25f));

    // A point needs both x and y. input without y and red without y both fall back to (0,0), even
    // though x was given.
    const EConvergenceCorner partial =
        DravoUtilities::convertResponseToEConvergenceCorner(parse(R"({"input":{"x":10},"red":{"x":1}})"));
    EXPECT_EQ(partial.input, std::make_pair(0, 0));
    EXPECT_EQ(partial.colorPoints[0], std::make_pair(0.0f, 0.0f));

    // Writing back emits all four objects, including the zero green. The name check shows members
    // come out in sorted key order. input coordinates stay integers while colour coordinates are
    // written as doubles.
    const Json::Value written = DravoUtilities::convertEConvergenceCornerToValue(corner);
    EXPECT_EQ(written, parse(R"({"input":{"x":10,"y":20},"red":{"x":1.5,"y":-2.0},"green":{"x":0.0,"y":0.0},
                                 "blue":{"x":3.0,"y":0.25}})"));
    EXPECT_EQ(written.getMemberNames(), (std::vector<std::string>{"blue", "green", "input", "red"}));
    EXPECT_TRUE(written["input"]["x"].isInt());
    EXPECT_TRUE(written["red"]["x"].isDouble());

    // A corner with fewer points than three writes zeros for the missing ones.
    EConvergenceCorner shortCorner;
    // With one point, red is written from it and green and blue as zeros, with no out-of-range
    // read.
    shortCorner.colorPoints = {{1.0f, 2.0f}};
    const Json::Value shortWritten = DravoUtilities::convertEConvergenceCornerToValue(shortCorner);
    EXPECT_EQ(shortWritten["blue"], parse(R"({"x":0.0,"y":0.0})"));

    // A string coordinate throws the float read error instead of being parsed as a number.
    EXPECT_EQ(thrown([] { DravoUtilities::convertResponseToEConvergenceCorner(parse(R"({"red":{"x":"1","y":2}})")); }),
              "Type is not convertible to float");
}

} // namespace
