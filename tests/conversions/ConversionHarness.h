#pragma once

// Drives one notification through the watch-conversion table: builds the
// table, makes a watch of the asked kind under the asked key, hands it the
// message and reports what happened as text: "-> <value>" for each value the
// watch received, "quiet" when nothing happened, "fail: <text>" when the
// conversion raised its failure.

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/WatchConversionEngine.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace ConversionTest {

using Tavrenna::Ostrabel::Device::AbstractWatchCmd;

enum class Kind {
    Bool,            // WatchCmd<bool>
    Int,             // WatchCmd<int>
    Text,            // WatchCmd<std::string>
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
};

struct Probe {
    std::shared_ptr<AbstractWatchCmd> watch;
    std::shared_ptr<std::vector<std::string>> received;
};

Probe makeProbe(Kind kind, const std::string& key);

Json::Value parse(const std::string& text);

// {"jsonrpc":"2.0","method":"control:notify","params":<params>}
std::string notification(const std::string& params);

std::string styled(const std::string& messageText);

// Looks the key up in a freshly filled table and runs its handler.
std::string run(const std::string& key, Kind kind, const std::string& messageText);

// The same with a handler of one's own.
std::string runWith(const Tavrenna::DravoDevice::WatchConversion::Handler& handler, const std::string& key, Kind kind,
                    const std::string& messageText);

} // namespace ConversionTest
