// Network and SNMP settings: whether the address comes from DHCP ("NET+DHCP"),
// the addresses of the Ethernet ("NET+ETH0") and fibre Ethernet ("NET+FETH")
// interfaces, subnet mask ("NET+SUB0"), gateway ("NET+GATE"), MAC address
// ("NET+MAC0"), host name ("NET+HOST") and the first SNMP trap address
// ("SNM+TIP1"); switching to automatic addressing and setting a manual or an
// SNMP address with methods of their own.
//
// Addresses and the host name are passed through as given: the projector
// checks their format.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// The echoed host name is "value" of "result" when "result" is an object,
// otherwise "result" itself, so that both answer shapes can be read. Only the
// same bytes confirm the name.
bool hostNameEchoed(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value& result = JsonRead::member(response, "result");
    const Json::Value& echo = result.type() == Json::objectValue ? JsonRead::member(result, "value") : result;
    return JsonRead::asString(echo) == JsonRead::asString(sent);
}

// "message" of the response's "error" object, when there is one.
std::optional<std::string> errorMessage(const Json::Value& response)
{
    const Json::Value& error = JsonRead::member(response, "error");
    if (!JsonRead::isMember(error, "message"))
        return std::nullopt;
    return JsonRead::asString(JsonRead::member(error, "message"));
}

// The settings commands with a method of their own: success on "result";
// otherwise, for a caller with a failure function, the device's message is
// kept on the command before the failure is reported.
template <typename C>
CmdHandler settingsHandler(const HandlerBindings& bindings, std::string method,
                           Json::Value (*paramsOf)(C& command))
{
    const std::string typeName = Ostrabel::Device::typeName<C>();
    return [bindings, method, paramsOf, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<C>(command);
        if (!typed)
            return command;
        std::string requestText;
        auto future = submitMethodRequest(bindings, command, method, paramsOf(*typed), requestText, callbacks);
        if (!future)
            return command;
        const std::optional<Json::Value> response = Detail::await(Wait::Unconditional, *future, callbacks);
        if (Detail::holdsResult(*response)) {
            Detail::reportSuccess(command, callbacks);
            return command;
        }
        if (!callbacks.failure)
            return command;
        if (const auto message = errorMessage(*response))
            typed->setErrorString(*message);
        Detail::reportFailure(failed, typeName, command, requestText, *response, callbacks);
        return command;
    };
}

Json::Value manualParams(SetManualNetworkSettingsCmd& command)
{
    const NetworkSettings settings = command.getSettings();
    Json::Value params(Json::objectValue);
    params["ip"] = settings.ip;
    params["netmask"] = settings.netmask;
    params["gateway"] = settings.gateway;
    return params;
}

Json::Value snmpParams(SetSnmpNetworkSettingsCmd& command)
{
    Json::Value params(Json::objectValue);
    params["snmpIp"] = command.getSettings().snmpIp;
    return params;
}

} // namespace

//            class              viewed as          access request                  wait               source                               convert        store                   failure
DRAVO_GET_ROW(Fw::GetDHCP,       Fw::GetDHCP,       plain, controlGet("NET+DHCP"),  Wait::ValidFuture, resultMember("value", Json::Value()), Read::boolean, Store::Always,          failed)
DRAVO_GET_ROW(Fw::GetIpAddress,  Fw::GetIpAddress,  plain, controlGet("NET+ETH0"),  Wait::ValidFuture, resultMember("value", Json::Value()), Read::text,    Store::Always,          failed)
DRAVO_GET_ROW(Fw::GetFe0Address, Fw::GetFe0Address, plain, controlGet("NET+FETH"),  Wait::ValidFuture, resultMember("value", Json::Value()), Read::text,    Store::Always,          failed)
DRAVO_GET_ROW(GetSnmpTrapIp1,    GetSnmpTrapIp1,    plain, controlGet("SNM+TIP1"),  Wait::ValidFuture, resultMember("value", Json::Value()), Read::text,    Store::Always,          failed)
DRAVO_GET_ROW(GetDeviceName,     GetDeviceName,     plain, controlGet("NET+HOST"),  Wait::ValidFuture, resultMember("value", Json::Value()), Read::text,    Store::Always,          failed)
DRAVO_GET_ROW(Fw::GetNetMask,    Fw::GetNetMask,    plain, controlGet("NET+SUB0"),  Wait::Callback,    resultMember("value", Json::Value()), Read::text,    Store::OnlyWithSuccess, failed)
DRAVO_GET_ROW(Fw::GetGateway,    Fw::GetGateway,    plain, controlGet("NET+GATE"),  Wait::Callback,    resultMember("value", Json::Value()), Read::text,    Store::OnlyWithSuccess, failed)
DRAVO_GET_ROW(Fw::GetMacAddress, Fw::GetMacAddress, plain, controlGet("NET+MAC0"),  Wait::Callback,    resultMember("value", Json::Value()), Read::text,    Store::OnlyWithSuccess, failed)
DRAVO_GET_ROW(Fw::GetHostName,   Fw::GetHostName,   plain, controlGet("NET+HOST"),  Wait::Callback,    resultMember("value", Json::Value()), Read::text,    Store::OnlyWithSuccess, failed)

