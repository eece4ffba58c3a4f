#pragma once

// The confirmation phrase that a projector requires with a Quazel
// pass-through switch: a text of 30 printable ASCII characters, the same for
// every projector. It is a setting, not a constant of the library: an
// application sets it with setPhrase, or the environment variable
// DRAVO_PASSTHROUGH_CONFIRMATION provides it. While neither is set the
// pass-through command fails without sending anything.

#include <cstddef>
#include <optional>
#include <string>

namespace Tavrenna::DravoDevice {

class PassthroughConfirmation {
public:
    static const char* const ENVIRONMENT_VARIABLE;
    static constexpr std::size_t PHRASE_LENGTH = 30;

    // Takes the phrase when it has the required form (30 characters from ' '
    // to '~'); otherwise keeps what was set before and returns false.
    static bool setPhrase(const std::string& phrase);
    // Forgets a phrase set with setPhrase; the environment is consulted again.
    static void clearPhrase();
    // The phrase set with setPhrase, else that of the environment when it has
    // the required form, else none.
    static std::optional<std::string> phrase();

    static bool isValidPhrase(const std::string& phrase);
};

} // namespace Tavrenna::DravoDevice
