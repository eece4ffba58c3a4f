// Lens positions with their limits: horizontal ("LHO") and vertical ("LVO")
// shift, focus ("FCS") and zoom ("ZOM"), each read, written and watched (the
// position, and whether the control is enabled); the lens type ("UHC+ENAB"),
// lens calibration ("LCB") and the home position ("LCB+HOME").
//
// A position is read with "control:getProperties", so that the answer brings
// the position together with its lower and upper limit.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"
#include "platform/qslog/QsLog.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

using PositionList = std::vector<std::pair<std::string, int>>;

// ("value", position), ("min", lower limit), ("max", upper limit), each only
// when the answer holds it as an int.
constexpr auto positionWithLimits = &Read::converted<PositionList, &DravoUtilities::convertResponseToValueMinMax>;

} // namespace

//            class                          viewed as                      access request                    wait                 source    convert             store          failure
DRAVO_GET_ROW(Fw::GetLensHorizontalPosition, Fw::GetLensHorizontalPosition, plain, controlProperties("LHO"), Wait::Unconditional, result(), positionWithLimits, Store::Always, failed)
DRAVO_GET_ROW(Fw::GetLensVerticalPosition,   Fw::GetLensVerticalPosition,   plain, controlProperties("LVO"), Wait::Unconditional, result(), positionWithLimits, Store::Always, failed)
DRAVO_GET_ROW(Fw::GetLensFocus,              Fw::GetLensFocus,              plain, controlProperties("FCS"), Wait::Unconditional, result(), positionWithLimits, Store::Always, failed)
DRAVO_GET_ROW(Fw::GetLensZoom,               Fw::GetLensZoom,               plain, controlProperties("ZOM"), Wait::Unconditional, result(), positionWithLimits, Store::Always, failed)

//            class                          viewed as                      access request                            wait                 value           check      check when failure
DRAVO_SET_ROW(Fw::SetLensHorizontalPosition, Fw::SetLensHorizontalPosition, plain, protocolFirst(controlSet("LHO")), Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensVerticalPosition,   Fw::SetLensVerticalPosition,   plain, protocolFirst(controlSet("LVO")), Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensFocus,              Fw::SetLensFocus,              plain, protocolFirst(controlSet("FCS")), Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensZoom,               Fw::SetLensZoom,               plain, protocolFirst(controlSet("ZOM")), Wait::Unconditional, Value::integer, intEchoed, always, failed)

//            class                      viewed as                  access request                                                wait            value    check    check when failure
DRAVO_SET_ROW(Fw::DoCalibrateLens,       Fw::DoCalibrateLens,       plain, controlDo("LCB", Json::Value()),                       Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoResetToHomePosition, Fw::DoResetToHomePosition, plain, protocolFirst(controlDo("LCB+HOME", Json::Value())), Wait::Callback, nullptr, nullptr, always, failed)

// The two watches of a position code send the same request; their keys
// ("LHO" and "LHOEnabled", ...) decide what they are given afterwards.
//              class                                  access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchLensHorizontalPosition,        tested, controlListen("LHO"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensHorizontalPositionEnabled, tested, controlListen("LHO"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensVerticalPosition,          tested, controlListen("LVO"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensVerticalPositionEnabled,   tested, controlListen("LVO"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensFocus,                     tested, controlListen("FCS"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensFocusEnabled,              tested, controlListen("FCS"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensZoom,                      tested, controlListen("ZOM"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLensZoomEnabled,               tested, controlListen("ZOM"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchResetToHomePosition,           plain,  controlListen("LCB+HOME"), Wait::Callback, refused)

// The lens type: "UHC" when the projector reports the control as set, "HC or
// HB" when it reports it clear. A projector without the control ("result"
// absent, its error answer included) has an "HC" lens. Only an answer that the
// connection made up itself for a request it could not deliver (its "error"
// is a bare text, where a projector's error is an object) is no answer of the
// projector: that is reported as the failure it is, and nothing is stored.
CmdHandler InlineHandler<Fw::GetLensType>::make(const HandlerBindings& bindings)
{
    using C = Fw::GetLensType;
    const std::string typeName = Ostrabel::Device::typeName<C>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<C>(command);
        if (!typed || !hasProtocolHandler(bindings))
            return command;
        std::string requestText;
        auto future = bindings.device->sendControlGet(command, "UHC+ENAB", requestText, Json::Value(), Json::Value(), callbacks);
        const Json::Value response = future.get();
        if (JsonRead::member(response, "error").type() == Json::stringValue) {
            Detail::reportFailure(failed, typeName, command, requestText, response, callbacks);
            return command;
        }
        std::string lensType = "HC";
        if (Detail::holdsResult(response)) {
            const Json::Value& result = JsonRead::member(response, "result");
            lensType = JsonRead::asBool(JsonRead::member(result, "value")) ? "UHC" : "HC or HB";
        } else {
            QLOG_TRACE() << "GetLensType API not implemented on this projector, defaulting to HC";
        }
        typed->setResult(lensType);
        Detail::reportSuccess(command, callbacks);
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
