// The network search (a full list, the families the list takes, the end of
// a search, a live search through avahi on the loopback interface and a
// search without a DNS-SD daemon), the responder check, the CSV export
// through the clipboard and the launches: what the program would open
// through the desktop, taken by a stand-in of the test's own.

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/ToastType.h"
#include "app/storage/AppGlobals.h"
#include "app/storage/AppSettings.h"
#include "discovery/DeviceInfo.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/discovery/AvahiAnnouncement.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UrlOpenerInPlace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace ControllerTest;
using Tavrenna::Ostrabel::Discovery::DeviceInfo;
using Toast = RecordingList::Toast;
using Belvane::Testing::UrlOpenerInPlace;

namespace {

class ControllerSearch : public ::testing::Test {
protected:
    void makeController()
    {
        // The spies are made right after the controller so that they count every signal it emits,
        // and tests that need rows already in the list add them before calling this.
        preferences = std::make_unique<PreferencesModel>();
        controller = std::make_unique<DeviceListController>(preferences.get(), &list);
        complete = std::make_unique<QSignalSpy>(controller.get(), &DeviceListController::broadcastSearchComplete);
        counted = std::make_unique<QSignalSpy>(controller.get(), &DeviceListController::searchCountChanged);
    }

    // Calls the controller's deviceFound by name through the meta-object system, as a discovery
    // callback would. The ASSERT_TRUE fails the test if the call cannot be made, but it only
    // returns from this helper. Port 3003 is what the "ignored" log lines show after the address.
    void found(quint32 family, const QString& address, const QString& name = QStringLiteral("PROJ"))
    {
        auto info = std::make_shared<DeviceInfo>();
        info->family = family;
        info->ipAddress = address;
        info->port = 3003;
        info->name = name;
        ASSERT_TRUE(QMetaObject::invokeMethod(controller.get(), "deviceFound",
                                              Q_ARG(std::shared_ptr<DeviceInfo>, info)));
    }

    // The addresses in row order, read from column 0 of each row.
    QStringList rows() const
    {
        QStringList addresses;
        for (int row = 0; row < list.rowCount(); ++row)
            addresses << list.item(row, 0)->text();
        return addresses;
    }

    // The list is declared before the controller, so the controller, which holds a pointer to it,
    // is destroyed first.
    LogCapture log;
    RecordingList list;
    std::unique_ptr<PreferencesModel> preferences;
    std::unique_ptr<DeviceListController> controller;
    std::unique_ptr<QSignalSpy> complete;
    std::unique_ptr<QSignalSpy> counted;
};

} // namespace

TEST_F(ControllerSearch, AFullListIsNotSearched)
{
    for (int i = 0; i < 256; ++i)
        list.addRow(QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256), false, nullptr, QString());
    makeController();
    controller->broadcastSearch();
    // At the limit, the search ends at once with a single completion, never changes the count, and
    // gives one error toast.
    EXPECT_EQ(complete->count(), 1);
    EXPECT_EQ(counted->count(), 0);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Maximum Projector Count Of 256 Already Reached", ToastType::Error}}));

    // One row less and the search starts (or fails for want of a daemon,
    // but not for the size of the list).
    list.removeRow(0);
    list.toasts.clear();
    controller->broadcastSearch();
    EXPECT_EQ(counted->count(), 1);
    for (const Toast& toast : list.toasts)
        EXPECT_FALSE(toast.text.startsWith("Maximum")) << toast.text.toStdString();
}

TEST_F(ControllerSearch, OnlyTheSupportedFamiliesAreAddedAndCounted)
{
    makeController();
    // Octets 1 to 6 take the supported families and octets 7 to 13 the others. The second ignored
    // line (index 1) is therefore family 54 at 127.0.1.8.
    const quint32 supported[] = {55, 64, 65, 66, 68, 70};
    int octet = 1;
    for (quint32 family : supported)
        found(family, QStringLiteral("127.0.1.%1").arg(octet++));
    for (quint32 family : {0u, 54u, 56u, 63u, 67u, 69u, 71u})
        found(family, QStringLiteral("127.0.1.%1").arg(octet++), QStringLiteral("OTHER"));
    // Found again: already listed, not counted.
    found(64, QStringLiteral("127.0.1.2"));

    EXPECT_EQ(rows(), (QStringList{"127.0.1.1", "127.0.1.2", "127.0.1.3", "127.0.1.4", "127.0.1.5", "127.0.1.6"}));
    EXPECT_EQ(controller->getSearchCount(), 6);
    EXPECT_EQ(counted->count(), 6);
    EXPECT_EQ(log.containing("Device added: family = ", QsLogging::InfoLevel).size(), 7u);
    const auto ignored = log.containing("Unsupported device ignored: family = ", QsLogging::InfoLevel);
    ASSERT_EQ(ignored.size(), 7u);
    EXPECT_TRUE(ignored[1].contains("54"));
    EXPECT_TRUE(ignored[1].contains("127.0.1.8:3003"));
    EXPECT_TRUE(ignored[1].contains("OTHER"));

    // Completion is also invoked by name. With six new rows it saves the list once and reports the
    // count in a success toast.
    QMetaObject::invokeMethod(controller.get(), "searchComplete");
    EXPECT_EQ(complete->count(), 1);
    EXPECT_EQ(list.saves, 1);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Projectors Added: 6", ToastType::Success}}));
}

