#pragma once

// Devices of the device library connected to one peer, as the application
// makes them: a communicator and a device around it per projector, the
// device's handlers installed, the connection up.

#include "bench/support/WaitUntil.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"

#include <memory>
#include <string>
#include <vector>

namespace BenchSupport {

struct ConnectedDevice {
    std::shared_ptr<Tavrenna::DravoDevice::DravoDeviceCommunicator> communicator;
    std::shared_ptr<Tavrenna::DravoDevice::DravoDevice> device;
};

// count devices connected to address:port; empty when not all connected.
inline std::vector<ConnectedDevice> connectDevices(const std::string& address, unsigned short port, int count)
{
    std::vector<ConnectedDevice> devices;
    devices.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        ConnectedDevice d;
        d.communicator = std::make_shared<Tavrenna::DravoDevice::DravoDeviceCommunicator>();
        d.device = std::make_shared<Tavrenna::DravoDevice::DravoDevice>(d.communicator);
        d.device->initialize();
        d.communicator->establishConnection(address, port, 10, 10000);
        devices.push_back(std::move(d));
    }
    const bool connected = waitUntil(
        [&] {
            for (const ConnectedDevice& d : devices)
                if (!d.communicator->isConnected())
                    return false;
            return true;
        },
        30000);
    if (!connected)
        devices.clear();
    return devices;
}

} // namespace BenchSupport
