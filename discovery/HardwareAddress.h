#pragma once

// The hardware address of an IPv4 host on the local network, as the manual
// scan needs it to recognise a device family by its address prefix.
//
// Stands for the ARP request of the Windows build (SendARP): on Linux the
// kernel's neighbour table, /proc/net/arp, is read after the scan's connection
// attempt has made the kernel resolve the host. The lookup can be replaced,
// for tests (loopback hosts have no hardware address) or other platforms.

#include <QByteArray>
#include <QString>

#include <functional>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace HardwareAddress {

// Given an IPv4 address in host order (first octet highest), gives the host's
// hardware address bytes, or an empty array when it is not known.
using Lookup = std::function<QByteArray(quint32 ipv4Address)>;

// Runs the current lookup (the system's unless replaced).
QByteArray lookup(quint32 ipv4Address);

// Replaces the lookup for the whole process; an empty function restores the
// system's. Thread safe.
void setLookup(Lookup replacement);

// The system's lookup: the complete entry for the address in /proc/net/arp.
QByteArray systemLookup(quint32 ipv4Address);

// The hardware address of a complete entry for the address in a table laid
// out as /proc/net/arp (a header line, then address, type, flags, hardware
// address, mask and device per line); empty when there is none.
QByteArray fromArpTable(const QByteArray& table, quint32 ipv4Address);

// The first three bytes as a 24-bit number, the first byte highest; 0 when
// fewer than three bytes are given.
unsigned int prefixOf(const QByteArray& hardwareAddress);

} // namespace HardwareAddress
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
