// A control link that drops while the projector still answers ping: the row
// sees a connection error at once, gets its one automatic reconnection (20 s
// longer after a reboot the controller sent), and the controller rejects
// commands to it while it is down. Fake projectors on 127.34.0.1-3 and, for
// the whole list, 127.0.34.0-255 (port 3003); the heartbeat pings them for
// real. A projector that stays away (refusing, or hearing nothing) is tried
// again every period (127.34.1.1-6).

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/status/ConnectionStatus.h"
#include "app/status/ToastType.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QStandardItem>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using ControllerTest::waitUntil;
using DeviceListTest::FixedPreferences;
using DeviceListTest::PatternTable;
using DeviceListTest::Toast;
using Role = IDeviceListModel::Role;

namespace {

// params of a control notification: {"code": code, member: value}
Json::Value changed(const char* code, const char* member, const Json::Value& value)
{
    Json::Value params(Json::objectValue);
    params["code"] = code;
    params[member] = value;
    return params;
}

// A listener that never takes a connection: its queue holds one connection
// of its own, so every further connect hears nothing, as from a projector
// that is switched off.
class SilentListener {
public:
    SilentListener(const QString& address, quint16 port)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        if (::inet_pton(AF_INET, qPrintable(address), &at.sin_addr) != 1)
            return;
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 0) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening = ::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~SilentListener()
    {
        for (int fd : {filler, listener}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    bool ok() const { return listening; }

private:
    int listener = -1;
    int filler = -1;
    bool listening = false;
};

// A projector of these tests' own addresses: they go away and come back, so
// that no other test may take their place meanwhile.
std::unique_ptr<FakeProjector> projectorAt(const QString& address)
{
    auto projector = std::make_unique<FakeProjector>(address, DravoCommandWrapper::JSON_RPC_PORT);
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    return projector;
}

class LostLink : public ::testing::Test {
protected:
    LostLink()
    {
        model = std::make_unique<DeviceListModel>(&preferences, &patterns);
        QObject::connect(model.get(), &DeviceListModel::showMessageToUser,
                         [this](QString text, int type) { toasts.push_back({text, type}); });
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~LostLink() override
    {
        controller.reset();
        model.reset();
        DeviceListTest::settle();
    }

    // Adds a checked row for the projector, waits until it is connected and
    // records its wrapper's connection states from then on.
    void addConnected(const FakeProjector& projector)
    {
        const QString address = projector.address();
        ASSERT_TRUE(model->addEntry(address, false, 256));
        QStandardItem* item = row(address);
        ASSERT_NE(item, nullptr);
        model->setData(item->index(), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitUntil([&] { return connected(address); }, 20000)) << address.toStdString();
        ControllerTest::recordFailedAttempts(*model->sharedCommandWrapper(item), model.get(), errors);
    }
    QStandardItem* row(const QString& address) const
    {
        const auto hits = model->findItems(address, Qt::MatchExactly, 0);
        return hits.size() == 1 ? hits.first() : nullptr;
    }
    bool connected(const QString& address) const
    {
        QStandardItem* item = row(address);
        if (!item)
            return false;
        auto wrapper = model->sharedCommandWrapper(item);
        return wrapper && wrapper->isConnected()
               && item->data(Role::role_ReconnectionState).toInt() == DeviceListModel::Connected;
    }

    LogCapture logged;
    FixedPreferences preferences;
    PatternTable patterns;
    std::vector<Toast> toasts;
    QStringList errors; // addresses, one per failed attempt: a ConnectionError signalled, or a failed retry
    std::unique_ptr<DeviceListModel> model;
    std::unique_ptr<DeviceListController> controller;
};

// The whole list at once; it takes a while.
class LostLinkFullList : public LostLink {};

} // namespace

TEST_F(LostLink, APeerThatClosesTheLinkIsOneErrorAndOneReconnection)
{
    auto projector = projectorAt(QStringLiteral("127.34.0.1"));
    ASSERT_TRUE(projector->isListening());
    addConnected(*projector);
    const QString address = projector->address();
    ASSERT_EQ(projector->acceptedConnections(), 1);

    projector->closeConnections(); // it still answers ping, and accepts again
    ASSERT_TRUE(waitUntil([&] { return projector->acceptedConnections() == 2 && connected(address); }, 20000));
    // Long enough for a ping or two more: the loss stays one loss.
    waitUntil([] { return false; }, 6000);
    EXPECT_EQ(errors, QStringList{address});
    EXPECT_EQ(logged.containing("Attempting reconnection to  \"" + address + "\"").size(), 1u);
    EXPECT_TRUE(logged.containing("Reconnection Failed for").empty());
    EXPECT_EQ(projector->acceptedConnections(), 2);
    EXPECT_TRUE(connected(address));
}

TEST_F(LostLink, APeerThatStaysAwayShowsConnectionErrorAndCommandsToItAreRejected)
{
    auto projector = projectorAt(QStringLiteral("127.34.0.2"));
    ASSERT_TRUE(projector->isListening());
    addConnected(*projector);
    const QString address = projector->address();
    ASSERT_TRUE(projector->waitForWatch("PWR", 20000, 2));
    ASSERT_TRUE(projector->waitForWatch("SHU", 20000, 2));
    // Powered on and open, so that a shutter command would go out.
    projector->notify("control:notify", changed("PWR", "value", 1));
    projector->notify("control:notify", changed("PWR", "enabled", true));
    projector->notify("control:notify", changed("SHU", "value", false));
    ASSERT_TRUE(waitUntil([&] { return row(address)->data(Role::role_PowerString).toString() == "On"; }));

    projector->stopListening();
    projector->closeConnections();
    ASSERT_TRUE(waitUntil(
        [&] { return !logged.containing("Reconnection Failed for  \"" + address + "\"").empty(); }, 20000));
    EXPECT_EQ(errors, QStringList({address, address})); // the loss, then the failed attempt
    EXPECT_EQ(row(address)->data(Role::role_HealthString).toString(), "Connection Error");
    EXPECT_EQ(logged.containing("Attempting reconnection to  \"" + address + "\"").size(), 1u);

    toasts.clear();
    controller->setShutter(true);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Shutter Command Rejected By 1 Projector", ToastType::Warning}}));
    EXPECT_EQ(ControllerTest::requestCount(*projector, "control:set", "SHU"), 0u);
}

TEST_F(LostLink, AProjectorRebootedThroughTheControllerComesBackOnItsOwn)
{
    auto projector = projectorAt(QStringLiteral("127.34.0.3"));
    ASSERT_TRUE(projector->isListening());
    addConnected(*projector);
    const QString address = projector->address();

    toasts.clear();
    controller->reboot();
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Reboot Command Sent To 1 Projector", ToastType::Success}}));
    ASSERT_TRUE(waitUntil([&] { return ControllerTest::requestCount(*projector, "installer:reboot") == 1; }));
    // Down for longer than the connection time-out of the preferences (1 s):
    // only the 20 s more of a reboot bring it back.
    projector->stopListening();
    projector->closeConnections();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 10000));
    waitUntil([] { return false; }, 4000);
    ASSERT_TRUE(projector->startListening());
    ASSERT_TRUE(waitUntil([&] { return connected(address); }, 25000));
    EXPECT_EQ(errors, QStringList{address});
    EXPECT_TRUE(logged.containing("Reconnection Failed for").empty());
}

