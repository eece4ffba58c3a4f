// Transfers (flags, address lists, progress roles and the command progress)
// and serial replies on their way to the console.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/serial/SerialCommunicator.h"
#include "tests/support/FakeProjector.h"

#include <QSignalSpy>

#include <algorithm>

using namespace DeviceListTest;

namespace {

class TransferTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(model->addEntry(a));
        ASSERT_TRUE(model->addEntry(b));
    }
    const QString a = QStringLiteral("255.255.255.1");
    const QString b = QStringLiteral("255.255.255.2");
};

TEST_F(TransferTest, UpgradesCountAndEndTheProgress)
{
    QSignalSpy flag(model.get(), &DeviceListModel::upgradesInProgressChanged);
    model->setCommandProgressMax(4);
    model->setCommandProgress(2);
    model->updateUpgradeStatus(a, 1);
    model->updateUpgradeStatus(b, 1);
    EXPECT_TRUE(model->getUpgradesInProgress());
    model->updateUpgradeStatus(a, 2);
    EXPECT_TRUE(model->getUpgradesInProgress());
    EXPECT_EQ(model->getCommandProgress(), 3);
    EXPECT_EQ(role(a, Role::role_UpgradeStatus), QVariant(2));
    model->updateUpgradeStatus(b, 3);
    EXPECT_FALSE(model->getUpgradesInProgress());
    EXPECT_EQ(flag.count(), 2);
    EXPECT_EQ(model->getCommandProgress(), 0);

    // An upload still running keeps the progress.
    model->updateUploadsInProgress(true);
    model->setCommandProgress(1);
    model->updateUpgradeStatus(a, 1);
    model->updateUpgradeStatus(a, 4);
    EXPECT_EQ(model->getCommandProgress(), 2);

    // The same address twice stays listed after one end; 100 and 0 only set the role.
    model->updateUpgradeStatus(a, 1);
    model->updateUpgradeStatus(a, 1);
    model->updateUpgradeStatus(a, 2);
    EXPECT_TRUE(model->getUpgradesInProgress());
    const int progress = model->getCommandProgress();
    model->updateUpgradeStatus(b, 100);
    model->updateUpgradeStatus(b, 0);
    EXPECT_EQ(role(b, Role::role_UpgradeStatus), QVariant(0));
    EXPECT_EQ(model->getCommandProgress(), progress);
}

// A cleared status ends a transfer the row still counted (an installer back
// at idle, a monitor that stopped): the row leaves the count and, with it the
// last, the command progress drops back.
TEST_F(TransferTest, AClearedStatusLeavesTheCount)
{
    QSignalSpy upgrades(model.get(), &DeviceListModel::upgradesInProgressChanged);
    QSignalSpy interrogations(model.get(), &DeviceListModel::interrogatorsInProgressChanged);
    model->setCommandProgressMax(4);
    model->updateUpgradeStatus(a, 1);
    model->updateUpgradeStatus(b, 1);
    model->updateInterrogatorStatus(a, 1);
    model->setCommandProgress(2);

    model->updateUpgradeStatus(a, 0);
    EXPECT_TRUE(model->getUpgradesInProgress()) << "b still runs";
    EXPECT_EQ(model->getCommandProgress(), 2);
    model->updateUpgradeStatus(b, 0);
    EXPECT_FALSE(model->getUpgradesInProgress());
    EXPECT_EQ(upgrades.count(), 2);
    EXPECT_TRUE(model->getInterrogatorsInProgress());
    model->setCommandProgress(3);
    model->updateInterrogatorStatus(a, 0);
    EXPECT_FALSE(model->getInterrogatorsInProgress());
    EXPECT_EQ(interrogations.count(), 2);
    EXPECT_EQ(model->getCommandProgress(), 0);
    EXPECT_EQ(role(a, Role::role_UpgradeStatus), QVariant(0));
}

TEST_F(TransferTest, InterrogationsAndDownloads)
{
    QSignalSpy flag(model.get(), &DeviceListModel::interrogatorsInProgressChanged);
    model->updateInterrogatorStatus(a, 1);
    model->updateInterrogatorStatus(b, 1);
    model->updateInterrogatorStatus(a, 101);
    EXPECT_EQ(role(a, Role::role_InterrogatorStatus), QVariant(101));
    EXPECT_TRUE(model->getInterrogatorsInProgress());
    model->updateInterrogatorStatus(b, 2);
    EXPECT_EQ(model->getCommandProgress(), 1);

    model->updateInterrogatorProgress(a, 80);
    model->updateDownloadProgress(a, 5);
    EXPECT_EQ(role(a, Role::role_InterrogatorProgress), QVariant(0));
    EXPECT_EQ(role(a, Role::role_DownloadProgress), QVariant(5));
    model->updateInterrogatorProgress(a, 90);
    model->updateDownloadProgress(a, 60);
    EXPECT_EQ(role(a, Role::role_InterrogatorProgress), QVariant(90));

    model->updateDownloadSucceeded(a);
    EXPECT_EQ(role(a, Role::role_InterrogatorStatus), QVariant(100));
    EXPECT_FALSE(model->getInterrogatorsInProgress());
    EXPECT_EQ(flag.count(), 2);
    EXPECT_EQ(model->getCommandProgress(), 0);

    // An address without a row still counts.
    model->updateInterrogatorStatus(QStringLiteral("127.0.0.99"), 1);
    model->setCommandProgress(3);
    model->updateDownloadsInProgress(true);
    model->updateDownloadSucceeded(QStringLiteral("127.0.0.99"));
    EXPECT_FALSE(model->getInterrogatorsInProgress());
    EXPECT_EQ(model->getCommandProgress(), 4);
}

