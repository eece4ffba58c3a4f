#pragma once

#include <string>

namespace Tavrenna::Ostrabel::Communication {

// The connection side of a device: connects to the device's address and port.
class IDeviceCommunicator {
public:
    virtual ~IDeviceCommunicator();
    virtual void establishConnection(const std::string& uri, unsigned short port, unsigned int timeoutSeconds,
                                     unsigned int socketResponseTimeoutMS) = 0;
};

} // namespace Tavrenna::Ostrabel::Communication
