#pragma once

// Command handlers written as rows of a table.
//
// Every handler of a command that makes one request takes the same steps:
//   1. typed access   view the command as its class (plain or tested cast);
//   2. request        build and submit one request (control get / set / do /
//                     listen, or a method request that the handler builds;
//                     its params or value may come from the command's
//                     parameter or the watch);
//   3. wait           take the response under one of the wait rules;
//   4. result test    the response is an object with the member "result"
//                     (two rows look at "error" first, see ResultTest);
//   5. success        read, check and store what the answer carries, then call
//                     the success function;
//   6. failure        without "result": report the failure exception of the row.
// What differs between neighbouring commands is never a default here: each
// row states its access, request, wait rule, where its value is read from, how
// it is converted or checked, and which failure it reports. A row is a
// GetSpec, SetSpec or WatchSpec; makeHandler turns it into the handler that a
// device registers. The generic bodies (run, one for each kind of row) carry the
// steps above and nothing that belongs to one command.
//
// Handlers log nothing, take no lock and set no time limit on their wait: the
// framework's execution time-out and the connection, which completes every
// pending request when it is lost, replaced or destroyed, keep a silent
// projector from blocking a thread for ever.

#include "dravo/connection/DravoDevice.h"
#include "dravo/dispatch/ControlCodeRequests.h"
#include "platform/device/BaseDevice.h"
#include "platform/device/Cmd.h"
#include "platform/device/Exceptions.h"
#include "platform/device/GetCmd.h"
#include "platform/device/SetCmd.h"
#include "platform/device/TypeName.h"
#include "platform/device/WatchCmd.h"
#include "protocol/JsonRead.h"

#include <json/value.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tavrenna::Ostrabel::Protocol {
class Marshelm;
}

