// The "DGN" diagnostic pass-through: a caller's array of integers passed
// through as "control:set" or "control:get", and the Quazel pass-through
// switch, an array of 519, the wanted state and the confirmation phrase. What
// the elements mean is the projector's matter; they go out unchanged.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/commands/basic/PassthroughConfirmation.h"
#include "platform/qslog/QsLog.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

constexpr int QUAZEL_PASSTHROUGH_COMMAND = 519;

// The elements in order, 64-bit integers sent whole; an empty list is [].
Json::Value longArray(const Fw::SetCmd<std::vector<long long>>& command)
{
    Json::Value array(Json::arrayValue);
    for (const long long element : command.getValue())
        array.append(Json::Value(static_cast<Json::Int64>(element)));
    return array;
}

} // namespace

//            class             viewed as         access request                            wait            value      check    check when failure
DRAVO_SET_ROW(SetViaDGNCommand, SetViaDGNCommand, plain, protocolFirst(controlSet("DGN")), Wait::Callback, longArray, nullptr, always, failed)

// The answer's text is element 1 of "value" of "result"; an answer of another
// shape stores nothing and calls no callback.
CmdHandler InlineHandler<GetWithParameterViaDGNCommand>::make(const HandlerBindings& bindings)
{
    using C = GetWithParameterViaDGNCommand;
    const std::string typeName = Ostrabel::Device::typeName<C>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<C>(command);
        if (!typed || !hasProtocolHandler(bindings))
            return command;
        Json::Value value(Json::arrayValue);
        for (const int element : typed->getParameter())
            value.append(element);
        std::string requestText;
        auto future = bindings.device->sendControlGet(command, "DGN", requestText, value, Json::Value(), callbacks);
        const std::optional<Json::Value> response = Detail::await(Wait::Callback, future, callbacks);
        if (!response)
            return command;
        if (!Detail::holdsResult(*response)) {
            Detail::reportFailure(failed, typeName, command, requestText, *response, callbacks);
            return command;
        }
        const Json::Value& result = JsonRead::member(*response, "result");
        if (result.type() != Json::objectValue)
            return command;
        const Json::Value answer = JsonRead::get(result, "value", Json::Value(0));
        if (answer.type() != Json::arrayValue || JsonRead::size(answer) < 2)
            return command;
        const Json::Value& text = JsonRead::element(answer, 1);
        if (text.type() != Json::stringValue)
            return command;
        typed->setResult(JsonRead::asString(text));
        Detail::reportSuccess(command, callbacks);
        return command;
    };
}

// Without a configured confirmation phrase nothing is sent: the caller's
// failure function learns why.
CmdHandler InlineHandler<SetQuazelPassthrough>::make(const HandlerBindings& bindings)
{
    using C = SetQuazelPassthrough;
    const std::string typeName = Ostrabel::Device::typeName<C>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<C>(command);
        if (!typed || !hasProtocolHandler(bindings))
            return command;
        const std::optional<std::string> phrase = PassthroughConfirmation::phrase();
        if (!phrase) {
            QLOG_WARN() << "SetQuazelPassthrough: no pass-through confirmation phrase is configured (set it in"
                        << PassthroughConfirmation::ENVIRONMENT_VARIABLE << "); nothing was sent.";
            if (callbacks.failure) {
                callbacks.failure(command, Ostrabel::Device::Exceptions::CommandParameterValidationException(
                                               typeName, std::string("No pass-through confirmation phrase is "
                                                                     "configured (")
                                                             + PassthroughConfirmation::ENVIRONMENT_VARIABLE
                                                             + "); nothing was sent."));
            }
            return command;
        }
        Json::Value value(Json::arrayValue);
        value.append(QUAZEL_PASSTHROUGH_COMMAND);
        value.append(typed->getValue());
        value.append(*phrase);
        std::string requestText;
        auto future = bindings.device->sendControlSet(command, "DGN", requestText, value, callbacks);
        Detail::settle(Wait::Callback, failed, typeName, future, command, requestText, callbacks);
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
