// Every class of the basic, lens and video command family has a handler in
// the registry of a device, under its own type name, also on a device that
// never connected.

#include "HandlerBench.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace HandlerBench {
namespace {

// One expected registry entry; keyOf turns it into the lookup key.
struct Expected {
    const char* space; // "FW" for the framework's classes, "DRAVO" for the device library's
    // The short class name, without a namespace; keyOf adds the rest.
    const char* name;
    const char* group; // the commands' group, for messages
};

// In registration order.
const std::vector<Expected> kBasicFamily = {
    {"FW", "GetAlive", "identity"}, {"FW", "GetFamily", "identity"}, {"FW", "GetModelID", "identity"},
    {"DRAVO", "GetModelName", "identity"}, {"FW", "RunHeartBeat", "identity"}, {"FW", "SetLogin", "identity"},
    {"FW", "SetNewPassword", "identity"}, {"FW", "WatchPasswordFile", "identity"},
    {"DRAVO", "GetPower", "power"}, {"FW", "SetPower", "power"}, {"FW", "WatchPower", "power"},
    {"FW", "WatchPowerEnabled", "power"}, {"DRAVO", "GetLowVoltageOverride", "power"},
    {"DRAVO", "SetLowVoltageOverride", "power"},
    {"FW", "WatchLanguage", "identity"},
    {"FW", "GetShutter", "power"}, {"FW", "SetShutter", "power"}, {"FW", "WatchShutter", "power"},
    {"FW", "WatchShutterEnabled", "power"},
    {"DRAVO", "GetInput", "input"},
    {"DRAVO", "GetInputList", "channel"},
    {"DRAVO", "WatchInput", "input"}, {"DRAVO", "WatchInputEnabled", "input"},
    {"DRAVO", "Set3DMode", "display"}, {"DRAVO", "Get3DMode", "display"},
    {"DRAVO", "SetColorEnable", "display"}, {"DRAVO", "GetColorEnable", "display"},
    {"DRAVO", "WatchColorEnable", "display"},
    {"DRAVO", "GetColorEnableList", "display"},
    {"FW", "GetLensType", "lens position"}, {"FW", "GetLensHorizontalPosition", "lens position"},
    {"FW", "SetLensHorizontalPosition", "lens position"}, {"FW", "WatchLensHorizontalPosition", "lens position"},
    {"FW", "WatchLensHorizontalPositionEnabled", "lens position"}, {"FW", "GetLensVerticalPosition", "lens position"},
    {"FW", "SetLensVerticalPosition", "lens position"}, {"FW", "WatchLensVerticalPosition", "lens position"},
    {"FW", "WatchLensVerticalPositionEnabled", "lens position"}, {"FW", "GetLensFocus", "lens position"},
    {"FW", "SetLensFocus", "lens position"}, {"FW", "WatchLensFocus", "lens position"},
    {"FW", "WatchLensFocusEnabled", "lens position"}, {"FW", "GetLensZoom", "lens position"},
    {"FW", "SetLensZoom", "lens position"}, {"FW", "WatchLensZoom", "lens position"},
    {"FW", "WatchLensZoomEnabled", "lens position"}, {"FW", "DoCalibrateLens", "lens position"},
    {"FW", "WatchResetToHomePosition", "lens position"}, {"FW", "DoResetToHomePosition", "lens position"},
    {"FW", "SetLensMoveHorizontalStep", "lens motion"}, {"FW", "SetLensMoveVerticalStep", "lens motion"},
    {"FW", "SetLensMoveFocusStep", "lens motion"}, {"FW", "SetLensMoveZoomStep", "lens motion"},
    {"FW", "SetLensMoveHorizontalRun", "lens motion"}, {"FW", "SetLensMoveVerticalRun", "lens motion"},
    {"FW", "SetLensMoveFocusRun", "lens motion"}, {"FW", "SetLensMoveZoomRun", "lens motion"},
    {"FW", "GetDate", "date"}, {"FW", "SetDate", "date"}, {"FW", "WatchDate", "date"},
    {"FW", "GetTime", "date"}, {"FW", "SetTime", "date"}, {"FW", "WatchTime", "date"},
    {"FW", "GetDHCP", "network"}, {"FW", "WatchDHCP", "network"},
    {"DRAVO", "GetIdentifyMode", "display"}, {"DRAVO", "WatchIdentifyMode", "display"},
    {"DRAVO", "GetTempUnit", "identity"}, {"DRAVO", "WatchTempUnit", "identity"},
    {"FW", "GetIpAddress", "network"}, {"FW", "WatchIpAddress", "network"}, {"FW", "GetFe0Address", "network"},
    {"FW", "WatchFe0Address", "network"}, {"FW", "GetNetMask", "network"}, {"FW", "WatchNetMask", "network"},
    {"FW", "GetGateway", "network"}, {"FW", "WatchGateway", "network"}, {"FW", "GetMacAddress", "network"},
    {"FW", "WatchMacAddress", "network"}, {"FW", "GetHostName", "network"}, {"FW", "SetHostName", "network"},
    {"FW", "WatchHostName", "network"},
    {"FW", "GetNewAutoNetworkSettings", "network"}, {"DRAVO", "SetManualNetworkSettingsCmd", "network"},
    {"DRAVO", "SetSnmpNetworkSettingsCmd", "network"}, {"DRAVO", "WatchSnmpTrapIp1", "network"},
    {"DRAVO", "GetSnmpTrapIp1", "network"},
    {"FW", "SetId", "identity"}, {"FW", "WatchId", "identity"},
    {"DRAVO", "GetPortConfigurationList", "input"}, {"DRAVO", "WatchPortConfigurationList", "input"},
    {"DRAVO", "SetPortConfiguration", "input"}, {"DRAVO", "WatchPortConfiguration", "input"},
    {"DRAVO", "WatchPortConfigurationEnabled", "input"}, {"DRAVO", "GetSignalList", "input"},
    {"DRAVO", "WatchSignalList", "input"},
    {"DRAVO", "GetChannelInfo", "channel"},
    {"DRAVO", "WatchChannelInfo", "channel"}, {"DRAVO", "WatchActiveChannel", "channel"},
    {"DRAVO", "WatchVideoThumbnailInfo", "channel"}, {"DRAVO", "SetActiveChannel", "channel"},
    {"DRAVO", "SetEditChannel", "channel"}, {"DRAVO", "SetDeleteChannel", "channel"},
    {"DRAVO", "SetSignal", "input"},
    {"FW", "DoLensMoveHorizontalStartRight", "lens motion"}, {"FW", "DoLensMoveHorizontalStartLeft", "lens motion"},
    {"FW", "DoLensMoveHorizontalStop", "lens motion"}, {"FW", "DoLensMoveVerticalStartUp", "lens motion"},
    {"FW", "DoLensMoveVerticalStartDown", "lens motion"}, {"FW", "DoLensMoveVerticalStop", "lens motion"},
    {"FW", "DoLensFocusStartPositive", "lens motion"}, {"FW", "DoLensFocusStartNegative", "lens motion"},
    {"FW", "DoLensFocusStop", "lens motion"}, {"FW", "DoLensZoomStartPositive", "lens motion"},
    {"FW", "DoLensZoomStartNegative", "lens motion"}, {"FW", "DoLensZoomStop", "lens motion"},
    {"DRAVO", "SetAutoSetup", "display"},
    {"DRAVO", "GetDeviceName", "network"},
    {"DRAVO", "GetAspectRatio", "aspect ratio"}, {"DRAVO", "SetAspectRatio", "aspect ratio"},
    {"DRAVO", "WatchAspectRatio", "aspect ratio"}, {"DRAVO", "WatchAspectRatioEnabled", "aspect ratio"},
    {"DRAVO", "GetAspectRatioList", "aspect ratio"},
    {"FW", "GetNativeResolutionWidth", "display"}, {"FW", "WatchNativeResolutionWidth", "display"},
    {"FW", "GetNativeResolutionHeight", "display"}, {"FW", "WatchNativeResolutionHeight", "display"},
    {"DRAVO", "GetDwexRoutes", "extender"}, {"DRAVO", "SetDwexRoutes", "extender"},
    {"DRAVO", "DoDwexResetRoutes", "extender"}, {"DRAVO", "WatchDwexRoutes", "extender"},
    {"DRAVO", "GetDwexInputs", "extender"}, {"DRAVO", "WatchDwexInputs", "extender"},
    {"DRAVO", "WatchDwexOledDisplayMode", "extender"},
    {"DRAVO", "GetAcPowerMode", "identity"},
    {"DRAVO", "SetQuazelPassthrough", "diagnostic"}, {"DRAVO", "SetViaDGNCommand", "diagnostic"},
    {"DRAVO", "GetWithParameterViaDGNCommand", "diagnostic"},
};

// Any space other than "FW" falls to dravoName. The comparison goes through std::string because
// space is a char pointer, and == on two pointers would compare addresses, not text.
std::string keyOf(const Expected& e)
{
    return std::string(e.space) == "FW" ? fwName(e.name) : dravoName(e.name);
}

// First checks that the table has 138 entries and 138 distinct keys, so no class is listed twice.
// Then it looks each key up on a fresh Bench whose device never connected, reporting each missing
// one with its group.
TEST(BasicFamilyRegistry, AllClassesAreRegisteredUnderTheirNames)
{
    ASSERT_EQ(kBasicFamily.size(), 138u);
    std::set<std::string> keys;
    for (const auto& e : kBasicFamily) {
        keys.insert(keyOf(e));
    }
    EXPECT_EQ(keys.size(), 138u) << "the classes are distinct";

    // A device that never connected has them all.
    Bench bench;
    const auto& registry = bench.device->getCmdHandlerMap();
    // Missing classes counted per group, so the final check fails if any group lost a handler.
    std::map<std::string, int> missing;
    for (const auto& e : kBasicFamily) {
        const auto handler = registry.findHandler(keyOf(e));
        EXPECT_TRUE(handler) << keyOf(e) << " (" << e.group << ")";
        if (!handler) {
            ++missing[e.group];
        }
    }
    EXPECT_TRUE(missing.empty());
}

// The expected counts add up to 10+14+6+21+20+20+11+8+5+7+3+13 = 138, the total checked above.
// Adding or moving an entry in kBasicFamily means updating both tests.
TEST(BasicFamilyRegistry, GroupsHaveTheirNumberOfClasses)
{
    std::map<std::string, int> counts;
    for (const auto& e : kBasicFamily) {
        ++counts[e.group];
    }
    const std::map<std::string, int> expected = {
        {"power", 10},   {"identity", 14},     {"date", 6},         {"network", 21}, {"lens motion", 20},
        {"lens position", 20}, {"input", 11}, {"channel", 8},      {"aspect ratio", 5}, {"extender", 7},
        {"diagnostic", 3}, {"display", 13},
    };
    EXPECT_EQ(counts, expected);
}

TEST(BasicFamilyRegistry, TheKeyIsTheClassOfTheCommand)
{
    // The key a handler is found under is the name of the command's own class,
    // the namespace included: the framework's and the device library's classes
    // of one short name would not collide.
    Bench bench;
    const auto& registry = bench.device->getCmdHandlerMap();
    // A framework class and a device library class are both found by their own full type names.
    EXPECT_TRUE(registry.findHandler(Fw::typeName<Fw::GetLensZoom>()));
    // The same short name under the other namespace finds no handler, so the lookup does not match
    // on the short name alone.
    EXPECT_FALSE(registry.findHandler("class Tavrenna::DravoDevice::GetLensZoom"));
    EXPECT_TRUE(registry.findHandler(Fw::typeName<Dravo::GetAspectRatio>()));
    EXPECT_FALSE(registry.findHandler("class Tavrenna::Ostrabel::Device::GetAspectRatio"));
}

} // namespace
} // namespace HandlerBench
