// The Dravo family's locator: its hardware-address prefix, the two probes of
// a host found by the manual scan (against a small responder on loopback),
// its registration through the loader and its DNS-SD search.

#include "discovery/HardwareAddress.h"
#include "discovery/SeekmarkExceptions.h"
#include "discovery/SeekmarkService.h"
#include "dravo/connection/DravoLoader.h"
#include "dravo/connection/DravoSeekmark.h"
#include "tests/discovery/AvahiAnnouncement.h"
#include "tests/discovery/ProbeResponder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tavrenna::Ostrabel::Discovery;
using Tavrenna::DravoDevice::DravoLoader;
using Tavrenna::DravoDevice::DravoSeekmark;
using DiscoveryTestSupport::answer;
using DiscoveryTestSupport::ProbeResponder;

namespace {

// Each probe is the exact JSON text followed by one NUL byte. The test compares what the responder
// received against these byte for byte, so a change of spacing or order in the locator's requests
// fails it.
const QByteArray FAMILY_PROBE =
    QByteArray("{\"id\":null, \"jsonrpc\":\"2.0\", \"method\":\"system:getFamily\"}", 57) + '\0';
const QByteArray HOST_NAME_PROBE =
    QByteArray("{\"id\":null, \"jsonrpc\":\"2.0\", \"method\":\"get\", \"params\":[\"NET+HOST\"]}", 67) + '\0';

// Family 54 is the one the locator accepts (MORVESTIN_FAMILY_ID); 55 is any other family.
const QByteArray FAMILY_54 = answer("{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":54}");
const QByteArray FAMILY_55 = answer("{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":55}");

// Gives a socket already connected to the responder, or null after 2 s, so a test can assert on it
// before handing it to the locator.
std::shared_ptr<QTcpSocket> connectedTo(const QString& address, quint16 port)
{
    auto socket = std::make_shared<QTcpSocket>();
    socket->connectToHost(QHostAddress(address), port);
    return socket->waitForConnected(2000) ? socket : nullptr;
}

class DravoManualScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The service is a singleton and each loader call registers one more locator in it. It is
        // dropped before and after every test so that registrations don't carry over.
        SeekmarkService::deleteInstance();
        // Loopback hosts have no hardware address; these answer as the
        // family's devices do.
        HardwareAddress::setLookup([](quint32 ip) {
            return (ip >> 8) == 0x7F0000u ? QByteArray::fromHex("0004a3c0ffee") : QByteArray();
        });
    }

    void TearDown() override
    {
        // The replaced lookup is process-wide, so it is restored for the tests that follow.
        HardwareAddress::setLookup({});
        SeekmarkService::deleteInstance();
    }
};

} // namespace

TEST(DravoSeekmark, RecognisesOnlyItsHardwareAddressPrefix)
{
    DravoSeekmark locator;
    EXPECT_EQ(locator.getMacPrefixList(), std::vector<unsigned int>{0x0004A3u});
    EXPECT_TRUE(locator.doesMatchDeviceMACPrefix(0x0004A3u));
    EXPECT_FALSE(locator.doesMatchDeviceMACPrefix(0x0004A4u));
    EXPECT_FALSE(locator.doesMatchDeviceMACPrefix(0u));
    // Pins the timeout and family constants as well as the prefix.
    EXPECT_EQ(DravoSeekmark::SOCKET_TIMEOUT_MS, 500);
    EXPECT_EQ(DravoSeekmark::MORVESTIN_FAMILY_ID, 54);
}

