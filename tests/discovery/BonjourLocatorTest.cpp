// The DNS-SD locator against the system's DNS-SD service. The test script's
// hook (scripts/test.d/pre-avahi.sh) starts avahi-daemon on the loopback
// interface only; without a daemon these tests skip and say so. Services are
// announced with avahi-publish.

#include "discovery/BonjourLocator.h"
#include "discovery/SeekmarkExceptions.h"
#include "tests/discovery/AvahiAnnouncement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Tavrenna::Ostrabel::Discovery;

namespace {

using namespace DiscoveryTestSupport;

// Records what the locator reports and when.
struct Observer {
    explicit Observer(BonjourLocator& locator)
    {
        clock.start();
        QObject::connect(&locator, &BonjourLocator::bonjourServiceResolved, &locator,
                         [this](std::shared_ptr<DeviceInfo> info) {
                             devices.push_back(info);
                             resolvedAt.push_back(clock.elapsed());
                         });
        QObject::connect(&locator, &BonjourLocator::searchComplete, &locator, [this] {
            ++completions;
            completedAt = clock.elapsed();
        });
        QObject::connect(&locator, &BonjourLocator::serviceErrorSignal, &locator,
                         [this](DNSServiceErrorType error) { errors.push_back(error); });
    }

    // Runs the event loop until `done` holds or `timeoutMs` passes.
    template <typename Done>
    bool waitFor(Done done, int timeoutMs)
    {
        return DiscoveryTestSupport::waitFor(done, timeoutMs);
    }

    std::shared_ptr<DeviceInfo> device(const QString& name) const
    {
        for (const auto& info : devices)
            if (info->name == name)
                return info;
        return nullptr;
    }

    int count(const QString& name) const
    {
        int found = 0;
        for (const auto& info : devices)
            found += info->name == name ? 1 : 0;
        return found;
    }

    QElapsedTimer clock;
    std::vector<std::shared_ptr<DeviceInfo>> devices;
    std::vector<qint64> resolvedAt;
    std::vector<DNSServiceErrorType> errors;
    int completions = 0;
    qint64 completedAt = -1;
};

// Somewhat below the quiet time of 5000 ms, for timer granularity.
const qint64 QUIET_TIME_LOWER_BOUND_MS = 4800;

} // namespace

TEST(BonjourLocatorLive, AnnouncedDeviceIsReportedWithItsRecordsThenTheSearchCompletes)
{
    SKIP_WITHOUT_DNSSD();
    const QString host = uniqueHost("PROJ");
    Announcement announcement(host, "Belvane test " + host, 3003, {"family=54", "model=XYZ"});
    ASSERT_TRUE(announcement.established());

    BonjourLocator locator;
    Observer observer(locator);
    locator.browseForBonjourServices(SERVICE_TYPE);

    ASSERT_TRUE(observer.waitFor([&] { return observer.completions > 0; }, 30000));
    const auto device = observer.device(host);
    ASSERT_NE(device, nullptr) << "the announced device was not reported";
    EXPECT_EQ(device->ipAddress, "127.0.0.1");
    EXPECT_EQ(device->port, 3003u);
    EXPECT_EQ(device->family, 54u);
    EXPECT_EQ(device->model, "XYZ");
    EXPECT_EQ(observer.count(host), 1);

    // The search ends a quiet time after the last device, not before.
    EXPECT_GE(observer.completedAt - observer.resolvedAt.back(), QUIET_TIME_LOWER_BOUND_MS);

    // Ended: nothing more arrives.
    const size_t reported = observer.devices.size();
    observer.waitFor([] { return false; }, 300);
    EXPECT_EQ(observer.completions, 1);
    EXPECT_EQ(observer.devices.size(), reported);
}

TEST(BonjourLocatorLive, DeviceLeavingDuringTheSearchIsNotReportedAndTheSearchStillCompletes)
{
    SKIP_WITHOUT_DNSSD();
    const QString host = uniqueHost("LEAVE");
    Announcement announcement(host, "Belvane test " + host, 3004, {"family=55"});
    ASSERT_TRUE(announcement.established());

    BonjourLocator locator;
    Observer observer(locator);
    locator.browseForBonjourServices(SERVICE_TYPE);
    ASSERT_TRUE(observer.waitFor([&] { return observer.device(host) != nullptr; }, 15000));
    EXPECT_EQ(observer.device(host)->family, 55u);
    EXPECT_EQ(observer.device(host)->model, QString());

    // The removal is activity on the browse socket that resolves nothing.
    announcement.withdraw();
    ASSERT_TRUE(observer.waitFor([&] { return observer.completions > 0; }, 15000))
        << "the search never completed after the device left";
    EXPECT_EQ(observer.count(host), 1);
    EXPECT_EQ(observer.completions, 1);
}

