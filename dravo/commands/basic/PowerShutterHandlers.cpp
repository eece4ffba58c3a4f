// Power, low-voltage override and shutter. The two low-voltage classes are
// control-code classes ("PWR+LOAC"); their handlers are made by the installer.

#include "dravo/commands/basic/BasicHandlers.h"
#include "dravo/connection/DravoDevice.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// Only the known power states are stored; any other raises
// UnknownPowerStateException out of the handler before anything is stored.
ReadOutcome<int> powerState(const ReadInput& input)
{
    return ReadOutcome<int>::stored(validatePowerState(JsonRead::asInt(input.value)));
}

// The device reports 0 for a closed shutter.
ReadOutcome<bool> shutterClosed(const ReadInput& input)
{
    return ReadOutcome<bool>::stored(JsonRead::asInt(input.value) == 0);
}

// The reported state ("value" of "result", -1 when absent) must match the one
// asked for: a closed shutter (true) is reported as 0, an open one as anything
// else.
bool shutterAsRequested(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value& result = JsonRead::member(response, "result");
    const int reported = JsonRead::isMember(result, "value") ? JsonRead::asInt(JsonRead::member(result, "value")) : -1;
    return (reported == 0) == sent.asBool();
}

} // namespace

//            class                    viewed as           access  request                          wait                 source                   convert        store          failure
DRAVO_GET_ROW(GetPower,                GetPower,           plain,  controlGet("PWR"),               Wait::ValidFuture,   resultMember("value", 0), powerState,    Store::Always, failed)
DRAVO_GET_ROW(Fw::GetShutter,          Fw::GetShutter,     plain,  controlGet("SHU"),               Wait::ValidFuture,   resultMember("value", 0), shutterClosed, Store::Always, failed)

//            class                    viewed as           access  request                          wait                 value           check               check when                  failure
// SetPower never waits: its outcome, failure included, reaches callers only
// through the power notifications.
DRAVO_SET_ROW(Fw::SetPower,            Fw::SetCmd<bool>,   tested, controlSet("PWR"),               Wait::None,          Value::boolean, nullptr,            CheckWhen::Always,          Failure::None)
DRAVO_SET_ROW(Fw::SetShutter,          Fw::SetShutter,     plain,  protocolFirst(controlSet("SHU")), Wait::Callback,     Value::boolean, shutterAsRequested, CheckWhen::OnlyWithSuccess, failed)

//              class                    access  request               wait            failure
DRAVO_WATCH_ROW(Fw::WatchPower,          tested, controlListen("PWR"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchPowerEnabled,   tested, controlListen("PWR"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchShutter,        tested, controlListen("SHU"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchShutterEnabled, tested, controlListen("SHU"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
