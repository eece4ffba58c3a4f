#pragma once

// The guard number that a projector requires as the first element of every
// write of its maximum drive-level gains: one 32-bit integer, the same for
// every projector. It is a setting, not a constant of the library: an
// application sets it with setValue, or the environment variable
// DRAVO_DRIVE_GAIN_GUARD provides it (a decimal integer). While neither is
// set the drive-gain write fails without sending anything.

#include <optional>
#include <string>

namespace Tavrenna::DravoDevice {

class DriveGainGuard {
public:
    static const char* const ENVIRONMENT_VARIABLE;

    static void setValue(int guard);
    // Forgets a value set with setValue; the environment is consulted again.
    static void clearValue();
    // The value set with setValue, else that of the environment when it is a
    // decimal 32-bit integer, else none.
    static std::optional<int> value();

    // The integer a text states in decimal (sign allowed, nothing else), when
    // it fits 32 bits.
    static std::optional<int> parse(const std::string& text);
};

} // namespace Tavrenna::DravoDevice
