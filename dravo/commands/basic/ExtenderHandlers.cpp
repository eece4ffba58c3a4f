// The fibre video extender: its inputs and routes (each route maps a fibre
// output to a selected input), setting and resetting the routing, watching
// inputs and routes through the "extender:" group's own listener, and the
// display mode of the unit's OLED display ("OLD").

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// "result" is the array itself (null: none); any other "result" stores
// nothing and calls no callback.
constexpr auto inputList = &arrayOf<DwexInput, &DravoUtilities::convertResponseToDwexInput>;
constexpr auto routeList = &arrayOf<DwexRoute, &DravoUtilities::convertResponseToDwexRoute>;

} // namespace

//            class          viewed as      access request                                      wait                 source    convert    store          failure
DRAVO_GET_ROW(GetDwexRoutes, GetDwexRoutes, plain, methodRequest("extender:getOutputMappings"), Wait::Unconditional, result(), routeList, Store::Always, failed)
DRAVO_GET_ROW(GetDwexInputs, GetDwexInputs, plain, methodRequest("extender:getInputs"),         Wait::Unconditional, result(), inputList, Store::Always, failed)

//            class              viewed as          access request                                        wait            value    check    check when failure
DRAVO_SET_ROW(DoDwexResetRoutes, DoDwexResetRoutes, plain, methodRequest("extender:resetOutputMappings"), Wait::Callback, nullptr, nullptr, always, failed)

//              class                     access  request               wait            failure
DRAVO_WATCH_ROW(WatchDwexOledDisplayMode, tested, controlListen("OLD"), Wait::Callback, refused)

// The inputs and the routes register through the "extender:" group's own
// listener.
//              class            access  request                                                                   wait            failure
DRAVO_WATCH_ROW(WatchDwexInputs, tested, methodListen("extender:addListener", "extender:notifyInputs"),         Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchDwexRoutes, tested, methodListen("extender:addListener", "extender:notifyOutputMappings"), Wait::Callback, refused)

// A route is the pair (fibre index, selected input). A value of another
// length goes out with null params, and the projector's answer decides the
// outcome.
CmdHandler InlineHandler<SetDwexRoutes>::make(const HandlerBindings& bindings)
{
    const std::string typeName = Ostrabel::Device::typeName<SetDwexRoutes>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<SetDwexRoutes>(command);
        if (!typed)
            return command;
        const std::vector<int> route = typed->getValue();
        Json::Value params;
        if (route.size() == 2) {
            params = Json::Value(Json::objectValue);
            params["fiberIndex"] = route[0];
            params["selectedInput"] = route[1];
        }
        std::string requestText;
        auto future =
            submitMethodRequest(bindings, command, "extender:setOutputMapping", params, requestText, callbacks);
        if (!future)
            return command;
        Detail::settle(Wait::Callback, failed, typeName, *future, command, requestText, callbacks);
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
