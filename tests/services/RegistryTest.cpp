// Every class of the status, upgrade, interrogation, system query, key and
// test-pattern groups has a handler in the registry of a device, under its
// own type name, also on a device that never connected.

#include "HandlerBench.h"

#include "CatalogueTopics.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace HandlerBench {
namespace {

// The space field picks which naming helper builds the registry key.
struct Expected {
    const char* space; // "FW" for the framework's classes, "DRAVO" for the device library's
    const char* name;
    const char* group;
};

// The 64 rows are 7 + 9 + 9 + 11 + 4 + 24. The three FW rows all belong to the system group.
const std::vector<Expected> kServiceClasses = {
    {"DRAVO", "GetStatusGroups", "status"},
    {"DRAVO", "GetAlarms", "status"},
    {"DRAVO", "StatusItemsCmd", "status"},
    {"DRAVO", "StatusItemCmd", "status"},
    {"DRAVO", "WatchStatusGroups", "status"},
    {"DRAVO", "WatchStatusItems", "status"},
    {"DRAVO", "WatchStatusAlarms", "status"},

    {"DRAVO", "GetUpgradeStatus", "upgrade"},
    {"DRAVO", "GetUpgradeUploadPath", "upgrade"},
    {"DRAVO", "GetUpgradeVersion", "upgrade"},
    {"DRAVO", "GetUpgradeTime", "upgrade"},
    {"DRAVO", "GetUpgradePackagePath", "upgrade"},
    {"DRAVO", "GetUpgradeReady", "upgrade"},
    {"DRAVO", "SetUpgradeLocalFile", "upgrade"},
    {"DRAVO", "DoUpgradeCancel", "upgrade"},
    {"DRAVO", "DoUpgradeReboot", "upgrade"},

    {"DRAVO", "GetInterrogatorStart", "interrogation"},
    {"DRAVO", "GetWithParameterInterrogatorStart", "interrogation"},
    {"DRAVO", "GetInterrogatorStatus", "interrogation"},
    {"DRAVO", "GetInterrogatorPath", "interrogation"},
    {"DRAVO", "GetInterrogatorStorePath", "interrogation"},
    {"DRAVO", "GetSystemInterrogatorStart", "interrogation"},
    {"DRAVO", "GetSystemInterrogatorStatus", "interrogation"},
    {"DRAVO", "GetSystemInterrogatorPath", "interrogation"},
    {"DRAVO", "GetSystemInterrogatorStorePath", "interrogation"},

    {"DRAVO", "GetSystemCooldownTime", "system"},
    {"DRAVO", "WatchSystemCooldownTime", "system"},
    {"FW", "SetProjectorLogEntry", "system"},
    {"DRAVO", "SetResetFactoryDefaults", "system"},
    {"DRAVO", "GetProjectorLicenses", "system"},
    {"FW", "GetTestList", "system"},
    {"FW", "GetWithParameterTestResult", "system"},
    {"DRAVO", "GetModuleList", "system"},
    {"DRAVO", "GetGetLOSCategoryId", "system"},
    {"DRAVO", "GetGetLosExists", "system"},
    {"DRAVO", "GetWithParameterLOSRestoreUSBDataValidation", "system"},

    {"DRAVO", "SetKey", "keys"},
    {"DRAVO", "WatchKeys", "keys"},
    {"DRAVO", "GetFuncMacroList", "keys"},
    {"DRAVO", "RunFuncMacro", "keys"},

    {"DRAVO", "GetTestPattern", "test patterns"},
    {"DRAVO", "GetTestPatternList", "test patterns"},
    {"DRAVO", "GetColorCodeRedItp", "test patterns"},
    {"DRAVO", "GetColorCodeGrnItp", "test patterns"},
    {"DRAVO", "GetColorCodeBluItp", "test patterns"},
    {"DRAVO", "GetColorCodeItpApply", "test patterns"},
    {"DRAVO", "SetTestPattern", "test patterns"},
    {"DRAVO", "SetDsInternalTestPattern", "test patterns"},
    {"DRAVO", "SetEngineTestPattern", "test patterns"},
    {"DRAVO", "SetDsEngineTestPatternPremod", "test patterns"},
    {"DRAVO", "SetDsEngineTestPatternPrime", "test patterns"},
    {"DRAVO", "SetZUVEngineTestPatternPremodRed", "test patterns"},
    {"DRAVO", "SetZUVEngineTestPatternPremodGreen", "test patterns"},
    {"DRAVO", "SetZUVEngineTestPatternPremodBlue", "test patterns"},
    {"DRAVO", "SetDsIlluminatorEnable", "test patterns"},
    {"DRAVO", "SetDsIlluminatorEnableIR", "test patterns"},
    {"DRAVO", "WatchTestPattern", "test patterns"},
    {"DRAVO", "WatchTestPatternEnabled", "test patterns"},
    {"DRAVO", "WatchTestPatternList", "test patterns"},
    {"DRAVO", "WatchEngineTestPattern", "test patterns"},
    {"DRAVO", "WatchColorCodeRedItp", "test patterns"},
    {"DRAVO", "WatchColorCodeGrnItp", "test patterns"},
    {"DRAVO", "WatchColorCodeBluItp", "test patterns"},
    {"DRAVO", "WatchColorCodeItpApply", "test patterns"},
};

// Any space other than exactly "FW" is keyed with dravoName.
std::string keyOf(const Expected& e)
{
    return std::string(e.space) == "FW" ? fwName(e.name) : dravoName(e.name);
}

// The keys come from keyOf, so FW classes are compared under their fwName keys.
std::set<std::string> expectedKeys()
{
    std::set<std::string> keys;
    for (const auto& e : kServiceClasses) {
        keys.insert(keyOf(e));
    }
    return keys;
}

TEST(ServiceFamilyRegistry, AllClassesAreRegisteredUnderTheirNames)
{
    // ASSERT so that a changed list stops before the lookups. A repeated row would make the set
    // below smaller than 64.
    ASSERT_EQ(kServiceClasses.size(), 64u);
    EXPECT_EQ(expectedKeys().size(), 64u) << "the classes are distinct";

    Bench bench;
    const auto& registry = bench.device->getCmdHandlerMap();
    for (const auto& e : kServiceClasses) {
        // The message shows the computed key, so a wrong space choice is visible in the failure.
        EXPECT_TRUE(registry.findHandler(keyOf(e))) << keyOf(e) << " (" << e.group << ")";
    }
}

TEST(ServiceFamilyRegistry, GroupsHaveTheirNumberOfClasses)
{
    std::map<std::string, int> counts;
    for (const auto& e : kServiceClasses) {
        ++counts[e.group];
    }
    const std::map<std::string, int> expected = {
        {"status", 7}, {"upgrade", 9}, {"interrogation", 9}, {"system", 11}, {"keys", 4}, {"test patterns", 24},
    };
    // A misspelled group label shows as an extra map entry, and a moved row shows as changed
    // counts.
    EXPECT_EQ(counts, expected);
}

// The catalogue's rows of these groups name the same classes as the list
// above: a class added to or dropped from them shows here.
TEST(ServiceFamilyRegistry, CatalogueRowsOfTheseGroupsAreTheListedClasses)
{
    // The catalogue's group identifiers (system_queries, keys_macros, test_patterns) differ from
    // the labels used in the list.
    const std::set<std::string> groups = {"status", "upgrade", "interrogation", "system_queries", "keys_macros",
                                          "test_patterns"};
    // Set equality catches catalogued classes missing from the list as well as listed classes the
    // catalogue lacks.
    EXPECT_EQ(cataloguedServiceClasses(groups), expectedKeys());
}

} // namespace
} // namespace HandlerBench
