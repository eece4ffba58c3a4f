#pragma once

// Drives one notification through a conversion handler: makes a watch of the
// asked kind under the asked key, hands it the message and reports what
// happened as text: "-> <value>" for each value the watch received (in
// order), "quiet" when nothing happened, "fail: <text>" when the conversion
// raised its failure, "error: <text> after <n>" when a read error or a
// converter's own exception ended the handling after n values.
//
// Shared by the conversion test binaries (tests/conversions and
// tests/conversions-ledwall), which both compile ConversionHarness.cpp.

#include "dravo/connection/WatchConversionEngine.h"

#include <json/value.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ConversionTest {

using Tavrenna::Ostrabel::Device::AbstractWatchCmd;

enum class Kind {
    Bool,            // WatchCmd<bool>
    Int,             // WatchCmd<int>
    Text,            // WatchCmd<std::string>
    Byte,            // WatchCmd<unsigned char>
    Date,            // WatchCmd<QDate>
    Time,            // WatchCmd<QTime>
    Message,         // WatchCmd<DravoWatchCandidateMsg>
    Keys,            // WatchKeys
    StatusGroups,    // WatchStatusGroups
    StatusItems,     // WatchStatusItems
    StatusAlarms,    // WatchStatusAlarms
    StatusItemList,  // a plain WatchCmd<std::vector<StatusItem>>
    Menu,            // WatchMenuItem
    MenuBase,        // a plain WatchCmd<std::shared_ptr<MenuItem>>
    DropDown,        // WatchDropDownList
    DropDownBase,    // a plain WatchCmd<std::vector<DropDownItemInfo>>
    WarpList,        // WatchWarpList
    PatternList,     // WatchTestPatternList
    PropertiesBase,  // a plain WatchCmd<std::vector<PropertiesItem>>
    LensPairs,       // WatchLensZoom
    Shutter,         // WatchShutter
    HostName,        // WatchHostName
    Power,           // WatchPower
    EdgeBlending,    // WatchEdgeBlending
    LampMap,         // WatchCmd<std::map<int, bool>>
    Event,           // WatchCmd<void*>
    WhiteEdges,      // WatchWhiteEdgeBlending
    BlackEdges,      // WatchBlackEdgeBlending
    EdgeBlendList,   // WatchEdgeBlendingList
    Thumbnails,      // WatchVideoThumbnailInfo
    Signals,         // WatchSignalList
    PortList,        // WatchPortConfigurationList
    Channels,        // WatchChannelInfo
    LampStatus,      // WatchLampStatus
    LampStatusBase,  // a plain WatchCmd<std::vector<LampStatusInfo>>
    LampCooldown,    // WatchLampCooldownTime
    SystemCooldown,  // WatchSystemCooldownTime
    Laser,           // WatchCmd<LaserDriveInfo>
    DwexRoutes,      // WatchDwexRoutes
    DwexInputs,      // WatchDwexInputs
    Highlight,       // WatchModuleHighlight
    HighlightBase,   // a plain WatchCmd<ModuleHighlight>
    Verification,    // WatchFactoryVerification
    InfoDisplay,     // WatchGenericInfoDisplaying
    Identify,        // WatchTileIdentify
};

struct Probe {
    std::shared_ptr<AbstractWatchCmd> watch;
    std::shared_ptr<std::vector<std::string>> received;
};

Probe makeProbe(Kind kind, const std::string& key);

Json::Value parse(const std::string& text);

// {"jsonrpc":"2.0","method":"control:notify","params":<params>}
std::string notification(const std::string& params);
// {"jsonrpc":"2.0","method":<method>,"params":<params>}
std::string notification(const std::string& method, const std::string& params);

std::string styled(const std::string& messageText);

// Runs the handler with a fresh watch.
std::string runWith(const Tavrenna::DravoDevice::WatchConversion::Handler& handler, const std::string& key, Kind kind,
                    const std::string& messageText);

// Looks the key up in a freshly filled table and runs its handler.
std::string run(const std::string& key, Kind kind, const std::string& messageText);

// The 164 keys of the conversion table in registration order, written out
// here independently of the registration list.
const std::vector<std::string>& registrationKeys();

// ---------------------------------------------------------------------------
// Rows of the key tables: (key, watch, message) -> expected outcome.

struct Case {
    std::string key;
    Kind kind;
    std::string message;
    std::string expected;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.key << " " << c.message;
}

inline std::string N(const std::string& params) { return notification(params); }
inline std::string M(const std::string& method, const std::string& params) { return notification(method, params); }
inline std::string fail(const std::string& text) { return "fail: " + text; }
// The text followed by the message in the styled form.
inline std::string failStyled(const std::string& text, const std::string& message)
{
    return fail(text + styled(message));
}

inline const std::string NO_PARAMS = R"({"jsonrpc":"2.0","method":"control:notify"})";
inline const std::string ARRAY_MESSAGE = R"([{"params":{"value":1}}])";

} // namespace ConversionTest