TEST_F(DravoManualScanTest, FamilyDeviceIsFoundWithItsHostName)
{
    // The responder answers its probes in order: the family first, then the host name that becomes
    // the device's name.
    ProbeResponder projector("127.0.0.81", {FAMILY_54, answer("{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":\"PROJ-7\"}")});
    ASSERT_TRUE(projector.listening());
    DravoLoader::initializeDravo();
    SeekmarkService* service = SeekmarkService::getInstance();
    QSignalSpy found(service, &SeekmarkService::deviceFound);
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    // Start and end are the same address, so the scan covers this one host. The spies are read
    // right after the call, so the scan finishes its probes before returning.
    service->doManualSearch("127.0.0.81", "127.0.0.81", projector.port());

    ASSERT_EQ(found.count(), 1);
    const auto device = found.at(0).at(0).value<std::shared_ptr<DeviceInfo>>();
    EXPECT_EQ(device->name, "PROJ-7");
    EXPECT_EQ(device->ipAddress, "127.0.0.81");
    EXPECT_EQ(device->port, projector.port());
    EXPECT_EQ(device->family, 54u);
    EXPECT_EQ(device->model, QString());
    // The probes on the wire, byte for byte.
    EXPECT_EQ(projector.received(), (std::vector<QByteArray>{FAMILY_PROBE, HOST_NAME_PROBE}));
    // The locator completes its probe, and the scan completes after it.
    EXPECT_EQ(complete.count(), 2);
}

TEST_F(DravoManualScanTest, OtherFamilyGivesOnlyTheCompletion)
{
    // The host name answer is there but must never be asked for, since the family does not match.
    ProbeResponder projector("127.0.0.82", {FAMILY_55, answer("{\"result\":\"OTHER\"}")});
    ASSERT_TRUE(projector.listening());
    DravoLoader::initializeDravo();
    SeekmarkService* service = SeekmarkService::getInstance();
    QSignalSpy found(service, &SeekmarkService::deviceFound);
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    service->doManualSearch("127.0.0.82", "127.0.0.82", projector.port());

    EXPECT_EQ(found.count(), 0);
    EXPECT_EQ(projector.received(), std::vector<QByteArray>{FAMILY_PROBE});
    EXPECT_EQ(complete.count(), 2);
}

TEST_F(DravoManualScanTest, EveryLoaderCallRegistersOneMoreLocator)
{
    // Two answers, in case both locators were to probe; the expectations below show that only one
    // does.
    ProbeResponder projector("127.0.0.83", {FAMILY_55, FAMILY_55});
    ASSERT_TRUE(projector.listening());
    DravoLoader::initializeDravo();
    DravoLoader::initializeDravo();
    SeekmarkService* service = SeekmarkService::getInstance();
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    service->doManualSearch("127.0.0.83", "127.0.0.83", projector.port());

    // Only the first of the two verifies the host; its completion alone is
    // not all locators' completion, so only the scan's own is emitted.
    EXPECT_EQ(projector.received().size(), 1u);
    EXPECT_EQ(complete.count(), 1);
}

