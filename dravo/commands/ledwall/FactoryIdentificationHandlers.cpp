// Module highlight and tile identification on the wall, and the watches of
// the factory notifications that the wall's Frelmator units send: highlight,
// factory verification, information to display and tile identification.

#include "dravo/commands/ledwall/LedWallHandlers.h"

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"
#include "dravo/commands/ledwall/LedWallRequestItems.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace LedWallItems;

namespace {

// Pattern 4 is shown as pattern 5 in white, pattern 0 as pattern 5 in black;
// every other pattern goes out as it is, without a colour. The value's own
// colour and ports are never sent.
Json::Value moduleHighlight(const Fw::SetCmd<ModuleHighlight>& command)
{
    const ModuleHighlight& v = command.getValue();
    Json::Value item = members({{"id", unitsOrAll(v.id)}, {"pattern", v.pattern}, {"module", numbers(v.module)}});
    if (v.pattern == 4 || v.pattern == 0) {
        item["colorCode"] = v.pattern == 4 ? "#FFFFFF" : "#000000";
        item["pattern"] = 5;
    }
    return oneItem(std::move(item));
}

// The colour goes out as it is, also when empty; the ports are never sent.
Json::Value tileIdentify(const Fw::SetCmd<TileIdentify>& command)
{
    const TileIdentify& v = command.getValue();
    return oneItem(members({{"id", unitsOrAll(v.id)}, {"colorCode", v.colorCode}, {"module", numbers(v.module)}}));
}

constexpr const char* FRELMATOR_LISTENER = "frelmator:addListener";

} // namespace

//            class               viewed as           access request                                               wait                 value            check    check when failure
DRAVO_SET_ROW(SetModuleHighlight, SetModuleHighlight, plain, methodRequest("pavonisFactory:setModuleHighlight"), Wait::Unconditional, moduleHighlight, nullptr, always,    failed)
DRAVO_SET_ROW(SetTileIdentify,    SetTileIdentify,    plain, methodRequest("pavonisFactory:setTileIdentify"),    Wait::Unconditional, tileIdentify,    nullptr, always,    failed)

// The watches register with the Frelmator units' listener method for the
// notification method of each; a command of another class is returned
// untouched.
//              class                       access  request                                                                       wait            failure
DRAVO_WATCH_ROW(WatchModuleHighlight,       tested, methodListen(FRELMATOR_LISTENER, "pavonisFactory:notifyHighlight"),            Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchFactoryVerification,   tested, methodListen(FRELMATOR_LISTENER, "pavonisFactory:notifyFactoryVerification"),  Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchGenericInfoDisplaying, tested, methodListen(FRELMATOR_LISTENER, "pavonisFactory:notifyGenericInfoDisplaying"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileIdentify,          tested, methodListen(FRELMATOR_LISTENER, "pavonisFactory:notifyIdentify"),             Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
