#pragma once

// Two more kinds of handler rows beside the GetSpec, SetSpec and WatchSpec of
// HandlerTable.h, with the same columns where they share a step:
//
//   QuerySpec    a Get whose request params are made from the parameter the
//                command carries (a GetWithParameterCmd). It runs as a GetSpec
//                row: an answer with "result" is converted and stored, whether
//                or not a success function is set, then the success function
//                is called; an answer without "result" reports the row's
//                failure.
//   VerdictSpec  a Set or Do whose outcome is decided by a verdict over the
//                whole answer: success when it passes, the row's failure when
//                it does not. (A SetSpec check only tests answers that carry
//                "result" and stays silent when it fails.)
//
// Rows are written with DRAVO_QUERY_ROW and DRAVO_VERDICT_ROW, like the rows
// of HandlerRegistration.h.

#include "dravo/dispatch/HandlerRegistration.h"
#include "dravo/dispatch/HandlerTable.h"

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>

namespace Tavrenna::DravoDevice::Dispatch {

// The params of a query, made from the command's parameter.
template <typename C>
using ParamsOf = Json::Value (*)(const typename C::ParameterType& parameter);

// Decides whether an answer counts as success. sent is the params that went
// out (a method request) or the value sent (a control-code request).
using Verdict = bool (*)(const Json::Value& response, const Json::Value& sent);

// C is the class the command is viewed as (a GetWithParameterCmd).
template <typename C>
struct QuerySpec {
    Access access;
    Request request;
    Wait wait;
    ParamsOf<C> params;
    Convert<typename C::ResultType> convert;
    Failure failure;
};

// C is the class the command is viewed as; value makes what is sent from it
// (nullptr when the request's params are fixed by the row).
template <typename C>
struct VerdictSpec {
    Access access;
    Request request;
    Wait wait;
    ValueOf<C> value;
    Verdict verdict;
    Failure failure;
};

namespace Read {
// A converter that reads the whole response rather than the value picked
// from it.
template <typename T, T (*convert)(const Json::Value&)>
ReadOutcome<T> wholeResponse(const ReadInput& input)
{
    return ReadOutcome<T>::stored(convert(input.response));
}
} // namespace Read

// A query runs as the Get row it amounts to once its params are made: the
// converter is given "result" and the whole response, and what it makes is
// stored whatever the callbacks.
template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<QuerySpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    const QuerySpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    BoundSpec<GetSpec<C>> asGet{
        GetSpec<C>{row.access, row.request, row.wait, result(), row.convert, Store::Always, row.failure},
        bound.bindings, bound.typeName};
    if (row.params)
        asGet.spec.request.params = row.params(typed->getParameter());
    return run(asGet, device, std::move(command), callbacks);
}

template <typename C>
std::shared_ptr<Cmd> run(const BoundSpec<VerdictSpec<C>>& bound, DravoDevice* device, std::shared_ptr<Cmd> command,
                         const CmdResultCallbacks& callbacks)
{
    const VerdictSpec<C>& row = bound.spec;
    const std::shared_ptr<C> typed = Detail::view<C>(row.access, command);
    if (!typed)
        return command;
    const Json::Value value = row.request.fixedValue ? row.request.value
                              : row.value            ? row.value(*typed)
                                                     : Json::Value();
    std::string requestText;
    auto future =
        Detail::send(row.request, HandlerBindings{device, bound.bindings.marshelm}, command, value, requestText, callbacks);
    if (!future)
        return command;
    const std::optional<Json::Value> response = Detail::await(row.wait, *future, callbacks);
    if (!response)
        return command;
    const bool fixedParams = row.request.form == Form::Method && !row.request.params.isNull();
    if (row.verdict(*response, fixedParams ? row.request.params : value))
        Detail::reportSuccess(command, callbacks);
    else
        Detail::reportFailure(row.failure, bound.typeName, command, requestText, *response, callbacks);
    return command;
}

} // namespace Tavrenna::DravoDevice::Dispatch

// One table row each, inside namespace Tavrenna::DravoDevice::Dispatch in a
// source file: the class, the class its command is viewed as, then the
// columns of QuerySpec or VerdictSpec in their order.
#define DRAVO_QUERY_ROW(Class, ViewedAs, ...)                                                                \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return QuerySpec<ViewedAs>{__VA_ARGS__}; });                \
    }
#define DRAVO_VERDICT_ROW(Class, ViewedAs, ...)                                                              \
    CmdHandler InlineHandler<Class>::make(const HandlerBindings& bindings)                                   \
    {                                                                                                        \
        return makeHandler<Class>(bindings, [] { return VerdictSpec<ViewedAs>{__VA_ARGS__}; });              \
    }