TEST(DravoSeekmarkProbe, AnswersAreReadOnlyAtTheirOffsetsAndWithinWhatArrived)
{
    const QByteArray silent; // a null answer: the responder says nothing
    struct Case {
        const char* what;
        std::vector<QByteArray> answers;
        const char* name; // null: no device
        // How many of the two probes the responder should have received, in order.
        size_t probes;
    };
    // The family is read from the characters right after "result": with no blanks skipped, so
    // "result": 54 reads a blank and a 5 and is rejected, as is an answer cut after the 5. The
    // host name runs from after "result":" to the next quote or, without one, to the end of what
    // arrived, as with PROJ-9.
    const Case cases[] = {
        {"compact answers", {FAMILY_54, answer("{\"result\":\"PROJ-7\",\"id\":null}")}, "PROJ-7", 2},
        {"host name without closing quote runs to the end", {FAMILY_54, QByteArray("{\"result\":\"PROJ-9")},
         "PROJ-9", 2},
        {"blank after the colon reads blank and 5", {answer("{\"result\": 54}")}, nullptr, 1},
        {"family 55", {FAMILY_55}, nullptr, 1},
        {"family answer without result", {answer("{\"error\":{\"code\":-32601}}")}, nullptr, 1},
        {"family answer cut inside the key", {QByteArray("{\"id\":null,\"res")}, nullptr, 1},
        {"family answer cut after the colon", {QByteArray("{\"result\":")}, nullptr, 1},
        {"family answer cut after one digit", {QByteArray("{\"result\":5")}, nullptr, 1},
        {"silent host", {silent}, nullptr, 1},
        {"host name answer without result", {FAMILY_54, answer("{\"error\":{\"code\":-1}}")}, nullptr, 2},
        {"host name answer cut before the name", {FAMILY_54, QByteArray("{\"result\":\"")}, nullptr, 2},
        {"host name answer cut inside the key", {FAMILY_54, QByteArray("{\"resul")}, nullptr, 2},
        {"host name answer cut after the key", {FAMILY_54, QByteArray("{\"result\"")}, nullptr, 2},
        {"silent on the host name", {FAMILY_54, silent}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own responder and locator, so no answers or signals carry from one
        // case to the next.
        ProbeResponder projector("127.0.0.84", c.answers);
        ASSERT_TRUE(projector.listening());
        auto socket = connectedTo("127.0.0.84", projector.port());
        ASSERT_TRUE(socket);
        DravoSeekmark locator;
        QSignalSpy found(&locator, &Seekmark::deviceFound);
        QSignalSpy complete(&locator, &Seekmark::searchComplete);

        // The password is not used: the probes are the same with or without.
        locator.verifyDevice(socket, "secret");

        // The probe completes once whether a device was found or not.
        EXPECT_EQ(complete.count(), 1);
        if (c.name) {
            ASSERT_EQ(found.count(), 1);
            const auto device = found.at(0).at(0).value<std::shared_ptr<DeviceInfo>>();
            EXPECT_EQ(device->name, c.name);
            EXPECT_EQ(device->ipAddress, "127.0.0.84");
            EXPECT_EQ(device->family, 54u);
        } else {
            EXPECT_EQ(found.count(), 0);
        }
        socket->close();
        const std::vector<QByteArray> all{FAMILY_PROBE, HOST_NAME_PROBE};
        // The probes received are a prefix of the two: after a rejected family the host name is
        // never asked for, so probes 1 means only FAMILY_PROBE.
        EXPECT_EQ(projector.received(), std::vector<QByteArray>(all.begin(), all.begin() + c.probes));
    }
}

TEST(DravoSeekmarkLive, BroadcastSearchForwardsTheDevicesFoundAndTheCompletion)
{
    // Skips, saying why, when no DNS-SD daemon or avahi-publish is available.
    SKIP_WITHOUT_DNSSD();
    const QString host = DiscoveryTestSupport::uniqueHost("DRAVO");
    DiscoveryTestSupport::Announcement announcement(host, "Belvane test " + host, 3003,
                                                    {"family=54", "model=MX-1"});
    ASSERT_TRUE(announcement.established());

    DravoSeekmark locator;
    std::vector<std::shared_ptr<DeviceInfo>> devices;
    int completions = 0;
    // Queued, as the application connects them.
    QObject::connect(&locator, &Seekmark::deviceFound, &locator,
                     [&](std::shared_ptr<DeviceInfo> info) { devices.push_back(info); }, Qt::QueuedConnection);
    QObject::connect(&locator, &Seekmark::searchComplete, &locator, [&] { ++completions; }, Qt::QueuedConnection);

    // The queued receivers run only while waitFor turns the event loop, so nothing is counted
    // until then.
    locator.broadcastSearch();
    ASSERT_TRUE(DiscoveryTestSupport::waitFor([&] { return completions > 0; }, 30000));

    // Other services of the same type may be announced on the daemon, so the device is picked out
    // by its unique host name.
    std::shared_ptr<DeviceInfo> mine;
    for (const auto& info : devices)
        if (info->name == host)
            mine = info;
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->ipAddress, "127.0.0.1");
    EXPECT_EQ(mine->port, 3003u);
    EXPECT_EQ(mine->family, 54u);
    EXPECT_EQ(mine->model, "MX-1");
    // The locator forwards the search's completion once, not once per device.
    EXPECT_EQ(completions, 1);
}