//            class            viewed as        access request                 wait                 value        check           check when         failure
DRAVO_SET_ROW(Fw::SetHostName, Fw::SetHostName, plain, controlSet("NET+HOST"), Wait::Unconditional, Value::text, hostNameEchoed, CheckWhen::Always, failed)

//              class                access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchDHCP,       tested, controlListen("NET+DHCP"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchIpAddress,  tested, controlListen("NET+ETH0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchFe0Address, tested, controlListen("NET+FETH"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchNetMask,    tested, controlListen("NET+SUB0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchGateway,    tested, controlListen("NET+GATE"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchMacAddress, tested, controlListen("NET+MAC0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchHostName,   tested, controlListen("NET+HOST"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchSnmpTrapIp1,    tested, controlListen("SNM+TIP1"), Wait::Callback, refused)

// Switching to automatic addressing succeeds when the answer has no "error":
// the address the projector then has is read from "result" (a member it
// lacks stays empty). An "error" with a "message" keeps the message in the
// address field before the failure is reported.
CmdHandler InlineHandler<Fw::GetNewAutoNetworkSettings>::make(const HandlerBindings& bindings)
{
    using C = Fw::GetNewAutoNetworkSettings;
    const std::string typeName = Ostrabel::Device::typeName<C>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<C>(command);
        if (!typed)
            return command;
        Json::Value params(Json::objectValue);
        params["auto"] = true;
        std::string requestText;
        auto future = submitMethodRequest(bindings, command, "network:setAddress", params, requestText, callbacks);
        if (!future)
            return command;
        const std::optional<Json::Value> response = Detail::await(Wait::Unconditional, *future, callbacks);
        if (JsonRead::isMember(*response, "error")) {
            if (const auto message = errorMessage(*response))
                typed->setResult(NetworkSettings{*message, std::string(), std::string()});
            Detail::reportFailure(failed, typeName, command, requestText, *response, callbacks);
            return command;
        }
        const Json::Value& result = JsonRead::member(*response, "result");
        NetworkSettings settings;
        if (JsonRead::isMember(result, "ip"))
            settings.ip = JsonRead::asString(JsonRead::member(result, "ip"));
        if (JsonRead::isMember(result, "netmask"))
            settings.netmask = JsonRead::asString(JsonRead::member(result, "netmask"));
        if (JsonRead::isMember(result, "gateway"))
            settings.gateway = JsonRead::asString(JsonRead::member(result, "gateway"));
        typed->setResult(settings);
        Detail::reportSuccess(command, callbacks);
        return command;
    };
}

CmdHandler InlineHandler<SetManualNetworkSettingsCmd>::make(const HandlerBindings& bindings)
{
    return settingsHandler<SetManualNetworkSettingsCmd>(bindings, "network:setAddress", manualParams);
}

CmdHandler InlineHandler<SetSnmpNetworkSettingsCmd>::make(const HandlerBindings& bindings)
{
    return settingsHandler<SetSnmpNetworkSettingsCmd>(bindings, "pavonis:setSnmpIpAddress", snmpParams);
}

} // namespace Tavrenna::DravoDevice::Dispatch