namespace Tavrenna::DravoDevice::Dispatch {

using Ostrabel::Device::Cmd;
using Ostrabel::Device::CmdHandler;
using Ostrabel::Device::CmdResultCallbacks;

// Device JSON is read only by the project's read rules.
namespace JsonRead = Ostrabel::Protocol::JsonRead;

// What a handler is bound to when the device installs it: the device whose
// communicator it uses (a plain pointer: the handler lives in that device's
// registry) and, for handlers that build their own request, the process-wide
// protocol library object.
struct HandlerBindings {
    DravoDevice* device = nullptr;
    Ostrabel::Protocol::Marshelm* marshelm = nullptr;
};

// ---------------------------------------------------------------- columns

// Step 1. Plain: the command is used as the row's class without a test (the
// framework hands a handler only commands of the class it was registered
// for). TestedCast: a run-time type test; a command of another class is
// returned untouched, nothing is sent and no callback is called. An empty
// command pointer is returned at once by every row.
enum class Access { Plain, TestedCast };

// Step 3.
//   Unconditional  take the response at once; a future without shared state
//                  raises std::future_error out of the handler.
//   ValidFuture    wait only for a valid future; otherwise return.
//   Callback       wait only for a valid future and when the success or the
//                  failure function is set; otherwise return (the request is
//                  sent all the same).
//   None           never wait: return as soon as the request is submitted.
enum class Wait { Unconditional, ValidFuture, Callback, None };

// Step 6: what a response without "result" leads to, when the failure
// function is set.
//   ResponseIndicatesFailure  CmdResponseIndicatesFailureException(type name,
//                             request text, styled response)
//   WatchRegistration         CmdWatchRegistrationException(the same three)
//   NotAvailableNowOnError    CommandNotAvailableNowException(command) when the
//                             response has "error" with a "message"; any other
//                             response calls no callback
//   None                      nothing is reported
enum class Failure { ResponseIndicatesFailure, WatchRegistration, NotAvailableNowOnError, None };

// Step 2: how the request is made.
enum class Form {
    ControlGet,    // DravoDevice::sendControlGet
    ControlSet,    // DravoDevice::sendControlSet (also "control do": a fixed value)
    ControlListen, // DravoDevice::sendControlAddListener with the watch's sendNow flag
    Method         // built here through the bound protocol library object
};

struct Request {
    Form form = Form::ControlGet;
    // The control code, or the method of a method request.
    std::string target;
    // ControlGet: sent as "value" unless null. ControlSet with fixedValue: the
    // value sent in place of the command's value.
    Json::Value value;
    // ControlGet: sent as "modifier" unless null.
    Json::Value modifier;
    // Method: params fixed by the row; when null the params come from the
    // command (SetSpec::value), and without those the request carries an
    // empty "params" array.
    Json::Value params;
    bool fixedValue = false;
    // Control forms: take the protocol handler first and send nothing without
    // one (method requests always do).
    bool protocolFirst = false;
    // A method watch: the watch's sendNow flag is added to the params as
    // "sendNow".
    bool sendNowParam = false;
    // Method: "params" goes out as JSON null (not as the empty array of a
    // request without params).
    bool nullParams = false;
    // Method: every line feed is taken out of the request text before it is
    // submitted, so the text ends with the closing brace and its NUL.
    bool withoutLineFeeds = false;
};

Request controlGet(std::string code, Json::Value value = Json::Value(), Json::Value modifier = Json::Value());
Request controlSet(std::string code);
Request controlDo(std::string code, Json::Value value);
Request controlListen(std::string code);
Request methodRequest(std::string method, Json::Value params = Json::Value());
// A method request whose "params" is JSON null.
Request methodNullParams(std::string method);
// "control:getProperties" {"code": code}, built by the handler.
Request controlProperties(std::string code);
// The same request, with the protocol handler tested before it is sent.
Request protocolFirst(Request request);
// The same method request, submitted without line feeds.
Request withoutLineFeeds(Request request);
// A watch through a method group's own listener method: params
// {"notifyMethod": notifyMethod (a text, or an array of texts), "sendNow":
// the watch's flag}. Without a notification method the params come from the
// watch (WatchSpec::params), "sendNow" added.
Request methodListen(std::string method, Json::Value notifyMethod);
Request methodListen(std::string method);

// Step 5 of a Get: where the value is read from in the response.
struct Source {
    // nullptr: "result" itself; otherwise that member of "result" (a "result"
    // that is not an object has no members).
    const char* member = nullptr;
    // Stands for an absent member.
    Json::Value whenAbsent;
    // An absent member calls no callback at all instead.
    bool silentWhenAbsent = false;
    // A "result" that is neither an object nor null is not read: the row's
    // failure is reported with the three texts instead.
    bool objectOnly = false;
};

Source result();
Source resultMember(const char* member, Json::Value whenAbsent);
Source resultMemberOrSilent(const char* member);
// "result" itself, or its member, only when "result" is an object or null.
Source resultObject();
Source resultObjectMember(const char* member, Json::Value whenAbsent);

// Step 4 of a Get: which members of the response decide the outcome.
//   Strict        "result" present: convert and store; otherwise the row's
//                 failure
//   ErrorFirst    "error" present: its "message" read as text (an absent
//                 message raises the read error) is stored, then the row's
//                 failure; else as Strict
//   ErrorMessage  "error" with "message": the message is stored, then the
//                 row's failure; "error" without "message": nothing at all;
//                 no "error": success, nothing stored ("result" is not read)
// The two error tests store the message only in a row whose result is text
// or a record with a member errorMessage.
enum class ResultTest { Strict, ErrorFirst, ErrorMessage };

// Step 5 of a Get: whether the value is stored without a success function.
//   Always           store, then call the success function if it is set
//   OnlyWithSuccess  read and store only when the success function is set
enum class Store { Always, OnlyWithSuccess };

// What a converter makes of the value it is given.
template <typename T>
struct ReadOutcome {
    enum class Kind {
        Stored,  // store value, report success
        Silent,  // store nothing, call no callback
        Invalid, // store nothing; the failure function gets
                 // CommandParameterValidationException(type name, text)
        Unstored, // store nothing, report success
        Failed    // store nothing; the failure function gets the row's
                  // failure exception (type name, request, styled response)
    };
    Kind kind = Kind::Silent;
    T value{};
    std::string text;

