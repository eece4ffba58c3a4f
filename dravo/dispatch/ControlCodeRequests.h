#pragma once

// The generic control-code requests of DravoDevice. Each builder makes the
// params, has the process-wide protocol handler write the request text under
// the next id and submits text, id, command and callbacks to the device's
// communicator. It neither waits nor reads the response nor calls a callback:
// that is the calling handler's business. The builders log nothing and keep
// no state.
//
//   "control:get"          {"code"[, "modifier"][, "value"]}  value and
//                          modifier only when they are not null
//   "control:set"          {"code", "value"}                  value always,
//                          null included
//   "control:addListener"  {"code", "sendNow"}                sendNow a JSON
//                          boolean; submitting the watch command registers it
//                          for notifications before the request goes out

#include "dravo/connection/DravoDevice.h"
#include "platform/device/Cmd.h"

#include <json/value.h>

#include <future>
#include <memory>
#include <string>

namespace Tavrenna::DravoDevice::Dispatch {

// The bodies of the builders. A null communicator or a missing protocol
// handler gives a future without shared state; without a protocol handler the
// request text is left as it was.
std::future<Json::Value> submitControlGet(DravoDeviceCommunicator* communicator,
                                          std::shared_ptr<Ostrabel::Device::Cmd> command, const std::string& code,
                                          std::string& request, const Json::Value& value,
                                          const Json::Value& modifier,
                                          const Ostrabel::Device::CmdResultCallbacks& callbacks);
std::future<Json::Value> submitControlSet(DravoDeviceCommunicator* communicator,
                                          std::shared_ptr<Ostrabel::Device::Cmd> command, const std::string& code,
                                          std::string& request, const Json::Value& value,
                                          const Ostrabel::Device::CmdResultCallbacks& callbacks);
std::future<Json::Value> submitControlAddListener(DravoDeviceCommunicator* communicator,
                                                  std::shared_ptr<Ostrabel::Device::Cmd> command,
                                                  const std::string& code, std::string& request, bool sendNow,
                                                  const Ostrabel::Device::CmdResultCallbacks& callbacks);

} // namespace Tavrenna::DravoDevice::Dispatch

namespace Tavrenna::DravoDevice {

template <typename T>
std::future<Json::Value> DravoDevice::sendControlGet(const std::shared_ptr<T>& command, const std::string& code,
                                                     std::string& request, const Json::Value& value,
                                                     const Json::Value& modifier,
                                                     const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    return Dispatch::submitControlGet(m_communicator.get(), std::shared_ptr<Ostrabel::Device::Cmd>(command), code,
                                      request, value, modifier, callbacks);
}

template <typename T>
std::future<Json::Value> DravoDevice::sendControlSet(const std::shared_ptr<T>& command, const std::string& code,
                                                     std::string& request, const Json::Value& value,
                                                     const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    return Dispatch::submitControlSet(m_communicator.get(), std::shared_ptr<Ostrabel::Device::Cmd>(command), code,
                                      request, value, callbacks);
}

template <typename T>
std::future<Json::Value> DravoDevice::sendControlAddListener(const std::shared_ptr<T>& command,
                                                             const std::string& code, std::string& request,
                                                             bool sendNow,
                                                             const Ostrabel::Device::CmdResultCallbacks& callbacks)
{
    return Dispatch::submitControlAddListener(m_communicator.get(), std::shared_ptr<Ostrabel::Device::Cmd>(command),
                                              code, request, sendNow, callbacks);
}

} // namespace Tavrenna::DravoDevice
