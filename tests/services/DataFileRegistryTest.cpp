// Every class of the data-file commands (test-pattern, marker, EDID, colour
// uniformity and calibration files) has a handler in the registry of a
// device, under its own type name, also on a device that never connected.

#include "HandlerBench.h"

#include "CatalogueTopics.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace HandlerBench {
namespace {

// One row of the list below: the class name that dravoName turns into a registry key, and a group
// label used only in failure messages and in the per-group count.
struct Expected {
    const char* name;
    const char* group;
};

// The 35 rows are 12 + 8 + 6 + 9 across the four groups. Row order does not matter to any test
// here, because lookups go row by row and the comparisons use a set and a map.
const std::vector<Expected> kDataFileClasses = {
    {"GetDsTestPatternVersion", "test-pattern files"},
    {"GetDsTestPatternGetUploadPath", "test-pattern files"},
    {"GetDsTestPatternGetIndexList", "test-pattern files"},
    {"SetDsTestPatternSave", "test-pattern files"},
    {"SetDsTestPatternDelete", "test-pattern files"},
    {"SetDsTestPatternRename", "test-pattern files"},
    {"GetCustomTestPatternIndexList", "test-pattern files"},
    {"GetCustomTestPatternGetUploadPath", "test-pattern files"},
    {"GetCustomTestPatternFormats", "test-pattern files"},
    {"SetCustomTestPatternSave", "test-pattern files"},
    {"SetCustomTestPatternDelete", "test-pattern files"},
    {"SetCustomTestPatternRename", "test-pattern files"},

    {"GetDsMarkerVersion", "marker and EDID files"},
    {"GetDsMarkerGetUploadPath", "marker and EDID files"},
    {"SetDsMarkerShow", "marker and EDID files"},
    {"DoDsMarkerClear", "marker and EDID files"},
    {"GetCustomEdidFileIndexList", "marker and EDID files"},
    {"GetCustomEdidFileGetUploadPath", "marker and EDID files"},
    {"SetCustomEdidFileSave", "marker and EDID files"},
    {"SetCustomEdidFileDelete", "marker and EDID files"},

    {"GetDsColorUniformityVersion", "colour uniformity files"},
    {"GetDsColorUniformityGetUploadPath", "colour uniformity files"},
    {"SetDsColorUniformitySave", "colour uniformity files"},
    {"SetDsColorUniformityShow", "colour uniformity files"},
    {"SetDsColorUniformityApply", "colour uniformity files"},
    {"DoDsColorUniformityClear", "colour uniformity files"},

    {"GetCalibrationGetUploadPath", "calibration files"},
    {"SetCalibrationApply", "calibration files"},
    {"SetCalibrationReset", "calibration files"},
    {"SetBitSequenceActivation", "calibration files"},
    {"GetBitSequenceParametersDownloadPath", "calibration files"},
    {"GetDsCalibrationGetUploadPath", "calibration files"},
    {"SetDsCalibrationApply", "calibration files"},
    {"SetDsCalibrationReset", "calibration files"},
    {"GetDsCalibrationVersion", "calibration files"},
};

// Builds the registry key of each listed class. A set collapses duplicate keys, so its size shows
// whether any class is listed twice.
std::set<std::string> expectedKeys()
{
    std::set<std::string> keys;
    for (const auto& e : kDataFileClasses) {
        keys.insert(dravoName(e.name));
    }
    return keys;
}

TEST(DataFileRegistry, AllClassesAreRegisteredUnderTheirNames)
{
    // ASSERT rather than EXPECT, so that a list whose length changed stops here instead of also
    // failing every later check.
    ASSERT_EQ(kDataFileClasses.size(), 35u);
    // A repeated row would give fewer than 35 distinct keys.
    EXPECT_EQ(expectedKeys().size(), 35u) << "the classes are distinct";

    Bench bench;
    const auto& registry = bench.device->getCmdHandlerMap();
    for (const auto& e : kDataFileClasses) {
        // The message names the class and its group, so a missing handler points straight at its
        // row.
        EXPECT_TRUE(registry.findHandler(dravoName(e.name))) << e.name << " (" << e.group << ")";
    }
}

TEST(DataFileRegistry, GroupsHaveTheirNumberOfClasses)
{
    std::map<std::string, int> counts;
    for (const auto& e : kDataFileClasses) {
        // operator[] starts an unseen group at 0 before the increment, so a misspelled label shows
        // up as an extra map entry.
        ++counts[e.group];
    }
    const std::map<std::string, int> expected = {
        {"test-pattern files", 12},
        {"marker and EDID files", 8},
        {"colour uniformity files", 6},
        {"calibration files", 9},
    };
    // Map equality checks both the group names and their counts, so a row moved to another group
    // fails here even when the total stays 35.
    EXPECT_EQ(counts, expected);
}

// The catalogue's rows of these groups name the same classes as the list
// above: a class added to or dropped from them shows here.
TEST(DataFileRegistry, CatalogueRowsOfTheseGroupsAreTheListedClasses)
{
    // The catalogue's group identifiers are spelled differently from the labels in the list, so
    // they are written out separately.
    const std::set<std::string> groups = {"test_pattern_files", "marker_edid_files", "colour_uniformity_files",
                                          "calibration_files"};
    // Set equality fails both on a catalogued class missing from the list and on a listed class
    // the catalogue lacks.
    EXPECT_EQ(cataloguedServiceClasses(groups), expectedKeys());
}

} // namespace
} // namespace HandlerBench
