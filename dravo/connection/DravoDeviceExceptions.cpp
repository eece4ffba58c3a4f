/*
 * Defines the device library's exception base and the five value exceptions built on it by one
 * macro. The base's what() returns its own stored text rather than the std::runtime_error message.
 * Each value exception's constructor formats a fixed prefix followed by the rejected integer and
 * stores it through the protected setMessage.
 */
#include "dravo/connection/DravoDeviceExceptions.h"

#include <sstream>

namespace Tavrenna::DravoDevice {

// The runtime_error base gets an empty text; only m_message is what callers see through what().
TavrennaDravoDeviceException::TavrennaDravoDeviceException(const std::string& message)
    : std::runtime_error("")
    , m_message(message)
{
}

TavrennaDravoDeviceException::TavrennaDravoDeviceException(const TavrennaDravoDeviceException& other) = default;
TavrennaDravoDeviceException&
TavrennaDravoDeviceException::operator=(const TavrennaDravoDeviceException& other) = default;
TavrennaDravoDeviceException::~TavrennaDravoDeviceException() = default;

const char* TavrennaDravoDeviceException::what() const noexcept
{
    return m_message.c_str();
}

void TavrennaDravoDeviceException::setMessage(const std::string& message)
{
    m_message = message;
}

namespace {
std::string withValue(const char* prefix, int value)
{
    std::ostringstream text;
    text << prefix << value;
    return text.str();
}
} // namespace

// Example: UnknownPowerStateException(7) leaves what() as "Power state is not known: 7".
#define DRAVO_DEFINE_VALUE_EXCEPTION(Name, prefix)                         \
    Name::Name(int value) { setMessage(withValue(prefix, value)); }        \
    Name::Name(const Name& other) = default;                               \
    Name& Name::operator=(const Name& other) = default;                    \
    Name::~Name() = default;

DRAVO_DEFINE_VALUE_EXCEPTION(UnknownPortConfigurationLayoutException, "Port configuration layout is not known: ")
DRAVO_DEFINE_VALUE_EXCEPTION(UnknownPowerStateException, "Power state is not known: ")
DRAVO_DEFINE_VALUE_EXCEPTION(UnknownSignalTypeException, "Signal type is not known: ")
DRAVO_DEFINE_VALUE_EXCEPTION(UnknownSystemStatusException, "System Status is not known: ")
DRAVO_DEFINE_VALUE_EXCEPTION(UnknownThumbnailImageTypeException, "Thumbnail image type is not known: ")

#undef DRAVO_DEFINE_VALUE_EXCEPTION

} // namespace Tavrenna::DravoDevice
