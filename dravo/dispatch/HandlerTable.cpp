/*
 * Builds the Request and Source values that table rows are written with, the converters and value
 * makers that many rows share, and the Detail steps that the generic run bodies call in order:
 * send the request, await the response, test it for "result" or "error", then report success, the
 * row's failure or an invalid value. The Request factories only fill fields; the flags they set
 * are read later by send, sendMethod and the watch body. Every step goes through the callbacks
 * passed in, so a missing success or failure function silently skips that report.
 */
#include "dravo/dispatch/HandlerTable.h"

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "protocol/BoundedStyledWriter.h"
#include "protocol/Marshelm.h"

#include <algorithm>

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Ostrabel::Device::Exceptions;

namespace {

// Each factory starts here, so every flag not set by that factory keeps its default of false and
// value, modifier and params stay JSON null.
Request request(Form form, std::string target)
{
    Request made;
    made.form = form;
    made.target = std::move(target);
    return made;
}

} // namespace

Request controlGet(std::string code, Json::Value value, Json::Value modifier)
{
    Request made = request(Form::ControlGet, std::move(code));
    made.value = std::move(value);
    made.modifier = std::move(modifier);
    return made;
}

Request controlSet(std::string code)
{
    return request(Form::ControlSet, std::move(code));
}

// fixedValue makes the Set body send request.value in place of anything made from the command; the
// form stays ControlSet.
Request controlDo(std::string code, Json::Value value)
{
    Request made = controlSet(std::move(code));
    made.value = std::move(value);
    made.fixedValue = true;
    return made;
}

Request controlListen(std::string code)
{
    return request(Form::ControlListen, std::move(code));
}

Request methodRequest(std::string method, Json::Value params)
{
    Request made = request(Form::Method, std::move(method));
    made.params = std::move(params);
    return made;
}

// nullParams makes sendMethod write the null params with buildJsonRequest instead of the
// empty-array request string.
Request methodNullParams(std::string method)
{
    Request made = methodRequest(std::move(method));
    made.nullParams = true;
    return made;
}

// For a code "X" this yields method "control:getProperties" with params {"code": "X"}, sent
// through the method path.
Request controlProperties(std::string code)
{
    Json::Value params(Json::objectValue);
    params["code"] = std::move(code);
    return methodRequest("control:getProperties", std::move(params));
}

Request protocolFirst(Request request)
{
    request.protocolFirst = true;
    return request;
}

Request withoutLineFeeds(Request request)
{
    request.withoutLineFeeds = true;
    return request;
}

// The Watch body adds "sendNow" to these params because sendNowParam is set, giving
// {"notifyMethod": ..., "sendNow": flag}.
Request methodListen(std::string method, Json::Value notifyMethod)
{
    Json::Value params(Json::objectValue);
    params["notifyMethod"] = std::move(notifyMethod);
    Request made = methodRequest(std::move(method), std::move(params));
    made.sendNowParam = true;
    return made;
}

// Params stay null unless the row's params maker supplies them; assigning "sendNow" to a null
// Json::Value turns it into an object holding only that member.
Request methodListen(std::string method)
{
    Request made = methodRequest(std::move(method));
    made.sendNowParam = true;
    return made;
}

Source result()
{
    return Source{};
}

// The Source fields are member, whenAbsent, silentWhenAbsent and objectOnly, in that order.
Source resultMember(const char* member, Json::Value whenAbsent)
{
    return Source{member, std::move(whenAbsent), false};
}

Source resultMemberOrSilent(const char* member)
{
    return Source{member, Json::Value(), true};
}

Source resultObject()
{
    return Source{nullptr, Json::Value(), false, true};
}

Source resultObjectMember(const char* member, Json::Value whenAbsent)
{
    return Source{member, std::move(whenAbsent), false, true};
}

namespace Read {

// These converters never return Silent, Invalid or Failed: either the JsonRead conversion succeeds
// and the value is stored, or its error leaves the handler.
ReadOutcome<int> integer(const ReadInput& input)
{
    return ReadOutcome<int>::stored(JsonRead::asInt(input.value));
}

ReadOutcome<bool> boolean(const ReadInput& input)
{
    return ReadOutcome<bool>::stored(JsonRead::asBool(input.value));
}

ReadOutcome<std::string> text(const ReadInput& input)
{
    return ReadOutcome<std::string>::stored(JsonRead::asString(input.value));
}

} // namespace Read

