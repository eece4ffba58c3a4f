/*
 * Gives the device exception family its out-of-line members: each constructor hands its message to
 * DeviceException, which passes it to std::runtime_error, so what() returns that text; copying,
 * assignment and destruction are all defaulted.
 */
#include "transport/TransportExceptions.h"

namespace Tavrenna::Ostrabel::Communication::Exceptions {

DeviceException::DeviceException(const std::string& message) : std::runtime_error(message) {}
DeviceException::DeviceException(const DeviceException& other) = default;
DeviceException& DeviceException::operator=(const DeviceException& other) = default;
DeviceException::~DeviceException() = default;

// Writes the four members of one subclass; every type declared with a string constructor, copy and
// destructor needs one expansion here, or that member has no body and linking fails.
#define WIREVANE_DEFINE_DEVICE_EXCEPTION(Name)                          \
    Name::Name(const std::string& message) : DeviceException(message) {} \
    Name::Name(const Name& other) = default;                            \
    Name& Name::operator=(const Name& other) = default;                 \
    Name::~Name() = default;

WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceAlreadyConnectedException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceConnectionDeniedException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceConnectionResetException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceNotFoundException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DevicePasswordIncorrectException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceReadFailedException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceTimedOutException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceNotConnectedException)
WIREVANE_DEFINE_DEVICE_EXCEPTION(DeviceWriteFailedException)

#undef WIREVANE_DEFINE_DEVICE_EXCEPTION

DeviceNotConnectedException::DeviceNotConnectedException() : DeviceException("Device Not Connected") {}
// The no-argument constructors fix the texts shown, so these two can be thrown without composing a
// message.
DeviceWriteFailedException::DeviceWriteFailedException() : DeviceException("Failed to write to device") {}

} // namespace Tavrenna::Ostrabel::Communication::Exceptions
