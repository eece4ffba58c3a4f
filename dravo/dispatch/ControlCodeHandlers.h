#pragma once

// The handlers of the commands that do nothing but read, write, trigger or
// watch one control code. DravoDevice::installControlCodeHandler<T> makes one
// from the kind of T and the code it is given; the four kinds are the rows
// below.
//
//   kind   viewed as       access      request                       wait           read / send                failure
//   Get    GetCmd<int>     plain       "control:get" {"code"}        valid future   "value" of "result" (0     response indicates failure
//          GetCmd<bool>                                                             when absent), int / bool
//   Set    SetCmd<int>     plain       "control:set" {"code",        unconditional  the command's value as a   response indicates failure
//          SetCmd<bool>                "value"}                                     JSON integer / boolean
//   Do     Cmd             plain       "control:set" {"code",        callback       the value bound at         response indicates failure
//                                      "value": bound value}                        installation
//   Watch  the class       tested      "control:addListener"         callback       the watch's sendNow flag   response indicates failure
//                          cast        {"code", "sendNow"}                                                     (not watch registration)

#include "dravo/dispatch/HandlerTable.h"

#include <type_traits>

namespace Tavrenna::DravoDevice::Dispatch {

template <typename T>
inline constexpr bool alwaysFalse = false;

// The rows below are made once per class and code, and shared by every device
// (see makeHandler): the code is the key of the row.
template <typename T>
CmdHandler controlCodeHandler(DravoDevice* device, const std::string& code)
{
    using Ostrabel::Device::AbstractWatchCmd;
    using Ostrabel::Device::GetCmd;
    using Ostrabel::Device::SetCmd;
    const HandlerBindings bindings{device, nullptr};
    constexpr Failure failure = Failure::ResponseIndicatesFailure;

    if constexpr (std::is_base_of_v<AbstractWatchCmd, T>) {
        return makeHandler<T>(
            bindings, [&] { return WatchSpec<T>{Access::TestedCast, controlListen(code), Wait::Callback, failure}; },
            code);
    } else if constexpr (std::is_base_of_v<GetCmd<int>, T>) {
        return makeHandler<T>(
            bindings,
            [&] {
                return GetSpec<GetCmd<int>>{Access::Plain, controlGet(code), Wait::ValidFuture,
                                            resultMember("value", 0), Read::integer, Store::Always, failure};
            },
            code);
    } else if constexpr (std::is_base_of_v<GetCmd<bool>, T>) {
        return makeHandler<T>(
            bindings,
            [&] {
                return GetSpec<GetCmd<bool>>{Access::Plain, controlGet(code), Wait::ValidFuture,
                                             resultMember("value", 0), Read::boolean, Store::Always, failure};
            },
            code);
    } else if constexpr (std::is_base_of_v<SetCmd<int>, T>) {
        return makeHandler<T>(
            bindings,
            [&] {
                return SetSpec<SetCmd<int>>{Access::Plain, controlSet(code), Wait::Unconditional, Value::integer, nullptr,
                                            CheckWhen::Always, failure};
            },
            code);
    } else if constexpr (std::is_base_of_v<SetCmd<bool>, T>) {
        return makeHandler<T>(
            bindings,
            [&] {
                return SetSpec<SetCmd<bool>>{Access::Plain, controlSet(code), Wait::Unconditional, Value::boolean, nullptr,
                                             CheckWhen::Always, failure};
            },
            code);
    } else {
        static_assert(alwaysFalse<T>, "a control-code class is a Get or Set of int or bool, or a Watch");
        return {};
    }
}

// A Do row: its key is the code with the value it sends.
template <typename T>
CmdHandler controlCodeDoHandler(DravoDevice* device, const std::string& code, const Json::Value& value)
{
    return makeHandler<T>(
        HandlerBindings{device, nullptr},
        [&] {
            return SetSpec<Cmd>{Access::Plain, controlDo(code, value), Wait::Callback, nullptr, nullptr, CheckWhen::Always,
                                Failure::ResponseIndicatesFailure};
        },
        code + '\n' + value.toStyledString());
}

} // namespace Tavrenna::DravoDevice::Dispatch

namespace Tavrenna::DravoDevice {

template <typename T>
void DravoDevice::installControlCodeHandler(const std::string& code)
{
    m_cmdHandlerMap.addHandler(Ostrabel::Device::typeName<T>(), Dispatch::controlCodeHandler<T>(this, code));
}

template <typename T>
void DravoDevice::installControlCodeHandler(const std::string& code, const Json::Value& value)
{
    m_cmdHandlerMap.addHandler(Ostrabel::Device::typeName<T>(), Dispatch::controlCodeDoHandler<T>(this, code, value));
}

} // namespace Tavrenna::DravoDevice
