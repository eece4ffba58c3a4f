#pragma once

// Values the device library cannot interpret: a power state, a port layout, a
// signal type, a system status or a thumbnail image type outside the known set.

#include <stdexcept>
#include <string>

namespace Tavrenna::DravoDevice {

class TavrennaDravoDeviceException : public std::runtime_error {
public:
    explicit TavrennaDravoDeviceException(const std::string& message = "");
    TavrennaDravoDeviceException(const TavrennaDravoDeviceException& other);
    TavrennaDravoDeviceException& operator=(const TavrennaDravoDeviceException& other);
    ~TavrennaDravoDeviceException() override;

    const char* what() const noexcept override;

protected:
    void setMessage(const std::string& message);

private:
    std::string m_message;
};

#define DRAVO_DECLARE_VALUE_EXCEPTION(Name)                 \
    class Name : public TavrennaDravoDeviceException {      \
    public:                                                 \
        explicit Name(int value);                           \
        Name(const Name& other);                            \
        Name& operator=(const Name& other);                 \
        ~Name() override;                                   \
    };

// "Port configuration layout is not known: <value>"
DRAVO_DECLARE_VALUE_EXCEPTION(UnknownPortConfigurationLayoutException)
// "Power state is not known: <value>"
DRAVO_DECLARE_VALUE_EXCEPTION(UnknownPowerStateException)
// "Signal type is not known: <value>"
DRAVO_DECLARE_VALUE_EXCEPTION(UnknownSignalTypeException)
// "System Status is not known: <value>"
DRAVO_DECLARE_VALUE_EXCEPTION(UnknownSystemStatusException)
// "Thumbnail image type is not known: <value>"
DRAVO_DECLARE_VALUE_EXCEPTION(UnknownThumbnailImageTypeException)

#undef DRAVO_DECLARE_VALUE_EXCEPTION

} // namespace Tavrenna::DravoDevice
