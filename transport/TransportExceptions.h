/*
 * Declares the transport's exception types as one hierarchy under DeviceException, itself a
 * std::runtime_error, so a handler can catch one kind by its type, the whole family as
 * DeviceException, or everything as std::runtime_error. Most subclasses come from one macro and
 * take only a message; two also have a constructor without one.
 */
#pragma once

// Failures of the TCP client. Only DeviceException, DeviceNotConnectedException
// and DeviceWriteFailedException are thrown by the client itself; the others
// complete the library's published family.

#include <stdexcept>
#include <string>

namespace Tavrenna::Ostrabel::Communication::Exceptions {

// Root of the family; the constructor is explicit, so a plain string never turns into an exception
// by implicit conversion.
class DeviceException : public std::runtime_error {
public:
    explicit DeviceException(const std::string& message);
    DeviceException(const DeviceException& other);
    DeviceException& operator=(const DeviceException& other);
    ~DeviceException() override;
};

// Stamps out a subclass that adds nothing but forwarding members; it is undefined right after use
// so the name does not reach files that include this header.
#define WIREVANE_DECLARE_DEVICE_EXCEPTION(Name)                 \
    class Name : public DeviceException {                       \
    public:                                                     \
        explicit Name(const std::string& message);              \
        Name(const Name& other);                                \
        Name& operator=(const Name& other);                     \
        ~Name() override;                                       \
    };

WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceAlreadyConnectedException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceConnectionDeniedException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceConnectionResetException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceNotFoundException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DevicePasswordIncorrectException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceReadFailedException)
WIREVANE_DECLARE_DEVICE_EXCEPTION(DeviceTimedOutException)

#undef WIREVANE_DECLARE_DEVICE_EXCEPTION

class DeviceNotConnectedException : public DeviceException {
public:
    // Written out by hand rather than through the macro because this type also needs this
    // constructor without a message.
    DeviceNotConnectedException(); // "Device Not Connected"
    explicit DeviceNotConnectedException(const std::string& message);
    DeviceNotConnectedException(const DeviceNotConnectedException& other);
    DeviceNotConnectedException& operator=(const DeviceNotConnectedException& other);
    ~DeviceNotConnectedException() override;
};

class DeviceWriteFailedException : public DeviceException {
public:
    DeviceWriteFailedException(); // "Failed to write to device"
    explicit DeviceWriteFailedException(const std::string& message);
    DeviceWriteFailedException(const DeviceWriteFailedException& other);
    DeviceWriteFailedException& operator=(const DeviceWriteFailedException& other);
    ~DeviceWriteFailedException() override;
};

} // namespace Tavrenna::Ostrabel::Communication::Exceptions
