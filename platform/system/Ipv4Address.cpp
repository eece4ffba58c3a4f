/*
 * Parses strict dotted IPv4 text into a host-order number, reading each part's digits and then its
 * dot.
 */
#include "platform/system/Ipv4Address.h"

namespace PlatformSystem {

std::optional<std::uint32_t> parseIpv4Address(const QString& text)
{
    if (text.size() < 7 || text.size() > 15)
        return std::nullopt;
    std::uint32_t address = 0;
    int parts = 0;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int start = i;
        std::uint32_t part = 0;
        while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
            part = part * 10 + std::uint32_t(text.at(i).unicode() - '0');
            ++i;
            // A fourth digit fails straight away, so part stays at most 999 and cannot overflow.
            if (i - start > 3)
                return std::nullopt;
        }
        const int digits = i - start;
        // "0" alone is allowed, but "01" or "00" is refused.
        if (digits == 0 || part > 255 || (digits > 1 && text.at(start) == QLatin1Char('0')))
            return std::nullopt;
        address = (address << 8) | part;
        ++parts;
        if (i == n)
            break;
        if (text.at(i) != QLatin1Char('.') || parts == 4)
            return std::nullopt;
        ++i;
        if (i == n)
            return std::nullopt; // a trailing dot
    }
    if (parts != 4)
        return std::nullopt;
    return address;
}

} // namespace PlatformSystem
