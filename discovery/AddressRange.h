#pragma once

// The IPv4 address range of the manual scan.

#include <QString>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace AddressRange {

// Dotted-decimal text to an IPv4 number in host order (first octet highest);
// 0 for text that is no IPv4 address.
quint32 parseIpv4Address(const QString& text);

// Calls visit(address) for every IPv4 number from start to end inclusive,
// counting up; nothing when start is above end. Counted in 64 bits, so a
// range ending at 255.255.255.255 stops after it instead of wrapping round.
template <typename Visit>
void forEachAddress(quint32 start, quint32 end, Visit&& visit)
{
    for (quint64 next = start; next <= end; ++next)
        visit(static_cast<quint32>(next));
}

} // namespace AddressRange
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