TEST_F(ControllerSearch, ASearchThatAddsNothingSavesNothing)
{
    makeController();
    // The row exists before it is found, so the search adds nothing: no save and a warning toast.
    list.addRow("127.0.1.1", false, nullptr, QString());
    found(55, "127.0.1.1");
    QMetaObject::invokeMethod(controller.get(), "searchComplete");
    EXPECT_EQ(list.saves, 0);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"No New Projectors Found", ToastType::Warning}}));
}

TEST_F(ControllerSearch, LiveSearchAddsTheSupportedFamiliesFoundThroughTheDaemon)
{
    // Skips the test when no DNS-SD daemon is reachable. The rest publishes real announcements and
    // waits up to 60 s for the search to finish.
    SKIP_WITHOUT_DNSSD();
    struct Published {
        int family;
        const char* address;
        bool added;
    };
    const Published devices[] = {{55, "127.0.2.55", true},  {64, "127.0.2.64", true},  {65, "127.0.2.65", true},
                                 {66, "127.0.2.66", true},  {68, "127.0.2.68", true},  {70, "127.0.2.70", true},
                                 {54, "127.0.2.54", false}, {67, "127.0.2.67", false}};
    std::vector<std::unique_ptr<DiscoveryTestSupport::Announcement>> announcements;
    for (const Published& device : devices) {
        // Each host name is unique and carries its family. The family also goes out as the
        // "family=N" text record, together with the address the announcement points at.
        const QString host = DiscoveryTestSupport::uniqueHost("CTL") + QStringLiteral("-%1").arg(device.family);
        announcements.push_back(std::make_unique<DiscoveryTestSupport::Announcement>(
            host, "Belvane controller test " + host, 3003, QStringList{QStringLiteral("family=%1").arg(device.family)},
            device.address));
        ASSERT_TRUE(announcements.back()->established()) << device.family;
    }
    makeController();
    controller->broadcastSearch();
    EXPECT_EQ(log.containing("Network search initiated").size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return complete->count() > 0; }, 60000));

    const QStringList listed = rows();
    for (const Published& device : devices)
        EXPECT_EQ(listed.contains(device.address), device.added) << device.address;
    // Other services on the machine may also be found, so the count and the toast are checked
    // against what was actually listed rather than against six.
    EXPECT_EQ(controller->getSearchCount(), listed.size());
    ASSERT_EQ(list.toasts.size(), 1u);
    EXPECT_EQ(list.toasts[0], (Toast{QStringLiteral("Projectors Added: %1").arg(listed.size()), ToastType::Success}));
    EXPECT_EQ(list.saves, 1);
}

