#pragma once

// The device object of one projector connection. The framework runs each
// command through the handler this device registered for the command's class;
// every handler reaches the projector through the device's communicator.

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/ReconnectableBaseDevice.h"

#include <QString>

#include <memory>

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

private:
    std::shared_ptr<DravoDeviceCommunicator> m_communicator;
};

// Returns state when it is a known power state (0, 1, 10, 11, 100, 101);
// otherwise throws UnknownPowerStateException.
int validatePowerState(int state);

} // namespace Tavrenna::DravoDevice
