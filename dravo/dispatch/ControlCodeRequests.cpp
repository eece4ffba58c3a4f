/*
 * Builds the params of the three control-code requests and sends each through one shared submit
 * step. Each builder starts from {"code": code}, adds its own members and names its method. submit
 * asks the process-wide Marshelm instance for its JSON protocol handler, has it write the request
 * and return the id. It then hands request, id, command and callbacks to the communicator and
 * returns that future as it is.
 */
#include "dravo/dispatch/ControlCodeRequests.h"

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "protocol/Marshelm.h"

namespace Tavrenna::DravoDevice::Dispatch {

using Ostrabel::Device::Cmd;
using Ostrabel::Device::CmdResultCallbacks;

namespace {

// Writes the request under the next id and submits it; without a protocol
// handler nothing is written or submitted and the future has no shared state.
std::future<Json::Value> submit(DravoDeviceCommunicator* communicator, std::shared_ptr<Cmd> command,
                                const char* method, const Json::Value& params, std::string& request,
                                const CmdResultCallbacks& callbacks)
{
    // The handler is looked up on every call, so each request uses whatever handler Marshelm holds
    // at that moment.
    const auto protocol = Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    if (!protocol)
        return {};
    // The request is written and its id taken before the communicator is checked, so with a null
    // communicator the caller still gets the request text though nothing is submitted.
    const int id = protocol->buildJsonRequest(request, method, params);
    if (!communicator)
        return {};
    return communicator->submitOutgoingRequest(request, id, std::move(command), callbacks);
}

Json::Value codeParams(const std::string& code)
{
    Json::Value params(Json::objectValue);
    params["code"] = code;
    return params;
}

} // namespace

std::future<Json::Value> submitControlGet(DravoDeviceCommunicator* communicator, std::shared_ptr<Cmd> command,
                                          const std::string& code, std::string& request, const Json::Value& value,
                                          const Json::Value& modifier, const CmdResultCallbacks& callbacks)
{
    Json::Value params = codeParams(code);
    // Null members are left out: a get with only a code sends {"code": code}.
    if (!value.isNull())
        params["value"] = value;
    if (!modifier.isNull())
        params["modifier"] = modifier;
    return submit(communicator, std::move(command), "control:get", params, request, callbacks);
}

std::future<Json::Value> submitControlSet(DravoDeviceCommunicator* communicator, std::shared_ptr<Cmd> command,
                                          const std::string& code, std::string& request, const Json::Value& value,
                                          const CmdResultCallbacks& callbacks)
{
    Json::Value params = codeParams(code);
    // Set writes the value unconditionally, so a null value goes out as "value": null.
    params["value"] = value;
    return submit(communicator, std::move(command), "control:set", params, request, callbacks);
}

std::future<Json::Value> submitControlAddListener(DravoDeviceCommunicator* communicator,
                                                  std::shared_ptr<Cmd> command, const std::string& code,
                                                  std::string& request, bool sendNow,
                                                  const CmdResultCallbacks& callbacks)
{
    Json::Value params = codeParams(code);
    params["sendNow"] = sendNow;
    return submit(communicator, std::move(command), "control:addListener", params, request, callbacks);
}

} // namespace Tavrenna::DravoDevice::Dispatch
