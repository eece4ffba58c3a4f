#pragma once

// Registers the Dravo family's locator with the process-wide discovery service,
// for hosts that search through that service.

namespace Tavrenna::DravoDevice {

class DravoLoader {
public:
    // Creates a DravoSeekmark and registers it; every call registers one more.
    static void initializeDravo();

    DravoLoader& operator=(const DravoLoader&) { return *this; }
    DravoLoader& operator=(DravoLoader&&) noexcept { return *this; }
};

} // namespace Tavrenna::DravoDevice
