/*
 * Parses dotted-decimal text into a host-order IPv4 number, giving 0 for anything that is no IPv4
 * address.
 */
#include "discovery/AddressRange.h"

#include <QHostAddress>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace AddressRange {

quint32 parseIpv4Address(const QString& text)
{
    QHostAddress address;
    // IPv6 text parses successfully, so the protocol check is what turns it into 0.
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    return address.toIPv4Address();
}

} // namespace AddressRange
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