    static ReadOutcome stored(T v) { return ReadOutcome{Kind::Stored, std::move(v), std::string()}; }
    static ReadOutcome silent() { return ReadOutcome{}; }
    static ReadOutcome invalid(std::string t) { return ReadOutcome{Kind::Invalid, T{}, std::move(t)}; }
    static ReadOutcome unstored() { return ReadOutcome{Kind::Unstored, T{}, std::string()}; }
    static ReadOutcome failed() { return ReadOutcome{Kind::Failed, T{}, std::string()}; }
};

struct ReadInput {
    const Json::Value& value;    // what the Source picked
    const Json::Value& response; // the whole response
};

template <typename T>
using Convert = ReadOutcome<T> (*)(const ReadInput& input);

// Converters shared by many rows. JSON is read by the project's read rules
// (protocol/JsonRead.h); a value they cannot convert raises their error out
// of the handler.
namespace Read {
ReadOutcome<int> integer(const ReadInput& input);
ReadOutcome<bool> boolean(const ReadInput& input);
ReadOutcome<std::string> text(const ReadInput& input);

// The value as one converter makes it, always stored.
template <typename T, T (*convert)(const Json::Value&)>
ReadOutcome<T> converted(const ReadInput& input)
{
    return ReadOutcome<T>::stored(convert(input.value));
}
} // namespace Read

// Step 5 of a Set: a test of the answer before the success call; nullptr for
// none. sent is the value (or, for a method request, the params) sent.
using Check = bool (*)(const Json::Value& response, const Json::Value& sent);

// When the check is made.
//   Always           on every response with "result"
//   OnlyWithSuccess  only when the success function is set (nothing is read
//                    otherwise)
enum class CheckWhen { Always, OnlyWithSuccess };

// The framework class whose value a Set row reads: SetCmd<V> for a row viewed
// as a Set class, Cmd for a row without a value of its own.
template <typename C, typename = void>
struct SetValueView {
    using type = Cmd;
};
template <typename C>
struct SetValueView<C, std::void_t<typename C::ValueType>> {
    using type = Ostrabel::Device::SetCmd<typename C::ValueType>;
};

// The value a Set row sends (a method row: its params), made from the command.
template <typename C>
using ValueOf = Json::Value (*)(const typename SetValueView<C>::type& command);

// The params (a method request) or the "value" (a control get) that a Get
// row with a parameter, or a watch row, makes from its command: any command
// class, also one with members of its own (QueryAndVerdictRows.h has the
// query row of a GetWithParameterCmd, made from its parameter alone).
template <typename C>
using CommandParams = Json::Value (*)(C& command);

namespace Value {
Json::Value boolean(const Ostrabel::Device::SetCmd<bool>& command);
Json::Value integer(const Ostrabel::Device::SetCmd<int>& command);
Json::Value text(const Ostrabel::Device::SetCmd<std::string>& command);
} // namespace Value

// ---------------------------------------------------------------- rows

// A Get row; C is the class the command is viewed as (a GetCmd<T>).
template <typename C>
struct GetSpec {
    Access access;
    Request request;
    Wait wait;
    Source source;
    Convert<typename C::ResultType> convert;
    Store store;
    Failure failure;
    CommandParams<C> parameter = nullptr; // nullptr: the request as the row gives it
    ResultTest test = ResultTest::Strict;
};

// A Set, Do or other row that reports only success or failure; C is the class
// the command is viewed as.
template <typename C>
struct SetSpec {
    Access access;
    Request request;
    Wait wait;
    ValueOf<C> value; // nullptr for a fixed value
    Check check;      // nullptr: success on "result"
    CheckWhen checkWhen;
    Failure failure;
};

// A Watch row; C is the watch class (an AbstractWatchCmd).
template <typename C>
struct WatchSpec {
    Access access;
    Request request;
    Wait wait;
    Failure failure;
    CommandParams<C> params = nullptr; // a method watch: params made from the watch
};

// ---------------------------------------------------------------- bodies

// A row as it is bound once for every device: its bindings hold no device
// (the handler of each device adds its own, see DeviceHandler).
template <typename Spec>
struct BoundSpec {
    Spec spec;
    HandlerBindings bindings;
    std::string typeName; // of the registered class: the registry key and the failure texts' first argument
};

namespace Detail {

// Step 2: submits the request. commandValue is, by form: ControlSet the value,
// Method the params, ControlListen the sendNow flag. Empty when the handler is
// to return at once (no protocol handler where the row tests for one).
std::optional<std::future<Json::Value>> send(const Request& request, const HandlerBindings& bindings,
                                             const std::shared_ptr<Cmd>& command, const Json::Value& commandValue,
                                             std::string& requestText, const CmdResultCallbacks& callbacks);

// How a method request writes null params: as an empty "params" array, or
// as null itself (for commands whose params are null by their context).
enum class NullParams { EmptyArray, AsNull };

// A method request with these params, written with the bound protocol
// library object. Empty without a protocol handler: nothing is sent.
// withoutLineFeeds: the text is submitted (and kept for the failure texts)
// with its line feeds taken out.
std::optional<std::future<Json::Value>> sendMethod(const std::string& method, const Json::Value& params,
                                                   const HandlerBindings& bindings,
                                                   const std::shared_ptr<Cmd>& command, std::string& requestText,
                                                   const CmdResultCallbacks& callbacks,
                                                   NullParams nullParams = NullParams::EmptyArray,
                                                   bool withoutLineFeeds = false);

// Step 3: the response, or empty when the handler is to return.
std::optional<Json::Value> await(Wait wait, std::future<Json::Value>& future, const CmdResultCallbacks& callbacks);

// Step 4.
bool holdsResult(const Json::Value& response);
bool holdsError(const Json::Value& response);
// "message" of "error" read as text; absent, it reads as the integer 0, so
// the read error is raised.
std::string errorMessage(const Json::Value& response);
// Whether "error" has a member "message".
bool holdsErrorMessage(const Json::Value& response);
// Whether "result" is an object or null.
bool resultIsObject(const Json::Value& response);

template <typename T, typename = void>
struct RecordsErrorMessage : std::false_type {
};
template <typename T>
struct RecordsErrorMessage<T, std::void_t<decltype(std::declval<T&>().errorMessage)>> : std::true_type {
};

// Stores the device's error message as the result of a Get whose result is
// text, or whose result is a record with a member errorMessage (its other
// members as a new record has them); any other Get keeps its result.
template <typename C>
void storeErrorMessage(C& command, const std::string& message)
{
    using Result = typename C::ResultType;
    if constexpr (std::is_same_v<Result, std::string>) {
        command.setResult(message);
    } else if constexpr (RecordsErrorMessage<Result>::value) {
        Result refusal{};
        refusal.errorMessage = message;
        command.setResult(refusal);
    }
}

void reportSuccess(const std::shared_ptr<Cmd>& command, const CmdResultCallbacks& callbacks);
void reportFailure(Failure failure, const std::string& typeName, const std::shared_ptr<Cmd>& command,
                   const std::string& requestText, const Json::Value& response,
                   const CmdResultCallbacks& callbacks);
void reportInvalid(const std::string& typeName, const std::string& text, const std::shared_ptr<Cmd>& command,
                   const CmdResultCallbacks& callbacks);

// Steps 3 to 6 of a request whose answer only decides which callback is
// called: wait by the rule, then report success on "result" and the failure
// otherwise. Without a wait nothing is reported.
void settle(Wait wait, Failure failure, const std::string& typeName, std::future<Json::Value>& future,
            const std::shared_ptr<Cmd>& command, const std::string& requestText, const CmdResultCallbacks& callbacks);

// The value a Source picks; nullptr when an absent member is to be silent.
const Json::Value* pick(const Source& source, const Json::Value& response);

template <typename C>
std::shared_ptr<C> view(Access access, const std::shared_ptr<Cmd>& command)
{
    if (!command)
        return nullptr;
    if (access == Access::TestedCast)
        return std::dynamic_pointer_cast<C>(command);
    return std::static_pointer_cast<C>(command);
}

} // namespace Detail

// Text of a JSON value as the JSON library's styled writer writes it (three
// blanks a level, ending with a line feed), cut at the bounded styled
// writer's bound: the response text of failures.
std::string styledText(const Json::Value& value);

template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<GetSpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    const GetSpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    std::string requestText;
    const Json::Value parameter = row.parameter ? row.parameter(*typed) : Json::Value();
    auto future = Detail::send(row.request, HandlerBindings{device, bound.bindings.marshelm}, command, parameter,
                               requestText, callbacks);
    if (!future)
        return command;
    const std::optional<Json::Value> response = Detail::await(row.wait, *future, callbacks);
    if (!response)
        return command;
    switch (row.test) {
    case ResultTest::Strict:
        break;
    case ResultTest::ErrorFirst:
        if (Detail::holdsError(*response)) {
            Detail::storeErrorMessage(*typed, Detail::errorMessage(*response));
            Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
            return command;
        }
        break;
    case ResultTest::ErrorMessage:
        if (!Detail::holdsError(*response)) {
            Detail::reportSuccess(command, callbacks);
        } else if (Detail::holdsErrorMessage(*response)) {
            Detail::storeErrorMessage(*typed, Detail::errorMessage(*response));
            Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        }
        return command;
    }
    if (!Detail::holdsResult(*response)) {
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        return command;
    }
    if (row.store == Store::OnlyWithSuccess && !callbacks.success)
        return command;
    if (row.source.objectOnly && !Detail::resultIsObject(*response)) {
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        return command;
    }
    const Json::Value* picked = Detail::pick(row.source, *response);
    if (!picked)
        return command;
    auto outcome = row.convert(ReadInput{*picked, *response});
    using Kind = typename decltype(outcome)::Kind;
    switch (outcome.kind) {
    case Kind::Stored:
        typed->setResult(std::move(outcome.value));
        Detail::reportSuccess(command, callbacks);
        break;
    case Kind::Invalid:
        Detail::reportInvalid(bound.typeName, outcome.text, command, callbacks);
        break;
    case Kind::Unstored:
        Detail::reportSuccess(command, callbacks);
        break;
    case Kind::Failed:
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        break;
    case Kind::Silent:
        break;
    }
    return command;
}