// A projector that stays away longer than the one immediate attempt waits
// (a reboot takes a minute or two) is tried again every period and is
// connected again once it is back; the outage is logged once.
TEST_F(LostLink, AProjectorAwayLongerThanTheAttemptIsTriedAgainUntilItIsBack)
{
    model->setReconnectRetryPeriod(400);
    auto projector = projectorAt(QStringLiteral("127.34.1.1"));
    ASSERT_TRUE(projector->isListening());
    addConnected(*projector);
    const QString address = projector->address();

    projector->stopListening();
    projector->closeConnections();
    ASSERT_TRUE(waitUntil(
        [&] { return !logged.containing("Reconnection Failed for  \"" + address + "\"").empty(); }, 20000));
    // The loss, the immediate attempt and two retries, each failed.
    ASSERT_TRUE(waitUntil([&] { return errors.size() >= 4; }, 10000)) << errors.size();
    EXPECT_TRUE(waitUntil(
        [&] { return row(address)->data(Role::role_HealthString).toString() == "Connection Error"; }));

    ASSERT_TRUE(projector->startListening());
    // The projector's count follows the connection on its own thread.
    ASSERT_TRUE(waitUntil([&] { return connected(address) && projector->acceptedConnections() == 2; }, 10000))
        << projector->acceptedConnections();
    EXPECT_EQ(logged.containing("Attempting reconnection to  \"" + address + "\"").size(), 1u);
    EXPECT_EQ(logged.containing("Reconnection Failed for").size(), 1u);
}

// However long a projector stays away, its row logs the outage once: the
// immediate attempt's failure and the row's own line, and nothing more for
// each retry that fails. Back and connected, the next outage is logged again.
TEST_F(LostLink, AnOutageIsLoggedOnceHoweverManyRetriesFail)
{
    model->setReconnectRetryPeriod(300);
    auto projector = projectorAt(QStringLiteral("127.34.1.6"));
    ASSERT_TRUE(projector->isListening());
    addConnected(*projector);
    const QString address = projector->address();
    const QString attemptFailed = QStringLiteral("Failed to establish a connection to %1:").arg(address);
    const QString rowFailed = "Reconnection Failed for  \"" + address + "\"";
    // The warnings and errors that name the projector.
    auto complaints = [&] {
        std::vector<QString> found;
        for (const LogCapture::Line& line : logged.lines()) {
            if (line.level >= QsLogging::WarnLevel && line.text.contains(address))
                found.push_back(line.text);
        }
        return found;
    };

    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        const int before = errors.size();
        projector->stopListening();
        projector->closeConnections();
        // The loss, the immediate attempt and the first retry, each failed.
        ASSERT_TRUE(waitUntil([&] { return errors.size() >= before + 3; }, 20000)) << errors.size();
        const std::vector<QString> outageLogged = complaints();
        // Three retries more.
        ASSERT_TRUE(waitUntil([&] { return errors.size() >= before + 6; }, 10000)) << errors.size();
        EXPECT_EQ(logged.containing(attemptFailed, QsLogging::ErrorLevel).size(), size_t(outage));
        EXPECT_EQ(logged.containing(rowFailed, QsLogging::ErrorLevel).size(), size_t(outage));
        EXPECT_EQ(complaints(), outageLogged);
        EXPECT_EQ(row(address)->data(Role::role_HealthString).toString(), "Connection Error");

        ASSERT_TRUE(projector->startListening());
        ASSERT_TRUE(waitUntil([&] { return connected(address) && projector->acceptedConnections() == outage + 1; },
                              10000))
            << projector->acceptedConnections();
    }
}

