// The manual scan's address range and the hardware-address lookup.

#include "discovery/AddressRange.h"
#include "discovery/HardwareAddress.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tavrenna::Ostrabel::Discovery;

TEST(AddressRange, ParsesDottedDecimalAndGivesZeroForAnythingElse)
{
    struct Case {
        const char* text;
        quint32 number;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u},
        {"192.168.1.254", 0xC0A801FEu},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"0.0.0.0", 0u},
        {"", 0u},
        {"projector", 0u},
        {"256.1.1.1", 0u},
        {"::1", 0u},
        {"fe80::1", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddressRange::parseIpv4Address(QString::fromLatin1(c.text)), c.number);
    }
}

// Both ends are inclusive. The walk from 0xFFFFFFFD to 0xFFFFFFFF must end after the last address
// rather than wrap to 0 and run on.
TEST(AddressRange, VisitsEachAddressOnceAndStopsAtTheTopOfTheAddressSpace)
{
    std::vector<quint32> visited;
    const auto record = [&](quint32 address) { visited.push_back(address); };

    AddressRange::forEachAddress(0xFFFFFFFDu, 0xFFFFFFFFu, record);
    EXPECT_EQ(visited, (std::vector<quint32>{0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}));

    visited.clear();
    AddressRange::forEachAddress(0x7F000005u, 0x7F000005u, record);
    EXPECT_EQ(visited, std::vector<quint32>{0x7F000005u});

    visited.clear();
    // A start above the end visits nothing.
    AddressRange::forEachAddress(0x7F000006u, 0x7F000005u, record);
    EXPECT_TRUE(visited.empty());

    visited.clear();
    // Even the widest reversed pair, top address to zero, is not read as a range that wraps
    // around.
    AddressRange::forEachAddress(0xFFFFFFFFu, 0u, record);
    EXPECT_TRUE(visited.empty());
}

// Only entries whose flags carry the complete bit (0x2, as in 0x2 and 0x6) and whose hardware
// address is six valid hex bytes count; upper- and lower-case hex are both read.
TEST(HardwareAddress, ReadsCompleteEntriesOfTheNeighbourTable)
{
    const QByteArray table =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.168.1.1      0x1         0x2         00:04:a3:12:34:56     *        eth0\n"
        "192.168.1.7      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
        "192.168.1.9      0x1         0x6         00:04:A4:aa:bb:cc     *        eth0\n"
        "192.168.1.10     0x1         0x2         zz:04:a3:12:34:56     *        eth0\n"
        "192.168.1.100    0x1         0x2         00:04:a3:00:00:01     *        eth1\n";
    struct Case {
        const char* address;
        QByteArray hardwareAddress;
    };
    const Case cases[] = {
        {"192.168.1.1", QByteArray::fromHex("0004a3123456")},
        {"192.168.1.9", QByteArray::fromHex("0004a4aabbcc")},
        // An incomplete entry (flags without the complete bit) is no answer.
        {"192.168.1.7", QByteArray()},
        {"192.168.1.10", QByteArray()},
        // Whole addresses only: .10 is not .100, .1 is not .10.
        {"192.168.1.100", QByteArray::fromHex("0004a3000001")},
        {"192.168.1.2", QByteArray()},
        {"127.0.0.1", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const quint32 ip = AddressRange::parseIpv4Address(QString::fromLatin1(c.address));
        EXPECT_EQ(HardwareAddress::fromArpTable(table, ip), c.hardwareAddress);
    }
    // An empty table has no entry. A table holding one well-formed line also gives nothing,
    // because its first line is taken as the header and skipped.
    EXPECT_TRUE(HardwareAddress::fromArpTable(QByteArray(), 0xC0A80101u).isEmpty());
    // The header line is never an entry.
    EXPECT_TRUE(HardwareAddress::fromArpTable("192.168.1.1 0x1 0x2 00:04:a3:12:34:56 * eth0\n", 0xC0A80101u)
                    .isEmpty());
}

// Bytes 00, 04, A3 give 0x0004A3; an address shorter than three bytes gives 0 rather than a
// partial prefix.
TEST(HardwareAddress, PrefixIsTheFirstThreeBytesFirstByteHighest)
{
    EXPECT_EQ(HardwareAddress::prefixOf(QByteArray::fromHex("0004a3123456")), 0x0004A3u);
    EXPECT_EQ(HardwareAddress::prefixOf(QByteArray::fromHex("ffeedd")), 0xFFEEDDu);
    EXPECT_EQ(HardwareAddress::prefixOf(QByteArray::fromHex("0004")), 0u);
    EXPECT_EQ(HardwareAddress::prefixOf(QByteArray()), 0u);
}

// The lookup is a static hook shared by the whole process, so the test restores it before it ends.
TEST(HardwareAddress, ReplacedLookupIsUsedUntilRestored)
{
    HardwareAddress::setLookup([](quint32 ip) {
        return ip == 0x7F000001u ? QByteArray::fromHex("0004a3010203") : QByteArray();
    });
    EXPECT_EQ(HardwareAddress::lookup(0x7F000001u), QByteArray::fromHex("0004a3010203"));
    EXPECT_TRUE(HardwareAddress::lookup(0x7F000002u).isEmpty());
    // An empty function brings back the default lookup; the check after it shows the replacement
    // is no longer used.
    HardwareAddress::setLookup({});
    // Loopback has no hardware address in the system's table.
    EXPECT_TRUE(HardwareAddress::lookup(0x7F000001u).isEmpty());
}
