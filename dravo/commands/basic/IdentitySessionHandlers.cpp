// Identity, session and system: liveness and family, model name and number,
// projector ID, language, temperature unit, password file, login, password
// change, keep-alive and AC power mode.
//
// Login and password change carry credentials: their request texts never
// reach a log line or a failure text in clear (the failure exceptions mask the
// params of "session:connect" and "session:changePassword"; these handlers log
// nothing).

#include "dravo/commands/basic/BasicHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// Any answer with "result" means the projector is alive.
ReadOutcome<bool> answered(const ReadInput&)
{
    return ReadOutcome<bool>::stored(true);
}

// The factory record ("FCT") is an array of 11 elements: the model name is
// element 7 (a text), the model number element 10 (an integer). An element of
// another type stores nothing and calls no callback.
constexpr Json::ArrayIndex FACTORY_RECORD_SIZE = 11;

template <typename T>
ReadOutcome<T> factoryShape(const ReadInput& input)
{
    if (!JsonRead::isArray(input.value)) {
        return ReadOutcome<T>::invalid("The response " + styledText(input.response) + "does not contain an array");
    }
    if (JsonRead::size(input.value) != FACTORY_RECORD_SIZE) {
        return ReadOutcome<T>::invalid("The response array " + styledText(input.value)
                                       + "does not contain 11 elements");
    }
    return ReadOutcome<T>::silent();
}

ReadOutcome<std::string> modelName(const ReadInput& input)
{
    auto outcome = factoryShape<std::string>(input);
    if (outcome.kind != ReadOutcome<std::string>::Kind::Silent)
        return outcome;
    const Json::Value& element = JsonRead::element(input.value, 7);
    if (element.type() != Json::stringValue)
        return outcome;
    return ReadOutcome<std::string>::stored(JsonRead::asString(element));
}

ReadOutcome<int> modelId(const ReadInput& input)
{
    auto outcome = factoryShape<int>(input);
    if (outcome.kind != ReadOutcome<int>::Kind::Silent)
        return outcome;
    const Json::Value& element = JsonRead::element(input.value, 10);
    if (element.type() != Json::intValue && element.type() != Json::uintValue)
        return outcome;
    return ReadOutcome<int>::stored(JsonRead::asInt(element));
}

Json::Value loginParams(const Fw::SetCmd<Fw::LoginCredentials>& command)
{
    Json::Value params(Json::objectValue);
    params["user"] = command.getValue().user;
    params["pass"] = command.getValue().password;
    return params;
}

Json::Value passwordChangeParams(const Fw::SetCmd<Fw::PasswordChange>& command)
{
    Json::Value params(Json::objectValue);
    params["curr"] = command.getValue().currentPassword;
    params["new"] = command.getValue().newPassword;
    return params;
}

Json::Value keepAliveParams(const Fw::SetCmd<Fw::KeepAliveInfo>& command)
{
    Json::Value params(Json::objectValue);
    params["pid"] = Json::Int64(command.getValue().pid);
    params["sec"] = command.getValue().sec;
    params["name"] = command.getValue().name;
    return params;
}

// A session request succeeded when "result" (null counts as 0) is 0 or 1;
// any other value calls no callback.
bool sessionAccepted(const Json::Value& response, const Json::Value&)
{
    const int value = JsonRead::asInt(JsonRead::member(response, "result"));
    return value == 0 || value == 1;
}

} // namespace

//            class                viewed as          access  request                                 wait               source                    convert        store                  failure
DRAVO_GET_ROW(Fw::GetAlive,        Fw::GetAlive,      tested, methodRequest("system:getFamily"),      Wait::ValidFuture, result(),                 answered,      Store::Always,          failed)
DRAVO_GET_ROW(Fw::GetFamily,       Fw::GetFamily,     tested, methodRequest("system:getFamily"),      Wait::ValidFuture, result(),                 Read::integer, Store::Always,          failed)
DRAVO_GET_ROW(Fw::GetModelID,      Fw::GetModelID,    plain,  controlGet("FCT", 0),                   Wait::ValidFuture, resultMember("value", 0), modelId,       Store::Always,          failed)
DRAVO_GET_ROW(GetModelName,        GetModelName,      plain,  controlGet("FCT", 0),                   Wait::ValidFuture, resultMember("value", 0), modelName,     Store::Always,          failed)
DRAVO_GET_ROW(GetTempUnit,         GetTempUnit,       plain,  controlGet("LOC+TEMP"),                 Wait::ValidFuture, resultMember("value", 0), Read::integer, Store::Always,          failed)
DRAVO_GET_ROW(GetAcPowerMode,      GetAcPowerMode,    plain,  methodRequest("system:getAcPowerMode"), Wait::Callback,    resultMemberOrSilent("powerMode"), Read::text, Store::OnlyWithSuccess, failed)

//            class                viewed as          access  request                                 wait                 value                 check            check when         failure
DRAVO_SET_ROW(Fw::SetLogin,        Fw::SetLogin,      plain,  methodRequest("session:connect"),       Wait::Unconditional, loginParams,          sessionAccepted, CheckWhen::Always, failed)
DRAVO_SET_ROW(Fw::SetNewPassword,  Fw::SetNewPassword, plain, methodRequest("session:changePassword"), Wait::Unconditional, passwordChangeParams, sessionAccepted, CheckWhen::Always, failed)
DRAVO_SET_ROW(Fw::RunHeartBeat,    Fw::RunHeartBeat,  plain,  methodRequest("system:keepAlive"),      Wait::Callback,      keepAliveParams,      nullptr,         CheckWhen::Always, failed)
DRAVO_SET_ROW(Fw::SetId,           Fw::SetId,         plain,  controlSet("ADR"),                      Wait::Callback,      Value::integer,       nullptr,         CheckWhen::Always, failed)

//              class                  access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchId,           tested, controlListen("ADR"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchLanguage,     tested, controlListen("LOC+LANG"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTempUnit,         tested, controlListen("LOC+TEMP"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchPasswordFile, tested, controlListen("SRV+PASS"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
