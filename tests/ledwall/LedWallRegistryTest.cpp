// Every class of the LED wall command family has a handler in a device's
// registry under its own type name.

#include "RowRunner.h"

#include "tests/support/CatalogueCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace DispatchTest;

namespace {

struct Expected {
    bool framework; // a class of the device framework rather than of the device library
    const char* name;
    const char* group;
};

// The family, group by group, written out by hand.
const std::vector<Expected> kLedWallFamily = {
    {false, "WatchPixelBox0", "wall watches"}, {false, "WatchPixelBoy0", "wall watches"},
    {false, "WatchPixelBox1", "wall watches"}, {false, "WatchPixelBoy1", "wall watches"},
    {false, "WatchPixelBox2", "wall watches"}, {false, "WatchPixelBoy2", "wall watches"},
    {false, "WatchPixelBox3", "wall watches"}, {false, "WatchPixelBoy3", "wall watches"},
    {false, "WatchPixelBox4", "wall watches"}, {false, "WatchPixelBoy4", "wall watches"},
    {false, "WatchPixelBox5", "wall watches"}, {false, "WatchPixelBoy5", "wall watches"},
    {false, "WatchPixelBox6", "wall watches"}, {false, "WatchPixelBoy6", "wall watches"},
    {false, "WatchPixelBox7", "wall watches"}, {false, "WatchPixelBoy7", "wall watches"},
    {false, "WatchNeighborDetectionRight0", "wall watches"}, {false, "WatchNeighborDetectionBottom0", "wall watches"},
    {false, "WatchNeighborDetectionRight1", "wall watches"}, {false, "WatchNeighborDetectionBottom1", "wall watches"},
    {false, "WatchNeighborDetectionRight2", "wall watches"}, {false, "WatchNeighborDetectionBottom2", "wall watches"},
    {false, "WatchNeighborDetectionRight3", "wall watches"}, {false, "WatchNeighborDetectionBottom3", "wall watches"},
    {false, "WatchNeighborDetectionRight4", "wall watches"}, {false, "WatchNeighborDetectionBottom4", "wall watches"},
    {false, "WatchNeighborDetectionRight5", "wall watches"}, {false, "WatchNeighborDetectionBottom5", "wall watches"},
    {false, "WatchNeighborDetectionRight6", "wall watches"}, {false, "WatchNeighborDetectionBottom6", "wall watches"},
    {false, "WatchNeighborDetectionRight7", "wall watches"}, {false, "WatchNeighborDetectionBottom7", "wall watches"},
    {false, "WatchTileAdr0", "wall watches"}, {false, "WatchTileAdr1", "wall watches"},
    {false, "WatchTileAdr2", "wall watches"}, {false, "WatchTileAdr3", "wall watches"},
    {false, "WatchTileAdr4", "wall watches"}, {false, "WatchTileAdr5", "wall watches"},
    {false, "WatchTileAdr6", "wall watches"}, {false, "WatchTileAdr7", "wall watches"},
    {false, "WatchPixelPitch", "wall watches"}, {true, "WatchDMXEnabled", "wall watches"},
    {true, "WatchDMXNet", "wall watches"}, {true, "WatchDMXSubnet", "wall watches"},
    {true, "WatchDMXUniverse", "wall watches"}, {true, "WatchDMXChannelOffset", "wall watches"},

    {false, "GetGetAllList", "wall controller"}, {false, "GetPavonisGetWallControllerData", "wall controller"},
    {false, "GetPavonisGetFrelmatorData", "wall controller"}, {false, "GetPavonisGetFrelmatorList", "wall controller"},
    {false, "GetPavonisGetTileData", "wall controller"}, {false, "SetPavonisFrelmatorPower", "wall controller"},
    {false, "SetPavonisStandardGamut", "wall controller"}, {false, "SetPavonisRunSystemCommandDebug", "wall controller"},
    {false, "SetFrelmatorTestPattern", "wall controller"}, {false, "SetArrayCoordinates", "wall controller"},
    {false, "SetTestPatternGenerator", "wall controller"}, {false, "SetTargetGamutOverride", "wall controller"},
    {false, "SetMarloTestPattern", "wall controller"}, {false, "DoPavonisResetEdgeCorrection", "wall controller"},
    {false, "DoPavonisResetModuleColorAdjustment", "wall controller"}, {false, "DoPavonisReboot", "wall controller"},
    {false, "DoForceCorrection", "wall controller"},

    {false, "GetWallPower", "wall settings"}, {false, "SetWallPower", "wall settings"},
    {false, "SetWallBrightness", "wall settings"}, {false, "SetDithering", "wall settings"},
    {false, "SetRefreshPriority", "wall settings"}, {false, "GetGraphicsMode", "wall settings"},
    {false, "WatchGraphicsMode", "wall settings"}, {false, "SetPavonisTileIdentification", "wall settings"},
    {false, "SetPavonisFCCLMode", "wall settings"}, {false, "SetPavonisSingleDriveMode", "wall settings"},
    {false, "SetSeamAdjustmentAttenuation", "wall settings"}, {false, "SetWallCalibrationMode", "wall settings"},
    {false, "DoPavonisNeighborDetection", "wall settings"},

    {false, "GetWithParameterPavonisGetModuleType", "module queries"},
    {false, "GetWithParameterPavonisGetModulePitch", "module queries"},
    {false, "GetWithParameterPavonisGetModuleSerial", "module queries"},
    {false, "GetWithParameterPavonisGetModuleAssembly", "module queries"},
    {false, "GetWithParameterPavonisGetModuleCalibrationInfo", "module queries"},
    {false, "GetWithParameterPavonisGetTargetGamut", "module queries"},
    {false, "GetWithParameterPavonisGetModuleAnalysis", "module queries"},
    {false, "GetWithParameterPavonisGetColorSensorValues", "module queries"},
    {false, "GetWithParameterPavonisGetTileDrives", "module queries"},
    {false, "GetPavonisGetBinNumbers", "module queries"},
    {false, "GetPavonisGetTemperatureSensorValues", "module queries"},
    {false, "GetSystemStatus", "module queries"},
    {false, "GetPavonisGetUploadPath", "module queries"},

    {false, "SetPavonisSetModuleFCCLData", "module updates"}, {false, "SetPavonisApplyModuleFCCLData", "module updates"},
    {false, "SetPavonisSaveModuleFCCLData", "module updates"}, {false, "SetPavonisApplyModulePixelData", "module updates"},
    {false, "SetPavonisSaveModulePixelData", "module updates"}, {false, "SetPavonisSaveModuleColorData", "module updates"},
    {false, "SetPavonisSaveModuleXYZData", "module updates"},
    {false, "SetPavonisApplyLocalModuleColorData", "module updates"},
    {false, "SetPavonisEnableColorBuffer", "module updates"}, {false, "SetPavonisEnablePixelBuffer", "module updates"},
    {false, "SetPavonisSetBackLed", "module updates"}, {false, "SetTileLedDrive", "module updates"},
    {false, "SetPavonisSetAutoColorMode", "module updates"},
    {false, "DoPavonisRunColorSensorSelfCalibration", "module updates"},

    {false, "SetModuleHighlight", "factory identification"}, {false, "SetTileIdentify", "factory identification"},
    {false, "WatchModuleHighlight", "factory identification"},
    {false, "WatchFactoryVerification", "factory identification"},
    {false, "WatchGenericInfoDisplaying", "factory identification"},
    {false, "WatchTileIdentify", "factory identification"},
};

std::string keyOf(const Expected& e)
{
    return std::string(e.framework ? "class Tavrenna::Ostrabel::Device::" : "class Tavrenna::DravoDevice::") + e.name;
}

} // namespace

