// Aspect ratio ("SZP"): read, set and watched, and the list of ratios the
// projector offers. The read names its code by position: its "control:get"
// carries the params as the array ["SZP"].

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"
#include "protocol/MarshalJson.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// ["SZP"], the element made by the protocol library's marshalling of a text.
Json::Value codeByPosition()
{
    const std::string code = "SZP";
    Json::Value params;
    params.append(Ostrabel::Protocol::JsonRPC::MarshalJson::instance().toJson("std::string", &code));
    return params;
}

// "value" of a "result" object (0 when absent; a null "result" reads as 0).
// A "result" of any other type stores nothing and calls no callback.
ReadOutcome<int> currentRatio(const ReadInput& input)
{
    const Json::ValueType type = input.value.type();
    if (type != Json::objectValue && type != Json::nullValue)
        return ReadOutcome<int>::silent();
    return ReadOutcome<int>::stored(JsonRead::asInt(JsonRead::get(input.value, "value", Json::Value(0))));
}

constexpr auto ratioList = &listMember<AspectRatioInfo, &DravoUtilities::convertValueToAspectRatioInfo>;

Json::Value ratioParams(const Fw::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["code"] = "SZP";
    params["value"] = command.getValue();
    return params;
}

} // namespace

//            class               viewed as           access request                                       wait            source    convert       store                   failure
DRAVO_GET_ROW(GetAspectRatio,     GetAspectRatio,     plain, methodRequest("control:get", codeByPosition()), Wait::Callback, result(), currentRatio, Store::Always,          failed)
DRAVO_GET_ROW(GetAspectRatioList, GetAspectRatioList, plain, controlProperties("SZP"),                      Wait::Callback, result(), ratioList,    Store::OnlyWithSuccess, failed)

// A refusal is reported only when it carries "error" with a "message": the
// ratio cannot be set now.
//            class           viewed as       access request                       wait            value        check    check when failure
DRAVO_SET_ROW(SetAspectRatio, SetAspectRatio, plain, methodRequest("control:set"), Wait::Callback, ratioParams, nullptr, always, notAvailable)

//              class                    access  request               wait            failure
DRAVO_WATCH_ROW(WatchAspectRatio,        tested, controlListen("SZP"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchAspectRatioEnabled, tested, controlListen("SZP"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
