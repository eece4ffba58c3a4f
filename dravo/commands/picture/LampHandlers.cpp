// Lamps: the status list of all lamps and the "lamp:" watches of status and
// cool-down time, the lamp life threshold ("LPL"), automatic redundancy
// ("LSF"), limited-power operation ("LOP") and the Lumarek lamp selection
// ("LOP+MULT"), one bit mask for up to six lamps, with whether the last two
// controls are enabled.

#include "dravo/commands/picture/PictureHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// Text members the device sends as null read as this text.
const std::string UNKNOWN_TEXT = "Unknown";

// "control:get" with the code as the one positional param.
Request positionalGet(const char* code)
{
    Json::Value params(Json::arrayValue);
    params.append(code);
    return methodRequest("control:get", params);
}

// The lamp list: an array (null: no lamps) of one object per lamp; any other
// "result" stores nothing and calls no callback.
ReadOutcome<std::vector<LampStatusInfo>> lampList(const ReadInput& input)
{
    if (!JsonRead::isArray(input.value))
        return ReadOutcome<std::vector<LampStatusInfo>>::silent();
    return ReadOutcome<std::vector<LampStatusInfo>>::stored(
        DravoUtilities::convertResponseToLampStatusInfo(input.value, UNKNOWN_TEXT));
}

// The answer to a positional get: null or an object; the number is its
// "value" (as in the control-code gets and these controls' notifications),
// absent or with a null "result" 0. Any other "result" stores nothing and
// calls no callback.
std::optional<Json::Value> positionalValue(const ReadInput& input)
{
    const Json::ValueType type = input.value.type();
    if (type != Json::nullValue && type != Json::objectValue)
        return std::nullopt;
    return JsonRead::get(input.value, "value", Json::Value(0));
}

ReadOutcome<bool> redundancyFrom(const ReadInput& input)
{
    const std::optional<Json::Value> value = positionalValue(input);
    return value ? ReadOutcome<bool>::stored(JsonRead::asBool(*value)) : ReadOutcome<bool>::silent();
}

ReadOutcome<int> limitedPowerFrom(const ReadInput& input)
{
    const std::optional<Json::Value> value = positionalValue(input);
    return value ? ReadOutcome<int>::stored(JsonRead::asInt(*value)) : ReadOutcome<int>::silent();
}

ReadOutcome<std::map<int, bool>> lampSelectionFrom(const ReadInput& input)
{
    const std::optional<Json::Value> value = positionalValue(input);
    if (!value)
        return ReadOutcome<std::map<int, bool>>::silent();
    return ReadOutcome<std::map<int, bool>>::stored(
        DravoUtilities::convertResponseToLumarekLampInfo(JsonRead::asInt(*value)));
}

Json::Value lampMask(const Fw::SetCmd<std::map<int, bool>>& command)
{
    return Json::Value(DravoUtilities::convertLumarekLampInfoToBitmask(command.getValue()));
}

} // namespace

//            class                       viewed as                   access request                            wait                 source                          convert            store          failure
DRAVO_GET_ROW(GetLampStatus,              GetLampStatus,              plain, methodRequest("lamp:getStatus"),   Wait::Unconditional, result(),                       lampList,          Store::Always, failed)
DRAVO_GET_ROW(GetLampLifeThreshold,       GetLampLifeThreshold,       plain, controlGet("LPL"),                 Wait::ValidFuture,   resultMember("value", 0),       Read::integer,     Store::Always, failed)
DRAVO_GET_ROW(GetLampAutoRedundancy,      GetLampAutoRedundancy,      plain, positionalGet("LSF"),              Wait::Callback,      result(),                       redundancyFrom,    Store::Always, failed)
DRAVO_GET_ROW(GetLimitedPowerLamp,        GetLimitedPowerLamp,        plain, positionalGet("LOP"),              Wait::Callback,      result(),                       limitedPowerFrom,  Store::Always, failed)
DRAVO_GET_ROW(GetLumarekLamps,            GetLumarekLamps,            plain, positionalGet("LOP+MULT"),         Wait::Callback,      result(),                       lampSelectionFrom, Store::Always, failed)
// "enabled" is read only from a "result" object that has it; otherwise
// nothing is stored and no callback is called.
DRAVO_GET_ROW(GetLimitedPowerLampEnabled, GetLimitedPowerLampEnabled, plain, controlProperties("LOP"),          Wait::Callback,      resultMemberOrSilent("enabled"), Read::boolean,   Store::Always, failed)
DRAVO_GET_ROW(GetLumarekLampsEnabled,     GetLumarekLampsEnabled,     plain, controlProperties("LOP+MULT"),     Wait::Callback,      resultMemberOrSilent("enabled"), Read::boolean,   Store::Always, failed)

// The three Sets of these controls report a device that refuses them now
// ("error" with a "message") as not available; any other answer without
// "result" calls no callback.
//            class                  viewed as              access request                               wait            value           check    check when failure
DRAVO_SET_ROW(SetLampLifeThreshold,  SetLampLifeThreshold,  plain, controlSet("LPL"),                    Wait::Callback, Value::integer, nullptr, always,    failed)
DRAVO_SET_ROW(SetLampAutoRedundancy, SetLampAutoRedundancy, plain, protocolFirst(controlSet("LSF")),      Wait::Callback, Value::boolean, nullptr, always,    notAvailable)
DRAVO_SET_ROW(SetLimitedPowerLamp,   SetLimitedPowerLamp,   plain, protocolFirst(controlSet("LOP")),      Wait::Callback, Value::integer, nullptr, always,    notAvailable)
DRAVO_SET_ROW(SetLumarekLamps,       SetLumarekLamps,       plain, protocolFirst(controlSet("LOP+MULT")), Wait::Callback, lampMask,       nullptr, always,    notAvailable)

//              class                         access  request                                                    wait            failure
DRAVO_WATCH_ROW(WatchLampStatus,              tested, methodListen("lamp:addListener", "lamp:notifyStatus"),       Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLampCooldownTime,        tested, methodListen("lamp:addListener", "lamp:notifyCooldownTime"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLampLifeThreshold,       tested, controlListen("LPL"),                                        Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLampAutoRedundancy,      tested, controlListen("LSF"),                                        Wait::Callback, refused)
// The two watches of each control send the same registration; they differ in
// the notification values they receive ("LOP" / "LOPEnabled", "LOP+MULT" /
// "LOP+MULTEnabled").
DRAVO_WATCH_ROW(WatchLimitedPowerLamp,        tested, controlListen("LOP"),                                        Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLimitedPowerLampEnabled, tested, controlListen("LOP"),                                        Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLumarekLamps,            tested, controlListen("LOP+MULT"),                                   Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchLumarekLampsEnabled,     tested, controlListen("LOP+MULT"),                                   Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
