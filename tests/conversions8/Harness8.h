#pragma once

// Drives one notification through a conversion handler: makes a watch of the
// asked kind under the asked key, hands it the message and reports what
// happened as text: "-> <value>" for each value the watch received (in
// order), "quiet" when nothing happened, "fail: <text>" when the conversion
// raised its failure.

#include "dravo/connection/WatchConversionEngine.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace Conversion8 {

using Tavrenna::Ostrabel::Device::AbstractWatchCmd;

enum class Kind {
    Bool,            // WatchCmd<bool>
    Int,             // WatchCmd<int>
    Text,            // WatchCmd<std::string>
    Byte,            // WatchCmd<unsigned char>
    EdgeBlending,    // WatchEdgeBlending
    LampMap,         // WatchCmd<std::map<int, bool>>
    Event,           // WatchCmd<void*>
    WhiteEdges,      // WatchWhiteEdgeBlending
    BlackEdges,      // WatchBlackEdgeBlending
    EdgeBlendList,   // WatchEdgeBlendingList
    DropDownBase,    // a plain WatchCmd<std::vector<DropDownItemInfo>>
    Thumbnails,      // WatchVideoThumbnailInfo
    Signals,         // WatchSignalList
    PortList,        // WatchPortConfigurationList
    PropertiesBase,  // a plain WatchCmd<std::vector<PropertiesItem>>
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

// The handler of a key as these conversions define it, written out key by
// key in the tests (not read from the registration list). Null for a key
// that is not one of them.
Tavrenna::DravoDevice::WatchConversion::HandlerFunction expectedHandler(const std::string& key);

// Runs the handler with a fresh watch.
std::string runWith(const Tavrenna::DravoDevice::WatchConversion::Handler& handler, const std::string& key, Kind kind,
                    const std::string& messageText);

// Runs the key's handler (expectedHandler).
std::string run(const std::string& key, Kind kind, const std::string& messageText);

// Runs the handler that the communicator's registration put in a table.
std::string runRegistered(const std::string& key, Kind kind, const std::string& messageText);

} // namespace Conversion8
