#pragma once

// The inline handlers of the network and SNMP, lens, input, channel, aspect
// ratio, video extender and diagnostic commands, one declaration per class;
// the table rows and handlers that define them are in this folder's sources,
// one file per group of commands. Also a few request helpers for the handlers
// of these groups whose request or answer does not fit a table row.

#include "dravo/commands/BasicCommands.h"
#include "dravo/commands/OwnCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

#include <json/value.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavrenna::DravoDevice::Dispatch {

namespace Fw = Ostrabel::Device;

// Network and SNMP settings (NetworkHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetDHCP)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchDHCP)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetIpAddress)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchIpAddress)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetFe0Address)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchFe0Address)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetNetMask)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchNetMask)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetGateway)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchGateway)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetMacAddress)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchMacAddress)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetHostName)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetHostName)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchHostName)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetNewAutoNetworkSettings)
DRAVO_DECLARE_INLINE_HANDLER(SetManualNetworkSettingsCmd)
DRAVO_DECLARE_INLINE_HANDLER(SetSnmpNetworkSettingsCmd)
DRAVO_DECLARE_INLINE_HANDLER(WatchSnmpTrapIp1)
DRAVO_DECLARE_INLINE_HANDLER(GetSnmpTrapIp1)
DRAVO_DECLARE_INLINE_HANDLER(GetDeviceName)

// Lens type, positions, calibration and home position (LensPositionHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetLensType)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetLensHorizontalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensHorizontalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensHorizontalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensHorizontalPositionEnabled)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetLensVerticalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensVerticalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensVerticalPosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensVerticalPositionEnabled)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetLensFocus)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensFocus)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensFocus)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensFocusEnabled)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetLensZoom)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensZoom)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensZoom)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLensZoomEnabled)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoCalibrateLens)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchResetToHomePosition)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoResetToHomePosition)

// Lens steps, runs and moves (LensMotionHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveHorizontalStep)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveVerticalStep)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveFocusStep)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveZoomStep)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveHorizontalRun)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveVerticalRun)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveFocusRun)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLensMoveZoomRun)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveHorizontalStartRight)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveHorizontalStartLeft)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveHorizontalStop)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveVerticalStartUp)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveVerticalStartDown)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensMoveVerticalStop)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensFocusStartPositive)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensFocusStartNegative)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensFocusStop)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensZoomStartPositive)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensZoomStartNegative)
DRAVO_DECLARE_INLINE_HANDLER(Fw::DoLensZoomStop)

// Input, signal and port (InputSignalHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetInput)
DRAVO_DECLARE_INLINE_HANDLER(WatchInput)
DRAVO_DECLARE_INLINE_HANDLER(WatchInputEnabled)
DRAVO_DECLARE_INLINE_HANDLER(GetPortConfigurationList)
DRAVO_DECLARE_INLINE_HANDLER(WatchPortConfigurationList)
DRAVO_DECLARE_INLINE_HANDLER(SetPortConfiguration)
DRAVO_DECLARE_INLINE_HANDLER(WatchPortConfiguration)
DRAVO_DECLARE_INLINE_HANDLER(WatchPortConfigurationEnabled)
DRAVO_DECLARE_INLINE_HANDLER(GetSignalList)
DRAVO_DECLARE_INLINE_HANDLER(WatchSignalList)
DRAVO_DECLARE_INLINE_HANDLER(SetSignal)

// Channels and input information (ChannelHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetInputList)
DRAVO_DECLARE_INLINE_HANDLER(GetChannelInfo)
DRAVO_DECLARE_INLINE_HANDLER(WatchChannelInfo)
DRAVO_DECLARE_INLINE_HANDLER(WatchActiveChannel)
DRAVO_DECLARE_INLINE_HANDLER(WatchVideoThumbnailInfo)
DRAVO_DECLARE_INLINE_HANDLER(SetActiveChannel)
DRAVO_DECLARE_INLINE_HANDLER(SetEditChannel)
DRAVO_DECLARE_INLINE_HANDLER(SetDeleteChannel)

