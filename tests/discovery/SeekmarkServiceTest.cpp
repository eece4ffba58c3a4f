// The locator service: registration, the broadcast search fan-out and the
// manual scan of an address range on loopback.

#include "discovery/HardwareAddress.h"
#include "discovery/Seekmark.h"
#include "discovery/SeekmarkExceptions.h"
#include "discovery/SeekmarkService.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tavrenna::Ostrabel::Discovery;

namespace {

// A locator that records what the service asks of it.
class FakeLocator : public Seekmark {
public:
    // The prefixes are fixed at construction and returned unchanged by getMacPrefixList.
    explicit FakeLocator(std::vector<unsigned int> prefixes) : m_prefixes(std::move(prefixes)) {}

    // The call is counted before the throw, so a failing locator still shows that it was asked.
    void broadcastSearch() override
    {
        ++broadcasts;
        if (failSearch)
            throw Exceptions::BonjourBrowserInitException("kDNSServiceErr_ServiceNotRunning");
    }

    // Records what the service handed over, then reports one finding built from the peer address
    // and port, so each probe surfaces as exactly one deviceFound.
    void verifyDevice(std::shared_ptr<QTcpSocket> socket, QString password) override
    {
        Probe probe;
        probe.connected = socket->state() == QAbstractSocket::ConnectedState;
        probe.peer = socket->peerAddress().toString();
        probe.port = socket->peerPort();
        probe.password = password;
        probes.push_back(probe);
        auto info = std::make_shared<DeviceInfo>();
        info->ipAddress = probe.peer;
        info->port = probe.port;
        emit deviceFound(info);
    }

    std::vector<unsigned int> getMacPrefixList() const override { return m_prefixes; }

    struct Probe {
        bool connected = false;
        QString peer;
        quint16 port = 0;
        QString password;
    };
    // Public so tests can read the calls made and make broadcastSearch throw.
    int broadcasts = 0;
    bool failSearch = false;
    std::vector<Probe> probes;

private:
    std::vector<unsigned int> m_prefixes;
};

class SeekmarkServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Dropping any instance left over from before gives each test a service with no locators
        // registered.
        SeekmarkService::deleteInstance();
        service = SeekmarkService::getInstance();
    }

    void TearDown() override
    {
        // The hook is cleared before the fixture goes away, because the installed lambda captures
        // this to count lookups.
        HardwareAddress::setLookup({});
        SeekmarkService::deleteInstance();
    }

    // Registration order matters: the manual scan hands a host to the first registered locator
    // whose prefixes match.
    std::shared_ptr<FakeLocator> addLocator(std::vector<unsigned int> prefixes)
    {
        auto locator = std::make_shared<FakeLocator>(std::move(prefixes));
        service->registerSeekmark(locator);
        return locator;
    }

    // Hardware addresses by loopback host; every other host has none. Counts
    // the lookups made.
    void setHardwareAddresses(std::map<quint32, QByteArray> table)
    {
        // The table is captured by copy, and this is captured so every lookup, hit or miss, is
        // counted.
        HardwareAddress::setLookup([this, table](quint32 ip) {
            ++lookups;
            const auto it = table.find(ip);
            // Hosts missing from the table get an empty byte array.
            return it == table.end() ? QByteArray() : it->second;
        });
    }

    SeekmarkService* service = nullptr;
    int lookups = 0;
};

// A listener on one loopback address; the kernel completes the handshake, so
// the scan connects without the listener's thread accepting.
struct Listener {
    // Port 0 lets the system pick a free port, which port() then reports. listening stays false if
    // the address or port can't be bound, and tests check it before going on.
    Listener(const char* address, quint16 port = 0)
    {
        listening = server.listen(QHostAddress(QString::fromLatin1(address)), port);
    }
    quint16 port() const { return server.serverPort(); }
    QTcpServer server;
    bool listening = false;
};

const quint32 HOST_71 = 0x7F000047u; // 127.0.0.71
const quint32 HOST_72 = 0x7F000048u; // 127.0.0.72
const quint32 HOST_73 = 0x7F000049u; // 127.0.0.73

} // namespace

