#pragma once

// Handler rows for command classes whose request is made from members of
// their own (a menu item's code and value, a watched control code, profile
// params that depend on the command's context) and whose answer is read into
// their own accessors. The steps are those of HandlerTable.h:
//
//   1. typed access   plain or tested cast, as any row;
//   2. request        the row's request, with
//                       code    the control code taken from the command
//                               (nullptr: the request's own code);
//                       params  a method request's params, or a control
//                               set's value, made from the command. Method
//                               params are sent exactly as made: null is
//                               sent as null, never as an empty array
//                               (nullptr: the request's own params, or the
//                               fixed value of a control set). A watch sends
//                               its sendNow flag;
//   3. wait           by the row's rule;
//   4. result test    without "result": the row's failure;
//   5. outcome        the class's own reading of the answer (nullptr: plain
//                     success), which stores what it reads and says whether
//                     success, nothing or the row's failure follows.
//
// Rows are written with DRAVO_OWN_ROW, like the rows of HandlerRegistration.h.

#include "dravo/dispatch/HandlerRegistration.h"
#include "dravo/dispatch/HandlerTable.h"

#include <json/value.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace Tavrenna::DravoDevice::Dispatch {

// What follows an answer with "result".
enum class Settled {
    Success, // the success function, when set
    Silent,  // no callback at all
    Failure  // the row's failure exception with its three texts
};

// The control code a command carries.
template <typename C>
using CodeOf = std::string (*)(C& command);

// Reads an answer that holds "result" into the command. withSuccess tells
// whether a success function is set (some outcomes read only then). A value
// of a type the read rules cannot convert raises their error.
template <typename C>
using OwnOutcome = Settled (*)(const Json::Value& response, C& command, bool withSuccess);

// C is the class the command is viewed as.
template <typename C>
struct OwnSpec {
    Access access;
    Request request;
    Wait wait;
    CodeOf<C> code;          // nullptr: request.target
    CommandParams<C> params; // nullptr: request.params, or the fixed value
    OwnOutcome<C> outcome;   // nullptr: success
    Failure failure;
};

template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<OwnSpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    const HandlerBindings bindings{device, bound.bindings.marshelm};
    const OwnSpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    Request request = row.request;
    if (row.code)
        request.target = row.code(*typed);

    std::string requestText;
    std::optional<std::future<Json::Value>> future;
    if (request.form == Form::Method && row.params) {
        future = Detail::sendMethod(request.target, row.params(*typed), bindings, command, requestText,
                                    callbacks, Detail::NullParams::AsNull);
    } else {
        Json::Value value = row.params ? row.params(*typed) : request.value;
        if constexpr (std::is_base_of_v<Ostrabel::Device::AbstractWatchCmd, C>) {
            if (request.form == Form::ControlListen)
                value = typed->getSendNow();
        }
        future = Detail::send(request, bindings, command, value, requestText, callbacks);
    }
    if (!future)
        return command;
    const std::optional<Json::Value> response = Detail::await(row.wait, *future, callbacks);
    if (!response)
        return command;
    if (!Detail::holdsResult(*response)) {
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        return command;
    }
    const Settled settled =
        row.outcome ? row.outcome(*response, *typed, static_cast<bool>(callbacks.success)) : Settled::Success;
    switch (settled) {
    case Settled::Success:
        Detail::reportSuccess(command, callbacks);
        break;
    case Settled::Failure:
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
        break;
    case Settled::Silent:
        break;
    }
    return command;
}

} // namespace Tavrenna::DravoDevice::Dispatch

// One table row: the class, the class its command is viewed as, then the
// columns of OwnSpec in their order. Inside namespace
// Tavrenna::DravoDevice::Dispatch, in a source file.
#define DRAVO_OWN_ROW(Class, ViewedAs, ...)                                                                  \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return OwnSpec<ViewedAs>{__VA_ARGS__}; });                  \
    }