// Each class of the table is looked up on one fresh rig. Every miss is reported on its own, and
// the misses are also counted per group.
TEST(LedWallRegistry, EveryClassOfTheFamilyHasItsHandler)
{
    // Stops the test at once if an entry was added to the table or dropped from it without
    // changing the count, so no lookups run against a table of the wrong size.
    ASSERT_EQ(kLedWallFamily.size(), 109u);
    // The keys go into a set so that two entries with the same key collapse into one. If any two
    // entries gave the same key, the size check below would see fewer than 109 keys.
    std::set<std::string> keys;
    for (const Expected& e : kLedWallFamily)
        keys.insert(keyOf(e));
    // This compares keys, not bare names. A framework and a device class with the same name would
    // still give two different keys.
    EXPECT_EQ(keys.size(), 109u) << "the classes are distinct";

    // The rig's handler(key) gives a value that converts to false when no handler is registered
    // under that exact key text.
    Rig rig;
    // Counts the missing classes per group label. The map holds an entry only for a group that
    // lost at least one class.
    std::map<std::string, int> missing;
    for (const Expected& e : kLedWallFamily) {
        // The key must match the registry's type name character for character, including the
        // "class " prefix that keyOf adds.
        const bool registered = static_cast<bool>(rig.handler(keyOf(e)));
        // Uses EXPECT rather than ASSERT so that every missing class is listed, not only the first
        // one. The message carries the key and its group.
        EXPECT_TRUE(registered) << keyOf(e) << " (" << e.group << ")";
        if (!registered)
            ++missing[e.group];
    }
    // Fails once more, as a summary, when any group has a missing class.
    EXPECT_TRUE(missing.empty());
}

// Keeps the hand-written table and the shared test catalogue in step: the catalogue's "ledwall"
// family must be exactly the set of keys listed above.
TEST(LedWallRegistry, TheCatalogueFamilyIsTheListedOne)
{
    std::set<std::string> listed;
    for (const Expected& e : kLedWallFamily)
        listed.insert(keyOf(e));
    std::set<std::string> catalogued;
    // Only entries whose family is "ledwall" are kept. Their typeName must have the same form that
    // keyOf builds.
    for (const auto& command : Belvane::Testing::catalogueCommands()) {
        if (command.family == "ledwall")
            catalogued.insert(command.typeName);
    }
    // Set equality fails both when the catalogue has a class the table lacks and when the table
    // has one the catalogue lacks. Order and repeats in the catalogue are ignored.
    EXPECT_EQ(catalogued, listed);
}