// With the system bus pointed at nothing the DNS-SD daemon cannot be
// reached, as when it is not running.
TEST(ControllerWithoutResponder, SearchFailsWithTheDaemonsErrorAsToast)
{
    // The variable's prior value and whether it was set are both kept. The destructor of
    // RestoreBus then puts it back exactly, or unsets it, even when an ASSERT ends the test early.
    const QByteArray bus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const bool hadBus = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/belvane-no-bus");
    struct RestoreBus {
        QByteArray value;
        bool set;
        ~RestoreBus() { set ? qputenv("DBUS_SYSTEM_BUS_ADDRESS", value) : qunsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
    } restore{bus, hadBus};
    LogCapture log;
    RecordingList list;
    PreferencesModel preferences;
    DeviceListController controller(&preferences, &list);
    QSignalSpy complete(&controller, &DeviceListController::broadcastSearchComplete);

    controller.broadcastSearch();

    EXPECT_EQ(complete.count(), 1);
    ASSERT_EQ(list.toasts.size(), 1u);
    EXPECT_TRUE(list.toasts[0].text.startsWith("Could not initialize the Bonjour browser: "))
        << list.toasts[0].text.toStdString();
    EXPECT_EQ(list.toasts[0].type, ToastType::Error);
    // The same text as the toast is logged once at error level, and the search never reaches the
    // point where it logs its start.
    EXPECT_EQ(log.containing(list.toasts[0].text, QsLogging::ErrorLevel).size(), 1u);
    EXPECT_TRUE(log.containing("Network search initiated").empty());
    // No search is left running: nothing completes later.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(complete.count(), 1);
}

TEST(ControllerResponderCheck, LooksForTheResponderByItsExecutableName)
{
    RecordingList list;
    PreferencesModel preferences;
    DeviceListController controller(&preferences, &list);
    // The settings lock lives only for the lambda's body, so each write is done under the lock and
    // the lock is released before the controller reads.
    auto setResponder = [](const QString& name) {
        const AppSettings::Lock lock = settings.lock();
        settings.setValue("Discovery/ResponderProcess", name);
    };
    // A real process named "sleep" is running for the duration of the checks. Only the exact,
    // case-matching name finds it.
    QProcess responder;
    responder.start("sleep", {"30"});
    ASSERT_TRUE(responder.waitForStarted());

    setResponder("sleep");
    EXPECT_TRUE(controller.isBonjourProcessRunning());
    // Whole name, case-sensitive.
    setResponder("SLEEP");
    EXPECT_FALSE(controller.isBonjourProcessRunning());
    setResponder("slee");
    EXPECT_FALSE(controller.isBonjourProcessRunning());
    setResponder("belvane-no-such-responder");
    EXPECT_FALSE(controller.isBonjourProcessRunning());
    // Killed and waited for so that no child process outlives the test.
    responder.kill();
    responder.waitForFinished();
}

TEST_F(ControllerSearch, CsvExportOfTheClipboard)
{
    makeController();
    QTemporaryDir folder;
    const QString path = folder.filePath("list.csv");
    struct Case {
        const char* clipboard;
        const char* written;
    } cases[] = {
        {"a:\nb --- c", "a,b,c"},
        {"(1.2.3.4)\n(5.6.7.8)\n", "(1.2.3.4,5.6.7.8)\n"},
        {"name:\nvalue\nnext line --- x", "name,value\nnext line,x"},
        {"caf\xc3\xa9 --- \xe2\x84\xa2", "caf\xc3\xa9,\xe2\x84\xa2"},
    };
    // Every case writes the same path, so each read sees only the latest export. The last case
    // checks that non-ASCII UTF-8 text comes back byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        controller->saveCSVFileFromClipboard(path);
        EXPECT_EQ(readTestFile(path), QByteArray(c.written));
    }
    // Successful exports give no toast at all.
    EXPECT_TRUE(list.toasts.empty());

    // A file that cannot be made.
    controller->saveCSVFileFromClipboard(folder.filePath("missing/list.csv"));
    ASSERT_EQ(list.toasts.size(), 1u);
    EXPECT_TRUE(list.toasts[0].text.startsWith("Error creating CSV file: "));
    EXPECT_EQ(list.toasts[0].type, ToastType::Error);
    EXPECT_EQ(log.containing("CSV Filepath: ", QsLogging::ErrorLevel).size(), 1u);

    // An empty clipboard: no file.
    list.toasts.clear();
    // After clear(), an export gives only the error toast and never creates the file.
    QGuiApplication::clipboard()->clear();
    const QString untouched = folder.filePath("none.csv");
    controller->saveCSVFileFromClipboard(untouched);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Nothing to export: clipboard is empty", ToastType::Error}}));
    EXPECT_FALSE(QFile::exists(untouched));
}

TEST_F(ControllerSearch, WebPageFoldersToolAndReconnection)
{
    makeController();
    QList<QUrl> opened;
    // While the opener exists, URLs the controller would open through the desktop go to this
    // callback. Returning true reports each open as succeeding.
    const UrlOpenerInPlace opener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });

    controller->openWebUI("127.0.0.5");
    EXPECT_TRUE(controller->openFolder("file:///tmp/some folder"));

    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("http://127.0.0.5"));
    // The file URL comes back as a local path with its space intact.
    EXPECT_EQ(opened[1].toLocalFile(), "/tmp/some folder");

    // The recording list reports Lantrel as not installed unless lantrelInstalled is set, so the
    // launch gives only the error toast.
    controller->launchLantrel("127.0.0.5");
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Tavrenna Lantrel is not installed", ToastType::Error}}));

    // Reconnection is handed straight to the list with the same address.
    controller->reconnect("127.0.0.9");
    EXPECT_EQ(list.reconnected, QStringList{"127.0.0.9"});
}