template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<SetSpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    const SetSpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    const Json::Value sent = row.request.fixedValue ? row.request.value
                             : row.value           ? row.value(*typed)
                                                   : Json::Value();
    std::string requestText;
    auto future =
        Detail::send(row.request, HandlerBindings{device, bound.bindings.marshelm}, command, sent, requestText, callbacks);
    if (!future)
        return command;
    const std::optional<Json::Value> response = Detail::await(row.wait, *future, callbacks);
    if (!response)
        return command;
    if (!Detail::holdsResult(*response)) {
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        return command;
    }
    if (row.check) {
        if (row.checkWhen == CheckWhen::OnlyWithSuccess && !callbacks.success)
            return command;
        if (!row.check(*response, sent))
            return command;
    }
    Detail::reportSuccess(command, callbacks);
    return command;
}

template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<WatchSpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    static_assert(std::is_base_of_v<Ostrabel::Device::AbstractWatchCmd, C>, "a watch row views a watch class");
    const WatchSpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    std::string requestText;
    const HandlerBindings bindings{device, bound.bindings.marshelm};
    std::optional<std::future<Json::Value>> future;
    if (row.request.form == Form::Method) {
        Json::Value params = row.params ? row.params(*typed) : row.request.params;
        if (row.request.sendNowParam)
            params["sendNow"] = typed->getSendNow();
        future = Detail::sendMethod(row.request.target, params, bindings, command, requestText, callbacks);
    } else {
        future = Detail::send(row.request, bindings, command, Json::Value(typed->getSendNow()), requestText, callbacks);
    }
    if (future)
        Detail::settle(row.wait, row.failure, bound.typeName, *future, command, requestText, callbacks);
    return command;
}