namespace Value {

Json::Value boolean(const Ostrabel::Device::SetCmd<bool>& command)
{
    return Json::Value(command.getValue());
}

Json::Value integer(const Ostrabel::Device::SetCmd<int>& command)
{
    return Json::Value(command.getValue());
}

Json::Value text(const Ostrabel::Device::SetCmd<std::string>& command)
{
    return Json::Value(command.getValue());
}

} // namespace Value

std::string styledText(const Json::Value& value)
{
    return Ostrabel::Protocol::BoundedStyledWriter::write(value);
}

namespace Detail {

// The device pointer is dereferenced before any form is tested, so the bindings must carry a
// device. Method requests are handled first and never consult protocolFirst, because sendMethod
// tests for a protocol handler itself.
std::optional<std::future<Json::Value>> send(const Request& request, const HandlerBindings& bindings,
                                             const std::shared_ptr<Cmd>& command, const Json::Value& commandValue,
                                             std::string& requestText, const CmdResultCallbacks& callbacks)
{
    DravoDevice& device = *bindings.device;
    if (request.form == Form::Method) {
        // A row's fixed params win; only null row params fall back to the value made from the
        // command.
        const Json::Value& params = request.params.isNull() ? commandValue : request.params;
        return sendMethod(request.target, params, bindings, command, requestText, callbacks,
                          request.nullParams ? NullParams::AsNull : NullParams::EmptyArray, request.withoutLineFeeds);
    }
    // The test uses the process-wide Marshelm instance, not bindings.marshelm, which bindingsFor
    // leaves empty for control rows.
    if (request.protocolFirst && !Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler())
        return std::nullopt;
    switch (request.form) {
    case Form::ControlGet:
        // A Get with a parameter sends it as "value".
        return device.sendControlGet(command, request.target, requestText,
                                     commandValue.isNull() ? request.value : commandValue, request.modifier,
                                     callbacks);
    case Form::ControlSet:
        return device.sendControlSet(command, request.target, requestText, commandValue, callbacks);
    case Form::ControlListen:
        // For a listen, commandValue is the watch's sendNow flag wrapped as JSON, hence asBool.
        return device.sendControlAddListener(command, request.target, requestText, commandValue.asBool(),
                                             callbacks);
    case Form::Method:
        break;
    }
    return std::future<Json::Value>();
}

std::optional<std::future<Json::Value>> sendMethod(const std::string& method, const Json::Value& params,
                                                   const HandlerBindings& bindings,
                                                   const std::shared_ptr<Cmd>& command, std::string& requestText,
                                                   const CmdResultCallbacks& callbacks, NullParams nullParams,
                                                   bool withoutLineFeeds)
{
    // bindings.marshelm is set only for Method rows, so a control row routed here would send
    // nothing.
    const auto protocol = bindings.marshelm ? bindings.marshelm->getJsonProtocolHandler() : nullptr;
    if (!protocol)
        return std::nullopt;
    // Null params with EmptyArray use the plain request string (an empty "params" array); any
    // other case, including null with AsNull, goes through buildJsonRequest. The returned id pairs
    // the submitted request with its response.
    const int id = params.isNull() && nullParams == NullParams::EmptyArray
                       ? protocol->getRequestString(requestText, method)
                       : protocol->buildJsonRequest(requestText, method, params);
    // Line feeds are removed before submission, so the failure texts later show the same text that
    // was sent.
    if (withoutLineFeeds)
        requestText.erase(std::remove(requestText.begin(), requestText.end(), '\n'), requestText.end());
    const auto communicator = bindings.device->getCommunicator();
    // Without a communicator a future without shared state comes back: Unconditional then throws
    // std::future_error, while ValidFuture and Callback return quietly.
    if (!communicator)
        return std::future<Json::Value>();
    return communicator->submitOutgoingRequest(requestText, id, command, callbacks);
}

namespace {

// The response, looked for a while before the handler sleeps on it.
Json::Value responseOf(std::future<Json::Value>& future)
{
    return DravoDeviceCommunicator::awaitResponse(future);
}

} // namespace

std::optional<Json::Value> await(Wait wait, std::future<Json::Value>& future, const CmdResultCallbacks& callbacks)
{
    switch (wait) {
    case Wait::Unconditional:
        return responseOf(future);
    case Wait::ValidFuture:
        if (!future.valid())
            return std::nullopt;
        return responseOf(future);
    case Wait::Callback:
        // With neither callback set there is nobody to tell, so the handler returns without
        // blocking on the response.
        if (!future.valid() || (!callbacks.success && !callbacks.failure))
            return std::nullopt;
        return responseOf(future);
    case Wait::None:
        break;
    }
    return std::nullopt;
}

// A response that is not an object, such as an array or a bare value, never counts as holding
// "result".
bool holdsResult(const Json::Value& response)
{
    return response.type() == Json::objectValue && JsonRead::isMember(response, "result");
}

bool holdsError(const Json::Value& response)
{
    return JsonRead::isMember(response, "error");
}

std::string errorMessage(const Json::Value& response)
{
    return JsonRead::asString(JsonRead::get(JsonRead::member(response, "error"), "message", Json::Value(0)));
}

bool holdsErrorMessage(const Json::Value& response)
{
    return JsonRead::isMember(JsonRead::member(response, "error"), "message");
}

// A null "result" also passes, so objectOnly rows accept it and read it through pick.
bool resultIsObject(const Json::Value& response)
{
    const Json::ValueType type = JsonRead::member(response, "result").type();
    return type == Json::objectValue || type == Json::nullValue;
}

void reportSuccess(const std::shared_ptr<Cmd>& command, const CmdResultCallbacks& callbacks)
{
    if (callbacks.success)
        callbacks.success(command);
}

void reportFailure(Failure failure, const std::string& typeName, const std::shared_ptr<Cmd>& command,
                   const std::string& requestText, const Json::Value& response,
                   const CmdResultCallbacks& callbacks)
{
    // Without a failure function no failure form is evaluated at all.
    if (!callbacks.failure)
        return;
    switch (failure) {
    case Failure::ResponseIndicatesFailure:
        callbacks.failure(command, CmdResponseIndicatesFailureException(typeName, requestText, styledText(response)));
        break;
    case Failure::WatchRegistration:
        callbacks.failure(command, CmdWatchRegistrationException(typeName, requestText, styledText(response)));
        break;
    case Failure::NotAvailableNowOnError:
        // The type test comes first; a non-object response, or "error" without "message", reports
        // nothing.
        if (response.type() == Json::objectValue && JsonRead::isMember(response, "error")
            && JsonRead::isMember(JsonRead::member(response, "error"), "message")) {
            callbacks.failure(command, CommandNotAvailableNowException(command));
        }
        break;
    case Failure::None:
        break;
    }
}

void reportInvalid(const std::string& typeName, const std::string& text, const std::shared_ptr<Cmd>& command,
                   const CmdResultCallbacks& callbacks)
{
    if (callbacks.failure)
        callbacks.failure(command, CommandParameterValidationException(typeName, text));
}

// Used by watch rows: when await returns empty, neither callback is called, even though the
// request went out.
void settle(Wait wait, Failure failure, const std::string& typeName, std::future<Json::Value>& future,
            const std::shared_ptr<Cmd>& command, const std::string& requestText, const CmdResultCallbacks& callbacks)
{
    const std::optional<Json::Value> response = await(wait, future, callbacks);
    if (!response)
        return;
    if (holdsResult(*response))
        reportSuccess(command, callbacks);
    else
        reportFailure(failure, typeName, command, requestText, *response, callbacks);
}

// The returned pointer refers either into response or into the shared row's whenAbsent, so it
// stays valid only while that response is alive. Checks run in order: no member, then present
// member, then silent, then the fallback value.
const Json::Value* pick(const Source& source, const Json::Value& response)
{
    const Json::Value& result = JsonRead::member(response, "result");
    if (!source.member)
        return &result;
    if (JsonRead::isMember(result, source.member))
        return &JsonRead::member(result, source.member);
    if (source.silentWhenAbsent)
        return nullptr;
    return &source.whenAbsent;
}

} // namespace Detail

} // namespace Tavrenna::DravoDevice::Dispatch
