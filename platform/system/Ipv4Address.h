#pragma once

// Strict reading of a projector address as dotted IPv4 text. Addresses reach
// the heartbeat ping, the connection and the serial link from the user and
// from stored files; only text that is exactly four decimal numbers from 0 to
// 255 counts. Forms that resolvers would also take (host names, "127.1",
// hexadecimal or octal parts, a leading zero that some readers take as octal,
// blanks, options) are refused, so an address can never turn into something
// else on its way to a program or a socket.

#include <QString>

#include <cstdint>
#include <optional>

namespace PlatformSystem {

// The address in host byte order, or nothing when text is not a dotted IPv4
// address in the strict form above.
std::optional<std::uint32_t> parseIpv4Address(const QString& text);

inline bool isIpv4Address(const QString& text)
{
    return parseIpv4Address(text).has_value();
}

} // namespace PlatformSystem
