/*
 * Builds one method request whose params are sent exactly as given: the JSON protocol handler
 * writes the request text and returns its id, and the device's communicator submits that text with
 * the id, command and callbacks.
 */
#include "dravo/dispatch/OwnCommandRows.h"

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "protocol/Marshelm.h"

namespace Tavrenna::DravoDevice::Dispatch::Detail {

std::optional<std::future<Json::Value>> sendAsMade(const std::string& method, const Json::Value& params,
                                                   const HandlerBindings& bindings,
                                                   const std::shared_ptr<Cmd>& command, std::string& requestText,
                                                   const CmdResultCallbacks& callbacks)
{
    const auto protocol = bindings.marshelm ? bindings.marshelm->getJsonProtocolHandler() : nullptr;
    if (!protocol)
        return std::nullopt;
    const int id = protocol->buildJsonRequest(requestText, method, params);
    const auto communicator = bindings.device->getCommunicator();
    // By this point requestText is already filled, and the return is a present but invalid future,
    // unlike the empty optional returned when there is no protocol handler.
    if (!communicator)
        return std::future<Json::Value>();
    return communicator->submitOutgoingRequest(requestText, id, command, callbacks);
}

} // namespace Tavrenna::DravoDevice::Dispatch::Detail