// Aspect ratio (DisplayRatioHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetAspectRatio)
DRAVO_DECLARE_INLINE_HANDLER(SetAspectRatio)
DRAVO_DECLARE_INLINE_HANDLER(WatchAspectRatio)
DRAVO_DECLARE_INLINE_HANDLER(WatchAspectRatioEnabled)
DRAVO_DECLARE_INLINE_HANDLER(GetAspectRatioList)

// Video extender (ExtenderHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetDwexRoutes)
DRAVO_DECLARE_INLINE_HANDLER(SetDwexRoutes)
DRAVO_DECLARE_INLINE_HANDLER(DoDwexResetRoutes)
DRAVO_DECLARE_INLINE_HANDLER(WatchDwexRoutes)
DRAVO_DECLARE_INLINE_HANDLER(GetDwexInputs)
DRAVO_DECLARE_INLINE_HANDLER(WatchDwexInputs)
DRAVO_DECLARE_INLINE_HANDLER(WatchDwexOledDisplayMode)

// Diagnostic pass-through (DiagnosticHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(SetQuazelPassthrough)
DRAVO_DECLARE_INLINE_HANDLER(SetViaDGNCommand)
DRAVO_DECLARE_INLINE_HANDLER(GetWithParameterViaDGNCommand)

// ---------------------------------------------------------------- helpers
// For handlers written out in full rather than as a table row. Each follows
// the same steps as the generic bodies of HandlerTable.h and reuses their
// waits and reports.

// Writes a method request with the bound protocol library object and submits
// it with the command and its callbacks. With params it is written by
// buildJsonRequest (a null params object goes out as null); without, by
// getRequestString (an empty "params" array). Empty when there is no protocol
// handler: nothing is sent.
std::optional<std::future<Json::Value>> submitMethodRequest(const HandlerBindings& bindings,
                                                            const std::shared_ptr<Cmd>& command,
                                                            const std::string& method,
                                                            const std::optional<Json::Value>& params,
                                                            std::string& requestText,
                                                            const CmdResultCallbacks& callbacks);

// True when the process has a JSON-RPC protocol handler; handlers that test
// for one send nothing without it.
bool hasProtocolHandler(const HandlerBindings& bindings);

// The echo of an integer Set: "value" of "result" when "result" is an object
// (an absent "value" reads as 0), otherwise "result" itself (null reads as 0);
// true when it equals the value sent. An echo that is no int raises the JSON
// read error out of the handler.
bool intEchoed(const Json::Value& response, const Json::Value& sent);

// The entries of the member "list" of the value, one converted item each, in
// array order; a null "list" is the empty list. Without "list", or with a
// "list" that is neither an array nor null, nothing is stored and no callback
// is called.
template <typename Item, Item (*convert)(const Json::Value&)>
ReadOutcome<std::vector<Item>> listMember(const ReadInput& input)
{
    if (!JsonRead::isMember(input.value, "list"))
        return ReadOutcome<std::vector<Item>>::silent();
    const Json::Value list = JsonRead::member(input.value, "list");
    if (!JsonRead::isArray(list))
        return ReadOutcome<std::vector<Item>>::silent();
    std::vector<Item> items;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i)
        items.push_back(convert(JsonRead::element(list, i)));
    return ReadOutcome<std::vector<Item>>::stored(std::move(items));
}

// The same for a value that is itself the array.
template <typename Item, Item (*convert)(const Json::Value&)>
ReadOutcome<std::vector<Item>> arrayOf(const ReadInput& input)
{
    if (!JsonRead::isArray(input.value))
        return ReadOutcome<std::vector<Item>>::silent();
    std::vector<Item> items;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(input.value); ++i)
        items.push_back(convert(JsonRead::element(input.value, i)));
    return ReadOutcome<std::vector<Item>>::stored(std::move(items));
}

} // namespace Tavrenna::DravoDevice::Dispatch