TEST(BonjourLocatorLive, FailedBrowseLeavesTheEarlierSearchToComplete)
{
    SKIP_WITHOUT_DNSSD();
    BonjourLocator locator;
    Observer observer(locator);
    // A type nobody announces: the search ends a quiet time after it began.
    locator.browseForBonjourServices("_belvanenobody._tcp");

    try {
        locator.browseForBonjourServices("not a service type");
        FAIL() << "the browse of an invalid type started";
    } catch (const Exceptions::TavrennaSeekmarkException& e) {
        const std::string text = e.what();
        std::fprintf(stderr, "browse failure: %s\n", e.what());
        EXPECT_EQ(text.rfind("Could not initialize the Bonjour browser: kDNSServiceErr_", 0), 0u) << text;
    }

    ASSERT_TRUE(observer.waitFor([&] { return observer.completions > 0; }, 15000));
    EXPECT_GE(observer.completedAt, QUIET_TIME_LOWER_BOUND_MS);
    EXPECT_TRUE(observer.devices.empty());
    observer.waitFor([] { return false; }, 300);
    EXPECT_EQ(observer.completions, 1);
}

TEST(BonjourLocatorLive, SearchRestartedFromAResolvedDeviceCompletesOnce)
{
    SKIP_WITHOUT_DNSSD();
    const QString host = uniqueHost("AGAIN");
    Announcement announcement(host, "Belvane test " + host, 3005, {"family=54"});
    ASSERT_TRUE(announcement.established());

    BonjourLocator locator;
    Observer observer(locator);
    bool restarted = false;
    // A direct receiver that starts the search over while the locator is
    // still inside the results of the browse it ends.
    QObject::connect(&locator, &BonjourLocator::bonjourServiceResolved, &locator,
                     [&](std::shared_ptr<DeviceInfo> info) {
                         if (!restarted && info->name == host) {
                             restarted = true;
                             locator.browseForBonjourServices(SERVICE_TYPE);
                         }
                     });
    locator.browseForBonjourServices(SERVICE_TYPE);

    ASSERT_TRUE(observer.waitFor([&] { return observer.completions > 0; }, 30000));
    EXPECT_TRUE(restarted);
    // Found by the first browse and again by the second.
    EXPECT_GE(observer.count(host), 2);
    observer.waitFor([] { return false; }, 300);
    EXPECT_EQ(observer.completions, 1);
}

// Run only as a child process (see the next test), with the D-Bus system bus
// pointed at nothing, so no DNS-SD daemon can be reached.
TEST(BonjourLocatorNoDaemon, DISABLED_BrowseFailsWithTheDiscoveryException)
{
    if (qgetenv("DBUS_SYSTEM_BUS_ADDRESS") != "unix:path=/nonexistent/belvane-test-bus")
        GTEST_SKIP() << "runs only as the child of BonjourLocatorNoDaemon.BrowseFailsAndNoSearchIsLeftRunning";

    BonjourLocator locator;
    Observer observer(locator);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            locator.browseForBonjourServices(SERVICE_TYPE);
            FAIL() << "the browse started without a daemon";
        } catch (const Exceptions::BonjourBrowserInitException& e) {
            std::printf("browse failure: %s\n", e.what());
            EXPECT_EQ(std::string(e.what()).rfind("Could not initialize the Bonjour browser: kDNSServiceErr_", 0),
                      0u)
                << e.what();
        }
    }
    // The caller has its answer; no search was left running.
    observer.waitFor([] { return false; }, 5500);
    EXPECT_EQ(observer.completions, 0);
    EXPECT_TRUE(observer.devices.empty());
    EXPECT_TRUE(observer.errors.empty());
}

TEST(BonjourLocatorNoDaemon, BrowseFailsAndNoSearchIsLeftRunning)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/belvane-test-bus");
    environment.insert("AVAHI_COMPAT_NOWARN", "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=BonjourLocatorNoDaemon.DISABLED_BrowseFailsWithTheDiscoveryException"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_TRUE(output.contains("browse failure: Could not initialize the Bonjour browser: "))
        << output.constData();
}
