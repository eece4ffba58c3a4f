// Every class of the picture commands has a handler in the registry of a
// device, under its own type name (namespace included), also on a device
// that never connected. The list is written from the groups' command tables,
// not from the catalogue.

#include "RowRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace DispatchTest;

namespace {

// One class the registry must know, given by a namespace tag and an unqualified class name. keyOf
// turns the pair into the registry key.
struct Expected {
    const char* space; // "FW" for the framework's classes, "DRAVO" for the device library's
    const char* name;
};

// A named group of expected classes. Its name is also the key under which the size test looks up
// the group's expected count.
struct Group {
    const char* name;
    std::vector<Expected> classes;
};

// The groups are built once, on the first call, as a function-local static and shared by every
// test in the file. A group may mix framework and device-library classes.
const std::vector<Group>& pictureGroups()
{
    static const std::vector<Group> groups = {
        {"image adjustment",
         {{"DRAVO", "SetSharpness"}, {"DRAVO", "GetSharpness"}, {"DRAVO", "SetColorSpaceSelection"},
          {"DRAVO", "GetColorSpaceSelection"}, {"DRAVO", "SetColorUniformityCorrection"},
          {"DRAVO", "GetColorUniformityCorrection"}, {"DRAVO", "SetRGBBrightness"}, {"DRAVO", "GetRGBBrightness"},
          {"DRAVO", "SetRedOfRed"}, {"DRAVO", "GetRedOfRed"}, {"DRAVO", "SetGreenOfGreen"},
          {"DRAVO", "GetGreenOfGreen"}, {"DRAVO", "SetBlueOfBlue"}, {"DRAVO", "GetBlueOfBlue"},
          {"DRAVO", "SetIROfIR"}, {"DRAVO", "GetIROfIR"}, {"DRAVO", "SetIROfRed"}, {"DRAVO", "GetIROfRed"},
          {"DRAVO", "SetIROfGreen"}, {"DRAVO", "GetIROfGreen"}, {"DRAVO", "SetIROfBlue"}, {"DRAVO", "GetIROfBlue"},
          {"DRAVO", "SetGammaTransferFunction"}, {"DRAVO", "GetGammaTransferFunction"},
          {"DRAVO", "SetGamaCurveMode"}, {"DRAVO", "SetGammaPowerLawExponent"},
          {"DRAVO", "GetGammaPowerLawExponent"}, {"DRAVO", "SetGamaPowerValue"}, {"DRAVO", "SetTintaraModeEnabled"},
          {"DRAVO", "GetTintaraModeEnabled"}, {"DRAVO", "SetSteadixEnabled"}, {"DRAVO", "GetSteadixEnabled"},
          {"FW", "SetFrameDelay"}, {"FW", "GetFrameDelay"}, {"FW", "SetITPFps"}, {"FW", "GetITPFps"},
          {"DRAVO", "SetFilmModeDetect"}, {"DRAVO", "GetFilmModeDetect"}, {"FW", "WatchOsd"},
          {"FW", "WatchOsdEnabled"}, {"DRAVO", "GetOsdPosition"}, {"DRAVO", "SetOsdPosition"},
          {"DRAVO", "WatchOsdPosition"}, {"DRAVO", "GetOsdMode"}, {"DRAVO", "SetOsdMode"}}},
        {"convergence",
         {{"DRAVO", "GetCvaConvergenceCorner"}, {"DRAVO", "GetCvaConvergenceColor"},
          {"DRAVO", "GetCvaConvergenceStepSize"}, {"DRAVO", "SetCvaConvergenceResetCorner"},
          {"DRAVO", "DoCvaConvergenceResetZero"}, {"DRAVO", "DoCvaConvergenceResetFactory"},
          {"DRAVO", "DoCvaConvergenceResetPosition"}, {"DRAVO", "SetCvaConvergenceSave"},
          {"DRAVO", "GetCvaConvergenceFCTA"}, {"DRAVO", "GetCvaConvergenceEnableRed"},
          {"DRAVO", "GetCvaConvergenceEnableGreen"}, {"DRAVO", "GetCvaConvergenceEnableBlue"},
          {"DRAVO", "SetConvergenceEnable"}, {"DRAVO", "SetConvergenceCorner"}, {"DRAVO", "SetConvergenceEnableRed"},
          {"DRAVO", "SetConvergenceEnableGreen"}, {"DRAVO", "SetConvergenceEnableBlue"},
          {"DRAVO", "SetConvergenceColor"}, {"DRAVO", "SetConvergenceSave"}, {"DRAVO", "GetConvergenceMoveHorizontal"},
          {"DRAVO", "SetConvergenceMoveHorizontal"}, {"DRAVO", "GetConvergenceMoveVertical"},
          {"DRAVO", "SetConvergenceMoveVertical"}, {"DRAVO", "DoConvergenceResetZero"},
          {"DRAVO", "DoConvergenceResetFactory"}, {"DRAVO", "DoConvergenceResetPosition"},
          {"DRAVO", "SetConvergenceSprite"}, {"DRAVO", "WatchConvergenceSprite"}, {"DRAVO", "GetConvergence"},
          {"DRAVO", "SetConvergence"}, {"DRAVO", "SetConvergenceReset"}}},
        {"geometry files",
         {{"DRAVO", "SetScreenOrientation"}, {"DRAVO", "GetGeometryVersion"}, {"DRAVO", "GetGeometryGetUploadPath"},
          {"DRAVO", "SetGeometryShowSave"}, {"DRAVO", "GetScreenOrientation"}}},
        {"keystone and warp",
         {{"FW", "SetWarp"}, {"FW", "GetWarp"}, {"FW", "WatchWarp"}, {"FW", "WatchWarpEnabled"},
          {"DRAVO", "WatchWarpList"}, {"DRAVO", "GetKeystone2d"}, {"DRAVO", "SetKeystone2d"},
          {"DRAVO", "SetKeystone2dSprites"}, {"DRAVO", "GetKeystone1d"}, {"DRAVO", "SetKeystone1d"},
          {"DRAVO", "SetKeystone1dSprites"}, {"DRAVO", "DoResetKeystoneCorrection"}}},
        {"edge blending",
         {{"DRAVO", "GetEdgeBlending"}, {"DRAVO", "SetEdgeBlending"}, {"DRAVO", "WatchEdgeBlending"},
          {"DRAVO", "WatchEdgeBlendingList"}, {"DRAVO", "GetWhiteEdgeBlending"}, {"DRAVO", "SetWhiteEdgeBlending"},
          {"DRAVO", "SetWhiteEdgeBlendingPreview"}, {"DRAVO", "WatchWhiteEdgeBlending"},
          {"DRAVO", "SetBlackEdgeBlending"}, {"DRAVO", "SetBlackEdgeBlendingPreview"},
          {"DRAVO", "WatchBlackEdgeBlending"}, {"DRAVO", "GetBlackEdgeBlend"}, {"DRAVO", "SetBlackEdgeBlend"},
          {"DRAVO", "WatchBlackEdgeBlend"}, {"DRAVO", "SetWhiteBlackEdgeBlendLink"},
          {"DRAVO", "WatchWhiteBlackEdgeBlendLink"}, {"DRAVO", "WatchAutoBlackTestPattern"}}},
        {"colour correction",
         {{"DRAVO", "GetColorCorrectionRedX"}, {"DRAVO", "GetColorCorrectionRedY"},
          {"DRAVO", "GetColorCorrectionGreenX"}, {"DRAVO", "GetColorCorrectionGreenY"},
          {"DRAVO", "GetColorCorrectionBlueX"}, {"DRAVO", "GetColorCorrectionBlueY"},
          {"DRAVO", "GetColorCorrectionWhiteX"}, {"DRAVO", "GetColorCorrectionWhiteY"},
          {"DRAVO", "SetColorCorrectionRedX"}, {"DRAVO", "SetColorCorrectionRedY"},
          {"DRAVO", "SetColorCorrectionGreenX"}, {"DRAVO", "SetColorCorrectionGreenY"},
          {"DRAVO", "SetColorCorrectionBlueX"}, {"DRAVO", "SetColorCorrectionBlueY"},
          {"DRAVO", "SetColorCorrectionWhiteX"}, {"DRAVO", "SetColorCorrectionWhiteY"},
          {"DRAVO", "GetColorCorrectionMode"}, {"DRAVO", "SetColorCorrectionMode"},
          {"DRAVO", "GetColorCorrectionModeList"}, {"DRAVO", "SetShowColourPattern"},
          {"DRAVO", "WatchShowColourPattern"}}},
        {"lamps",
         {{"DRAVO", "GetLampStatus"}, {"DRAVO", "WatchLampStatus"}, {"DRAVO", "WatchLampCooldownTime"},
          {"DRAVO", "GetLampLifeThreshold"}, {"DRAVO", "SetLampLifeThreshold"}, {"DRAVO", "WatchLampLifeThreshold"},
          {"DRAVO", "GetLampAutoRedundancy"}, {"DRAVO", "SetLampAutoRedundancy"},
          {"DRAVO", "WatchLampAutoRedundancy"}, {"DRAVO", "GetLimitedPowerLamp"}, {"DRAVO", "SetLimitedPowerLamp"},
          {"DRAVO", "WatchLimitedPowerLamp"}, {"DRAVO", "GetLimitedPowerLampEnabled"},
          {"DRAVO", "WatchLimitedPowerLampEnabled"}, {"DRAVO", "GetLumarekLamps"}, {"DRAVO", "SetLumarekLamps"},
          {"DRAVO", "WatchLumarekLamps"}, {"DRAVO", "GetLumarekLampsEnabled"},
          {"DRAVO", "WatchLumarekLampsEnabled"}}},
        {"lasers",
         {{"DRAVO", "SetMasterLaserLevel"}, {"DRAVO", "SetRedLaserLevel"}, {"DRAVO", "SetGreenLaserLevel"},
          {"DRAVO", "SetBlueLaserLevel"}, {"DRAVO", "SetMasterLaserActive"}, {"DRAVO", "SetRedLaserActive"},
          {"DRAVO", "SetGreenLaserActive"}, {"DRAVO", "SetBlueLaserActive"}, {"DRAVO", "WatchMasterLaserLevel"},
          {"DRAVO", "WatchRedLaserLevel"}, {"DRAVO", "WatchGreenLaserLevel"}, {"DRAVO", "WatchBlueLaserLevel"},
          {"DRAVO", "WatchMasterLaserActive"}, {"DRAVO", "WatchRedLaserActive"}, {"DRAVO", "WatchGreenLaserActive"},
          {"DRAVO", "WatchBlueLaserActive"}, {"FW", "WatchACLimitedOverride"},
          {"DRAVO", "SetStartLightSourceCalibration"}}},
        {"light-source calibration",
         {{"DRAVO", "SetMaxDriveLevelGain"}, {"DRAVO", "GetMaxDriveLevelGainLimits"},
          {"DRAVO", "GetMinimumSupportedTorvikVersion"}, {"FW", "GetQuazelHasChiller"},
          {"DRAVO", "GetIsLaPhLightSource"}, {"DRAVO", "GetIsCSBLimitsCalibrated"},
          {"DRAVO", "GetDefaultPhosphorRatio"}, {"DRAVO", "GetOpticalFilterType"},
          {"FW", "GetWithParameterFactoryOpticalPowerValues"}, {"DRAVO", "SetCSBLimits"},
          {"DRAVO", "SetLaPhModeLookupTable"}, {"DRAVO", "SetS2SCalibration"}, {"DRAVO", "SetS2LCalibration"},
          {"DRAVO", "SetLLv4CalibrationData"}}},
    };
    return groups;
}

// Builds the key from the tag: "FW" selects the framework namespace and any other tag the device
// library's, so {"FW", "SetFrameDelay"} gives "class Tavrenna::Ostrabel::Device::SetFrameDelay".
// The tag is wrapped in std::string because comparing a const char* with == would compare
// pointers, not text.
std::string keyOf(const Expected& e)
{
    return std::string(std::string(e.space) == "FW" ? "class Tavrenna::Ostrabel::Device::"
                                                     : "class Tavrenna::DravoDevice::")
        + e.name;
}

// Checks the table itself before it is used against the registry: each group's size, and that no
// class appears twice.
TEST(PictureRegistry, EveryGroupHasItsNumberOfDistinctClasses)
{
    // Holds the expected size of every group. at throws std::out_of_range for a group name missing
    // from this map, so a renamed or added group fails the test instead of being skipped.
    const std::map<std::string, size_t> sizes = {{"image adjustment", 45}, {"convergence", 31},
                                                 {"geometry files", 5},    {"keystone and warp", 12},
                                                 {"edge blending", 17},    {"colour correction", 21},
                                                 {"lamps", 19},            {"lasers", 18},
                                                 {"light-source calibration", 14}};
    // Keys go into a set, so a class listed twice, whether within one group or across groups,
    // leaves the set smaller than the running total.
    std::set<std::string> keys;
    size_t total = 0;
    for (const Group& group : pictureGroups()) {
        // A wrong count names its group in the failure message.
        EXPECT_EQ(group.classes.size(), sizes.at(group.name)) << group.name;
        total += group.classes.size();
        for (const Expected& e : group.classes)
            keys.insert(keyOf(e));
    }
    // If every count matches, 45+31+5+12+17+21+19+18+14 = 182 entries are listed, and the set must
    // hold 182 distinct keys.
    EXPECT_EQ(keys.size(), total) << "the classes are distinct";
}

TEST(PictureRegistry, EveryClassIsRegisteredUnderItsQualifiedName)
{
    // No connect is made on this Rig, so every handler must already be present on a device that
    // has never connected.
    Rig rig;
    for (const Group& group : pictureGroups()) {
        // Every listed class must have a handler. A miss reports the full key and the group it
        // came from.
        for (const Expected& e : group.classes)
            EXPECT_TRUE(rig.handler(keyOf(e))) << keyOf(e) << " (" << group.name << ")";
    }
}

// The registry is looked up by the whole qualified name, so a class asked for under the other
// namespace is not found.
TEST(PictureRegistry, TheNamespaceIsPartOfTheKey)
{
    Rig rig;
    // WatchOsd is listed as a framework class, so its name under the device library's namespace
    // must have no handler. GetSharpness, a device-library class, is checked the same way under
    // the framework's namespace.
    EXPECT_FALSE(rig.handler("class Tavrenna::DravoDevice::WatchOsd"));
    EXPECT_FALSE(rig.handler("class Tavrenna::Ostrabel::Device::GetSharpness"));
    // key<T>() yields the same "class " plus qualified-name form that keyOf builds by hand. The
    // hand-written table therefore follows the form the template produces.
    EXPECT_EQ(key<Tavrenna::Ostrabel::Device::GetFrameDelay>(), "class Tavrenna::Ostrabel::Device::GetFrameDelay");
}

} // namespace