namespace Detail {
template <typename Spec>
HandlerBindings bindingsFor(const Spec& row, const HandlerBindings& bindings)
{
    // Only handlers that build their own request hold the protocol library;
    // the device is added by each device's handler.
    HandlerBindings bound{nullptr, nullptr};
    if (row.request.form == Form::Method)
        bound.marshelm = bindings.marshelm;
    return bound;
}

// The bound row of class T made by makeRow, shared by the handlers of every
// device. MakeRow is the row maker's own type (a lambda of the place that
// makes the row), so each place keeps its own rows, one per key: the key
// tells apart the rows one place makes (the control code of a control-code
// row; empty where the place always makes the same row). The rows live as
// long as the process: they are reached from here, and the handlers of every
// device point at them.
template <typename T, typename MakeRow>
const BoundSpec<std::invoke_result_t<MakeRow>>* sharedRow(const HandlerBindings& bindings, MakeRow& makeRow,
                                                          const std::string& key)
{
    using Spec = std::invoke_result_t<MakeRow>;
    struct Made {
        std::string key;
        const Ostrabel::Protocol::Marshelm* marshelm;
        const BoundSpec<Spec>* bound;
    };
    static std::mutex* const mutex = new std::mutex;
    static std::vector<Made>* const made = new std::vector<Made>;
    std::lock_guard<std::mutex> lock(*mutex);
    for (const Made& known : *made) {
        if (known.key == key && known.marshelm == bindings.marshelm)
            return known.bound;
    }
    Spec row = makeRow();
    const HandlerBindings bound = bindingsFor(row, bindings);
    made->push_back(Made{key, bindings.marshelm,
                         new BoundSpec<Spec>{std::move(row), bound, Ostrabel::Device::typeName<T>()}});
    return made->back().bound;
}
} // namespace Detail

// The handler of one device: the shared row and the device. Small enough to
// live inside the std::function of the registry without a heap block.
template <typename Spec>
struct DeviceHandler {
    const BoundSpec<Spec>* bound;
    DravoDevice* device;

    std::shared_ptr<Cmd> operator()(std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) const
    {
        return run(*bound, device, std::move(command), callbacks);
    }
};

// The handler of command class T made from the row that makeRow returns. T
// is the registered class (its type name is the registry key and names the
// failures); the row's C is the class the command is viewed as. The row's
// kind picks its body. The row is made and bound once per place and key (see
// Detail::sharedRow) and shared by the handlers of every device, so makeRow
// must make the same row every time for one key, whatever the device.
template <typename T, typename MakeRow>
CmdHandler makeHandler(const HandlerBindings& bindings, MakeRow makeRow, const std::string& key = std::string())
{
    using Spec = std::invoke_result_t<MakeRow>;
    return DeviceHandler<Spec>{Detail::sharedRow<T>(bindings, makeRow, key), bindings.device};
}

} // namespace Tavrenna::DravoDevice::Dispatch

// The named outcome tests of the rows (array test, started test, ...).
#include "dravo/dispatch/OutcomeTests.h"
