// Request helpers of the handlers in NetworkLensVideoHandlers.h.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "protocol/Marshelm.h"

namespace Tavrenna::DravoDevice::Dispatch {

std::optional<std::future<Json::Value>> submitMethodRequest(const HandlerBindings& bindings,
                                                            const std::shared_ptr<Cmd>& command,
                                                            const std::string& method,
                                                            const std::optional<Json::Value>& params,
                                                            std::string& requestText,
                                                            const CmdResultCallbacks& callbacks)
{
    // Only a bound Marshelm is asked for the protocol handler; there is no fallback to the
    // process-wide instance here. A missing device also returns empty before anything is written.
    const auto protocol = bindings.marshelm ? bindings.marshelm->getJsonProtocolHandler() : nullptr;
    if (!protocol || !bindings.device)
        return std::nullopt;
    // The id returned by the writer is submitted along with the written text.
    const int id = params ? protocol->buildJsonRequest(requestText, method, *params)
                          : protocol->getRequestString(requestText, method);
    const auto communicator = bindings.device->getCommunicator();
    // requestText is already written at this point, but a default-constructed future is returned:
    // the optional is not empty, yet the future has no shared state (valid() is false).
    if (!communicator)
        return std::future<Json::Value>();
    return communicator->submitOutgoingRequest(requestText, id, command, callbacks);
}

bool hasProtocolHandler(const HandlerBindings& bindings)
{
    // Falls back to the process-wide instance when none is bound, so this can be true where
    // submitMethodRequest would still send nothing.
    Ostrabel::Protocol::Marshelm& marshelm =
        bindings.marshelm ? *bindings.marshelm : Ostrabel::Protocol::Marshelm::instance();
    return static_cast<bool>(marshelm.getJsonProtocolHandler());
}

bool intEchoed(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value& result = JsonRead::member(response, "result");
    // For example, {"result":{"value":5}} and {"result":5} both match a sent 5.
    const Json::Value& echo = result.type() == Json::objectValue ? JsonRead::member(result, "value") : result;
    return JsonRead::asInt(echo) == JsonRead::asInt(sent);
}

} // namespace Tavrenna::DravoDevice::Dispatch
