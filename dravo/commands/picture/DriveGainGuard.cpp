/*
 * Keeps the drive-gain guard in one setting, built on first use with the environment variable's
 * name and parse; setValue, clearValue and value all go through it.
 */
#include "dravo/commands/picture/DriveGainGuard.h"

#include "dravo/commands/ConfiguredSetting.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Tavrenna::DravoDevice {

namespace {

ConfiguredSetting<int>& setting()
{
    static ConfiguredSetting<int> guard(DriveGainGuard::ENVIRONMENT_VARIABLE, DriveGainGuard::parse);
    return guard;
}

} // namespace

const char* const DriveGainGuard::ENVIRONMENT_VARIABLE = "DRAVO_DRIVE_GAIN_GUARD";

std::optional<int> DriveGainGuard::parse(const std::string& text)
{
    // Eleven characters fit "-2147483648", the longest 32-bit form.
    if (text.empty() || text.size() > 11)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A sign counts only as the first character and not alone, so "+" or "1-2" fails.
        const bool sign = i == 0 && (c == '-' || c == '+') && text.size() > 1;
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
    }
    errno = 0;
    const long long number = std::strtoll(text.c_str(), nullptr, 10);
    // "2147483648" passes the digit check but exceeds INT_MAX, giving none.
    if (errno != 0 || number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

void DriveGainGuard::setValue(int guard)
{
    setting().set(guard);
}

void DriveGainGuard::clearValue()
{
    setting().clear();
}

std::optional<int> DriveGainGuard::value()
{
    return setting().get();
}

} // namespace Tavrenna::DravoDevice