// Rows go while their next retry waits and while a retry is under way; the
// rows' wrappers are shared, and nothing tries to reach the projectors
// afterwards. A retry stays under way while nobody answers its connect.
TEST_F(LostLink, RowsCanBeRemovedWhileRetriesArePendingOrUnderWay)
{
    model->setReconnectRetryPeriod(50);
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int octet = 2; octet <= 5; ++octet) {
        projectors.push_back(projectorAt(QStringLiteral("127.34.1.%1").arg(octet)));
        ASSERT_TRUE(projectors.back()->isListening());
        addConnected(*projectors.back());
    }
    std::vector<std::shared_ptr<DravoCommandWrapper>> held;
    std::vector<std::unique_ptr<SilentListener>> silent;
    for (size_t i = 0; i < projectors.size(); ++i) {
        held.push_back(model->sharedCommandWrapper(row(projectors[i]->address())));
        projectors[i]->stopListening();
        projectors[i]->closeConnections();
        if (i % 2 == 0) {
            silent.push_back(std::make_unique<SilentListener>(projectors[i]->address(),
                                                              DravoCommandWrapper::JSON_RPC_PORT));
            ASSERT_TRUE(silent.back()->ok());
        }
    }
    ASSERT_TRUE(waitUntil([&] { return logged.containing("Reconnection Failed for").size() == projectors.size(); },
                          30000));

    auto removeRow = [&](const QString& address) {
        for (int i = 0; i < model->rowCount(); ++i) {
            QStandardItem* item = model->item(i, 0);
            model->setData(item->index(), item->text() == address ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        }
        model->removeCheckedEntries(true);
    };
    for (size_t i = 0; i < projectors.size(); ++i) {
        const QString address = projectors[i]->address();
        SCOPED_TRACE(address.toStdString());
        if (i % 2 == 0) {
            // Under way: the first retry has begun (its turn comes within one
            // and a half periods) and nobody answers it for seconds.
            DeviceListTest::spin(300);
        } else {
            // Pending: a retry has failed, the next one waits for its turn.
            const int before = errors.count(address);
            ASSERT_TRUE(waitUntil([&] { return errors.count(address) > before; }, 10000));
        }
        removeRow(address);
        ASSERT_EQ(row(address), nullptr);
    }
    EXPECT_EQ(model->rowCount(), 0);
    held.clear();

    // Back again: nobody knocks. (A connect let go of while nobody answered
    // ends once its try has.)
    DeviceListTest::spin(DeviceListModel::RETRY_ATTEMPT_SECONDS * 1000 + 500);
    silent.clear();
    for (const auto& projector : projectors)
        ASSERT_TRUE(projector->startListening());
    DeviceListTest::spin(500);
    for (const auto& projector : projectors)
        EXPECT_EQ(projector->acceptedConnections(), 1) << projector->address().toStdString();
}

// All 256 rows lose their links at once and the projectors come back 2 s
// later: every row is connected again within 30 s of their return.
TEST_F(LostLinkFullList, DroppedAtOnceIsConnectedAgain)
{
    preferences.connectionTimeout = 10;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int octet = 0; octet < 256; ++octet) {
        projectors.push_back(projectorAt(QStringLiteral("127.0.34.%1").arg(octet)));
        ASSERT_TRUE(projectors.back()->isListening()) << octet;
    }
    for (const auto& projector : projectors)
        ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
    auto allConnected = [&] {
        for (const auto& projector : projectors)
            if (!connected(projector->address()))
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(allConnected, 60000));

    for (const auto& projector : projectors) {
        projector->stopListening();
        projector->closeConnections();
    }
    waitUntil([] { return false; }, 2000);
    for (const auto& projector : projectors)
        ASSERT_TRUE(projector->startListening());
    EXPECT_TRUE(waitUntil(allConnected, 30000));
    EXPECT_TRUE(logged.containing("Reconnection Failed for").empty());
    EXPECT_EQ(logged.containing("Attempting reconnection to ").size(), 256u);
}