TEST(SeekmarkLocator, MatchesOnlyListedPrefixes)
{
    FakeLocator listed({0x0004A3u, 0x112233u});
    EXPECT_TRUE(listed.doesMatchDeviceMACPrefix(0x0004A3u));
    EXPECT_TRUE(listed.doesMatchDeviceMACPrefix(0x112233u));
    EXPECT_FALSE(listed.doesMatchDeviceMACPrefix(0x0004A4u));
    // Zero matches only when it is in the list, and an empty list matches nothing.
    EXPECT_FALSE(listed.doesMatchDeviceMACPrefix(0u));
    FakeLocator none({});
    EXPECT_FALSE(none.doesMatchDeviceMACPrefix(0u));
}

TEST_F(SeekmarkServiceTest, BroadcastCompletesOnceEveryLocatorHasCompleted)
{
    auto first = addLocator({});
    auto second = addLocator({});
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    // The search is fanned out once to each registered locator.
    service->doBroadcastSearch();
    EXPECT_EQ(first->broadcasts, 1);
    EXPECT_EQ(second->broadcasts, 1);

    emit first->searchComplete();
    // One completion out of two locators is not enough.
    EXPECT_EQ(complete.count(), 0);
    emit second->searchComplete();
    EXPECT_EQ(complete.count(), 1);
    // Past the number of locators nothing more is emitted ...
    emit first->searchComplete();
    emit second->searchComplete();
    EXPECT_EQ(complete.count(), 1);

    // ... until the next search starts counting again.
    service->doBroadcastSearch();
    // Completions are counted, not distinct locators: two from the same locator finish a search
    // over two locators.
    emit second->searchComplete();
    emit second->searchComplete();
    EXPECT_EQ(complete.count(), 2);
}

TEST_F(SeekmarkServiceTest, FindingsPassThroughUnchanged)
{
    auto locator = addLocator({});
    QSignalSpy found(service, &SeekmarkService::deviceFound);
    auto info = std::make_shared<DeviceInfo>();
    info->name = "PROJ-1";
    emit locator->deviceFound(info);
    ASSERT_EQ(found.count(), 1);
    // The very same shared pointer arrives, not a copy of the info.
    EXPECT_EQ(found.at(0).at(0).value<std::shared_ptr<DeviceInfo>>(), info);
}

TEST_F(SeekmarkServiceTest, LocatorExceptionReachesTheCallerAndStopsTheFanOut)
{
    auto failing = addLocator({});
    auto later = addLocator({});
    failing->failSearch = true;
    // The service does not catch the locator's exception; it arrives here as the base type.
    EXPECT_THROW(service->doBroadcastSearch(), Exceptions::TavrennaSeekmarkException);
    EXPECT_EQ(failing->broadcasts, 1);
    // The fan-out goes in registration order and stops at the throw, so the second locator is
    // never asked.
    EXPECT_EQ(later->broadcasts, 0);
}

TEST_F(SeekmarkServiceTest, BroadcastWithoutLocatorsNeverCompletes)
{
    QSignalSpy complete(service, &SeekmarkService::searchComplete);
    // With no locator to report, no completion arrives, even after pending events are processed.
    service->doBroadcastSearch();
    QCoreApplication::processEvents();
    EXPECT_EQ(complete.count(), 0);
}

