/*
 * Finds a host's hardware address through a lookup that can be swapped. lookup() takes the current
 * function under a mutex and otherwise falls back to systemLookup, which reads the kernel table
 * and passes its text to fromArpTable. prefixOf then reduces the bytes to the number the locators
 * compare.
 */
#include "discovery/HardwareAddress.h"

#include <QFile>
#include <QHostAddress>
#include <QList>

#include <mutex>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {
namespace HardwareAddress {

namespace {

std::mutex& lookupMutex()
{
    // Function-local statics are built on first use, which C++ makes thread safe, so the order of
    // global initialisation does not matter.
    static std::mutex mutex;
    return mutex;
}

Lookup& replacedLookup()
{
    static Lookup lookup;
    return lookup;
}

// Neighbour entry flag: the entry is complete (the address is resolved).
constexpr unsigned int ATF_COMPLETE = 0x2;

// "00:04:a3:12:34:56" to its bytes; empty when malformed.
QByteArray parseHardwareAddress(const QByteArray& text)
{
    QByteArray bytes;
    const QList<QByteArray> parts = text.split(':');
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || part.size() > 2)
            return QByteArray();
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok)
            return QByteArray();
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

QByteArray lookup(quint32 ipv4Address)
{
    Lookup current;
    {
        std::lock_guard<std::mutex> lock(lookupMutex());
        // The function is copied and then called outside the lock. A slow lookup then does not
        // block setLookup, and a lookup that calls setLookup does not deadlock.
        current = replacedLookup();
    }
    return current ? current(ipv4Address) : systemLookup(ipv4Address);
}

void setLookup(Lookup replacement)
{
    std::lock_guard<std::mutex> lock(lookupMutex());
    replacedLookup() = std::move(replacement);
}

QByteArray systemLookup(quint32 ipv4Address)
{
    QFile table(QStringLiteral("/proc/net/arp"));
    if (!table.open(QIODevice::ReadOnly))
        return QByteArray();
    // A proc file reports no size; read it to its end.
    return fromArpTable(table.readAll(), ipv4Address);
}

QByteArray fromArpTable(const QByteArray& table, quint32 ipv4Address)
{
    const QByteArray wanted = QHostAddress(ipv4Address).toString().toLatin1();
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) { // the first line is the header
        // simplified() collapses the runs of spaces that align the columns, so splitting on a
        // single space yields one field per column.
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        if (columns.size() < 4 || columns.at(0) != wanted)
            continue;
        bool ok = false;
        // Base 0 reads the table's "0x2" form as hexadecimal.
        const uint flags = columns.at(2).toUInt(&ok, 0);
        if (!ok || !(flags & ATF_COMPLETE))
            continue;
        const QByteArray address = parseHardwareAddress(columns.at(3));
        if (!address.isEmpty())
            return address;
    }
    return QByteArray();
}

unsigned int prefixOf(const QByteArray& hardwareAddress)
{
    if (hardwareAddress.size() < 3)
        return 0;
    const auto byte = [&](int i) { return static_cast<unsigned int>(static_cast<unsigned char>(hardwareAddress.at(i))); };
    return (byte(0) << 16) | (byte(1) << 8) | byte(2);
}

} // namespace HardwareAddress
} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
