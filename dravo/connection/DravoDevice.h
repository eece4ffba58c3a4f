#pragma once

// The device object of one projector connection. The framework runs each
// command through the handler this device registered for the command's class;
// every handler reaches the projector through the device's communicator.

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/ReconnectableBaseDevice.h"

#include <QString>

#include <json/value.h>

#include <future>
#include <memory>
#include <string>

namespace Tavrenna::DravoDevice {

class DravoDevice : public Ostrabel::Device::ReconnectableBaseDevice {
public:
    explicit DravoDevice(std::shared_ptr<DravoDeviceCommunicator> communicator);
    ~DravoDevice() override;
    DravoDevice(const DravoDevice&) = delete;
    DravoDevice& operator=(const DravoDevice&) = delete;

    // Registers the handler of every command class of the device.
    void installCmdHandlers() override;

    // Re-establishes the connection and waits for the outcome: true when the
    // connection stands again. Waits (with the caller's events handled) for at
    // most twice the socket response time-out (60 s when that is 0) after the
    // communicator's own pause. Requires a communicator.
    bool reconnect() override;

    // The communicator's peer address; empty without a communicator.
    QString getAddress();
    // Notifications are no longer delivered to watches.
    void stopWatches();

    std::shared_ptr<DravoDeviceCommunicator> getCommunicator() const { return m_communicator; }

    // The generic control-code requests: one "control:get", "control:set" or
    // "control:addListener" request for a control code, written into request
    // and submitted with the command and its callbacks. They return the
    // communicator's future of the response, or one without shared state when
    // nothing was submitted. Defined in dravo/dispatch/ControlCodeRequests.h.
    template <typename T>
    std::future<Json::Value> sendControlGet(const std::shared_ptr<T>& command, const std::string& code,
                                            std::string& request, const Json::Value& value,
                                            const Json::Value& modifier,
                                            const Ostrabel::Device::CmdResultCallbacks& callbacks);
    template <typename T>
    std::future<Json::Value> sendControlSet(const std::shared_ptr<T>& command, const std::string& code,
                                            std::string& request, const Json::Value& value,
                                            const Ostrabel::Device::CmdResultCallbacks& callbacks);
    template <typename T>
    std::future<Json::Value> sendControlAddListener(const std::shared_ptr<T>& command, const std::string& code,
                                                    std::string& request, bool sendNow,
                                                    const Ostrabel::Device::CmdResultCallbacks& callbacks);

    // Registers the generic handler of a Get, Set or Watch class that reads,
    // writes or watches one control code; with a value, of a Do class that
    // sends that value. A class already registered keeps its handler.
    // Defined in dravo/dispatch/ControlCodeHandlers.h.
    template <typename T>
    void installControlCodeHandler(const std::string& code);
    template <typename T>
    void installControlCodeHandler(const std::string& code, const Json::Value& value);

private:
    std::shared_ptr<DravoDeviceCommunicator> m_communicator;
};

// Returns state when it is a known power state (0, 1, 10, 11, 100, 101);
// otherwise throws UnknownPowerStateException.
int validatePowerState(int state);

} // namespace Tavrenna::DravoDevice