TEST_F(TransferTest, SerialRepliesReachTheConsoleEscaped)
{
    QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
    QSignalSpy failure(model.get(), &DeviceListModel::serialConnectionFailure);
    model->updateName(a, QStringLiteral("Left"));
    struct Case {
        const char* reply;
        const char* shown;
        bool error;
    } cases[] = {
        {"OK", "OK", false},
        {"(ERR 4)", "(ERR 4)", true},
        {"err", "err", false},
        {"(PWR 1)(SHU 0)", "(PWR 1)<br>(SHU 0)", false},
        {"<b>x</b> & \"y\"", "&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;", false},
    };
    for (const Case& c : cases) {
        console.clear();
        model->updateSerialResponse(a, QString::fromLatin1(c.reply));
        ASSERT_EQ(console.count(), 1);
        EXPECT_TRUE(console[0][0].toString().endsWith(QStringLiteral(" --- 255.255.255.1 / Left :")));
        EXPECT_EQ(console[0][1].toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(console[0][2].toBool(), c.error);
    }
    EXPECT_EQ(logged.containing(QStringLiteral("SERIAL IN:  \"(PWR 1)(SHU 0)\"")).size(), 1u);

    console.clear();
    model->updateSerialResponse(QStringLiteral("127.0.0.99"), QStringLiteral("OK"));
    EXPECT_EQ(console.count(), 0);

    QSignalSpy links(model.get(), &DeviceListModel::serialConnectionSuccessCountChanged);
    model->serialConnected(a);
    model->serialDisconnected(a, true);
    EXPECT_EQ(console.count(), 0);
    model->serialConnected(a);
    model->serialDisconnected(a, false);
    EXPECT_EQ(links.count(), 4);
    EXPECT_EQ(model->getSerialConnectionSuccessCount(), 0);
    EXPECT_EQ(failure.count(), 1);
    ASSERT_EQ(console.count(), 1);
    EXPECT_EQ(console[0][1].toString(), QStringLiteral("Serial connection error: Unexpected disconnection"));
    EXPECT_TRUE(console[0][2].toBool());
}

// However long a reply, its log line holds its first 256 characters and its
// length; the console gets the whole reply.
TEST_F(TransferTest, ASerialReplyIsLoggedByItsBeginningAndItsLength)
{
    QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
    for (const int length : {3, 256, 257, 1024 * 1024}) {
        SCOPED_TRACE(length);
        // The 256 characters kept are "a"s; whatever comes after them is "b".
        const QString reply = QString(std::min(length, 256), QLatin1Char('a')) + QString(std::max(length - 256, 0), QLatin1Char('b'));
        logged.clear();
        console.clear();
        model->updateSerialResponse(a, reply);
        ASSERT_EQ(console.count(), 1);
        EXPECT_EQ(console[0][1].toString().size(), length);
        const std::vector<QString> lines = logged.containing(QStringLiteral("SERIAL IN:"), QsLogging::InfoLevel);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].contains(QStringLiteral("SERIAL IN:  \"") + reply.left(256) + QStringLiteral("\" (")
                                      + QString::number(length) + QStringLiteral(" characters)")))
            << lines[0].left(400).toStdString();
        EXPECT_FALSE(lines[0].contains(QLatin1Char('b')));
        EXPECT_LT(lines[0].size(), 400);
    }
}

class SerialLinkTest : public ModelTest {};

// A real serial link to the fake projector's serial port: the reply arrives
// as a console line; closing the projector side reports an unexpected end.
TEST_F(SerialLinkTest, RepliesFromTheProjectorReachTheConsole)
{
    Belvane::Testing::FakeProjector projector(205, 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector.startSerial(3002));
    projector.onSerial([](const QByteArray&) { return QByteArray("(PWR 1)(<i>)", 12) + QByteArray(1, '\0'); });
    const QString address = projector.address();
    ASSERT_TRUE(model->addEntry(address));
    auto* link = qobject_cast<SerialCommunicator*>(role(address, Role::role_SerialCommunicator).value<QObject*>());
    ASSERT_TRUE(link);

    QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
    link->establishConnection(2, 1000);
    ASSERT_TRUE(waitUntil([&] { return model->getSerialConnectionSuccessCount() == 1; }, 5000));
    link->sendData(QStringLiteral("(PWR?)"));
    ASSERT_TRUE(waitUntil([&] { return console.count() == 1; }, 5000));
    EXPECT_EQ(console[0][1].toString(), QStringLiteral("(PWR 1)<br>(&lt;i&gt;)"));
    EXPECT_FALSE(console[0][2].toBool());

    QSignalSpy failure(model.get(), &DeviceListModel::serialConnectionFailure);
    projector.closeSerialConnections();
    ASSERT_TRUE(waitUntil([&] { return failure.count() == 1; }, 5000));
    EXPECT_EQ(model->getSerialConnectionSuccessCount(), 0);

    // A removed row's open link no longer counts.
    link->establishConnection(2, 1000);
    ASSERT_TRUE(waitUntil([&] { return model->getSerialConnectionSuccessCount() == 1; }, 5000));
    model->setData(row(address)->index(), 2, Qt::CheckStateRole);
    model->removeCheckedEntries();
    EXPECT_EQ(model->getSerialConnectionSuccessCount(), 0);
    settle();
}

} // namespace