TEST_F(SeekmarkServiceTest, DeleteInstanceReleasesTheLocators)
{
    std::weak_ptr<FakeLocator> released = addLocator({0x0004A3u});
    ASSERT_FALSE(released.expired());
    // The service held the only strong reference, so deleting the instance destroys the locator.
    SeekmarkService::deleteInstance();
    EXPECT_TRUE(released.expired());

    // The new instance starts with an empty locator list.
    service = SeekmarkService::getInstance();
    QSignalSpy complete(service, &SeekmarkService::searchComplete);
    auto fresh = addLocator({});
    service->doBroadcastSearch();
    emit fresh->searchComplete();
    // One locator registered, so one completion completes the search.
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(SeekmarkServiceTest, ManualScanHandsAHostToTheFirstLocatorOfItsPrefix)
{
    Listener device("127.0.0.71");
    ASSERT_TRUE(device.listening);
    // The first three bytes of this hardware address give prefix 0x0004A3, which first and second
    // list and otherFamily does not.
    setHardwareAddresses({{HOST_71, QByteArray::fromHex("0004a3112233")}});
    auto otherFamily = addLocator({0x0004A4u});
    auto first = addLocator({0x0004A3u});
    auto second = addLocator({0x0004A3u});
    QSignalSpy found(service, &SeekmarkService::deviceFound);
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    // A range of one address, on the listener's port, with a password.
    service->doManualSearch("127.0.0.71", "127.0.0.71", device.port(), "secret");

    EXPECT_TRUE(otherFamily->probes.empty());
    // Only the first matching locator is given the host; the second, with the same prefix, gets
    // nothing.
    ASSERT_EQ(first->probes.size(), 1u);
    // The socket handed over is already connected to the host and port that were scanned.
    EXPECT_TRUE(first->probes[0].connected);
    EXPECT_EQ(first->probes[0].peer, "127.0.0.71");
    EXPECT_EQ(first->probes[0].port, device.port());
    EXPECT_EQ(first->probes[0].password, "secret");
    EXPECT_TRUE(second->probes.empty());
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(SeekmarkServiceTest, ManualScanProbesOnlyHostsThatAcceptTheConnection)
{
    // .72 listens; .71 and .73 refuse on that port.
    Listener device("127.0.0.72");
    ASSERT_TRUE(device.listening);
    const QByteArray dravoAddress = QByteArray::fromHex("0004a3000001");
    setHardwareAddresses({{HOST_71, dravoAddress}, {HOST_72, dravoAddress}, {HOST_73, dravoAddress}});
    auto locator = addLocator({0x0004A3u});
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    service->doManualSearch("127.0.0.71", "127.0.0.73", device.port());

    ASSERT_EQ(locator->probes.size(), 1u);
    EXPECT_EQ(locator->probes[0].peer, "127.0.0.72");
    // With no password argument, the locator receives an empty string.
    EXPECT_EQ(locator->probes[0].password, QString());
    // Only the host that accepted was looked up, so the hardware address is fetched only after a
    // connection succeeds.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(SeekmarkServiceTest, ManualScanOffersAnUnknownHardwareAddressAsPrefixZero)
{
    Listener device("127.0.0.71");
    ASSERT_TRUE(device.listening);
    setHardwareAddresses({}); // no host has one
    auto dravo = addLocator({0x0004A3u});
    // A locator that lists 0 takes hosts whose hardware address is unknown.
    auto catchAll = addLocator({0u});

    service->doManualSearch("127.0.0.71", "127.0.0.71", device.port());

    // The missing address is not matched against 0x0004A3.
    EXPECT_TRUE(dravo->probes.empty());
    ASSERT_EQ(catchAll->probes.size(), 1u);
    EXPECT_EQ(catchAll->probes[0].peer, "127.0.0.71");
}

TEST_F(SeekmarkServiceTest, ManualScanWithoutMatchingLocatorOrWithReversedRangeStillCompletes)
{
    Listener device("127.0.0.73");
    ASSERT_TRUE(device.listening);
    setHardwareAddresses({{HOST_73, QByteArray::fromHex("0004a4000001")}});
    auto locator = addLocator({0x0004A3u});
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    service->doManualSearch("127.0.0.73", "127.0.0.73", device.port());
    // The host connects and is looked up, but prefix 0x0004A4 matches no locator; the search still
    // completes.
    EXPECT_TRUE(locator->probes.empty());
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(complete.count(), 1);

    // Start above the end: nothing is probed.
    service->doManualSearch("127.0.0.73", "127.0.0.72", device.port());
    // A reversed range probes nothing and makes no lookup, yet a completion is still emitted.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(complete.count(), 2);

    // Unparseable texts act as 0.0.0.0 to 0.0.0.0, which accepts nothing.
    service->doManualSearch("not an address", "", device.port());
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(complete.count(), 3);
}

TEST_F(SeekmarkServiceTest, ManualScanCalledWithTheAddressesOnlyProbesTheJsonRpcPort)
{
    Listener device("127.0.0.73", 3003);
    if (!device.listening)
        GTEST_SKIP() << "127.0.0.73:3003 is taken";
    setHardwareAddresses({{HOST_73, QByteArray::fromHex("0004a3000001")}});
    auto locator = addLocator({0x0004A3u});
    QSignalSpy complete(service, &SeekmarkService::searchComplete);

    // Through the meta-object, as a queued or scripted caller would reach it.
    ASSERT_TRUE(QMetaObject::invokeMethod(service, "doManualSearch", Qt::DirectConnection,
                                          Q_ARG(QString, "127.0.0.73"), Q_ARG(QString, "127.0.0.73")));

    ASSERT_EQ(locator->probes.size(), 1u);
    // Given only addresses, the scan connects on port 3003 and passes no password.
    EXPECT_EQ(locator->probes[0].port, 3003);
    EXPECT_EQ(locator->probes[0].password, QString());
    EXPECT_EQ(complete.count(), 1);
}
