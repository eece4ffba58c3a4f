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
    const ModuleHighlight& value = command.getValue();
    Json::Value item(Json::objectValue);
    item["id"] = unitsOrAll(value.id);
    item["pattern"] = value.pattern;
    item["module"] = numbers(value.module);
    if (value.pattern == 4 || value.pattern == 0) {
        item["colorCode"] = value.pattern == 4 ? "#FFFFFF" : "#000000";
        item["pattern"] = 5;
    }
    return oneItem(std::move(item));
}

// The colour goes out as it is, also when empty; the ports are never sent.
Json::Value tileIdentify(const Fw::SetCmd<TileIdentify>& command)
{
    const TileIdentify& value = command.getValue();
    Json::Value item(Json::objectValue);
    item["id"] = unitsOrAll(value.id);
    item["colorCode"] = value.colorCode;
    item["module"] = numbers(value.module);
    return oneItem(std::move(item));
}

constexpr const char* FRELMATOR_LISTENER = "frelmator:addListener";

} // namespace

//            class               viewed as           access request                                               wait                 value            check    check when failure
DRAVO_SET_ROW(SetModuleHighlight, SetModuleHighlight, plain, methodRequest("pavonisFactory:setModuleHighlight"), Wait::Unconditional, moduleHighlight, nullptr, always,    failed)
DRAVO_SET_ROW(SetTileIdentify,    SetTileIdentify,    plain, methodRequest("pavonisFactory:setTileIdentify"),    Wait::Unconditional, tileIdentify,    nullptr, always,    failed)

// The watches register with the Frelmator units' listener method for the
// notification method of each.
CmdHandler InlineHandler<WatchModuleHighlight>::make(const HandlerBindings& bindings)
{
    return methodListenerHandler<WatchModuleHighlight>(bindings, FRELMATOR_LISTENER,
                                                       Json::Value("pavonisFactory:notifyHighlight"));
}

CmdHandler InlineHandler<WatchFactoryVerification>::make(const HandlerBindings& bindings)
{
    return methodListenerHandler<WatchFactoryVerification>(bindings, FRELMATOR_LISTENER,
                                                           Json::Value("pavonisFactory:notifyFactoryVerification"));
}

CmdHandler InlineHandler<WatchGenericInfoDisplaying>::make(const HandlerBindings& bindings)
{
    return methodListenerHandler<WatchGenericInfoDisplaying>(bindings, FRELMATOR_LISTENER,
                                                             Json::Value("pavonisFactory:notifyGenericInfoDisplaying"));
}

CmdHandler InlineHandler<WatchTileIdentify>::make(const HandlerBindings& bindings)
{
    return methodListenerHandler<WatchTileIdentify>(bindings, FRELMATOR_LISTENER,
                                                    Json::Value("pavonisFactory:notifyIdentify"));
}

} // namespace Tavrenna::DravoDevice::Dispatch
