// Transfers (flags, address lists, progress roles and the command progress)
// and serial replies on their way to the console.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/serial/SerialCommunicator.h"
#include "app/wrapper/ProjectorInput.h"
#include "tests/support/FakeProjector.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <set>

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
        // A reply's lines are lines of its entry; its last line end adds none.
        {"ACK PWR?\r\n", "ACK PWR?", false},
        {"line 1\r\nline 2\r\n", "line 1<br>line 2", false},
        {"a\rb\nc\n\n", "a<br>b<br>c<br>", false},
    };
    for (const Case& c : cases) {
        console.clear();
        model->updateSerialResponse(a, QString::fromLatin1(c.reply));
        ASSERT_EQ(console.count(), 1);
        EXPECT_TRUE(console[0][0].toString().endsWith(QStringLiteral(" --- 255.255.255.1 / Left :")));
        EXPECT_EQ(console[0][1].toString(), QString::fromLatin1(c.shown));
        EXPECT_EQ(console[0][2].toBool(), c.error);
    }
    // One line a reply: the console's header, then the reply.
    EXPECT_EQ(logged.containing(QStringLiteral("SERIAL IN:")).size(), std::size(cases));
    const std::vector<QString> both = logged.containing(QStringLiteral("\"(PWR 1)(SHU 0)\""));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_TRUE(both[0].contains(QStringLiteral("SERIAL IN: \"")));
    EXPECT_TRUE(both[0].contains(QStringLiteral(" --- 255.255.255.1 / Left :\" \"(PWR 1)(SHU 0)\" (14 characters)")))
        << both[0].toStdString();
    // The log keeps a reply on its one line, its line ends shown.
    const std::vector<QString> lines = logged.containing(QString::fromUtf8("\"line 1\u240D\u240Aline 2\u240D\u240A\""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("(16 characters)"))) << lines[0].toStdString();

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
        EXPECT_TRUE(lines[0].contains(QStringLiteral(" :\" \"") + reply.left(256) + QStringLiteral("\" (")
                                      + QString::number(length) + QStringLiteral(" characters)")))
            << lines[0].left(400).toStdString();
        EXPECT_FALSE(lines[0].contains(QLatin1Char('b')));
        EXPECT_LT(lines[0].size(), 400);
    }
}

// The threads a serial link hands its replies on, recorded as it emits them.
class ReplyThreads {
public:
    explicit ReplyThreads(SerialCommunicator* link)
        : m_connection(QObject::connect(
              link, &SerialCommunicator::serialResponse, link,
              [this](const QString&, const QString&) {
                  std::lock_guard<std::mutex> lock(m_mutex);
                  m_threads.insert(QThread::currentThread());
              },
              Qt::DirectConnection))
    {
    }
    ~ReplyThreads() { QObject::disconnect(m_connection); }

    // Some replies came, none of them on the calling thread.
    bool allOffThisThread() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_threads.empty() && m_threads.count(QThread::currentThread()) == 0;
    }

private:
    mutable std::mutex m_mutex;
    std::set<QThread*> m_threads;
    QMetaObject::Connection m_connection; // last: the others exist before any reply
};

class SerialLinkTest : public ModelTest {
protected:
    // The serial link of a new row for the projector, opened; null (with a
    // failure) when it could not be.
    SerialCommunicator* openLink(Belvane::Testing::FakeProjector& projector, unsigned int responseTimeoutMs = 1000)
    {
        const QString address = projector.address();
        EXPECT_TRUE(model->addEntry(address));
        auto* link = qobject_cast<SerialCommunicator*>(role(address, Role::role_SerialCommunicator).value<QObject*>());
        if (!link) {
            ADD_FAILURE() << "no serial link";
            return nullptr;
        }
        link->establishConnection(2, responseTimeoutMs);
        if (!waitUntil([&] { return model->getSerialConnectionSuccessCount() == 1; }, 5000)
            || !projector.waitForOpenSerialConnections(1, 5000)) {
            ADD_FAILURE() << "the serial link did not open";
            return nullptr;
        }
        return link;
    }
};

// A real serial link to the fake projector's serial port: the reply arrives
// as a console line; closing the projector side reports an unexpected end.
TEST_F(SerialLinkTest, RepliesFromTheProjectorReachTheConsole)
{
    Belvane::Testing::FakeProjector projector(QStringLiteral("127.0.60.105"), 3003);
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

// A projector that floods its serial port: however many NULs or replies one
// write holds, the GUI thread stays responsive, empty pieces make no console
// line, and what the console and the log take of the flood is bounded. What
// is left out is counted in a console error, so the replies shown and those
// counted as dropped add up to all that came.
TEST_F(SerialLinkTest, AFloodOfNulsOrRepliesNeitherBlocksTheGuiNorFloodsTheConsole)
{
    struct Case {
        const char* name;
        QByteArray flood;
        qint64 replies; // in the flood
    };
    QByteArray oneByteReplies;
    for (int i = 0; i < 100000; ++i)
        oneByteReplies.append("x\0", 2);
    const Case cases[] = {
        {"1 MB of NULs", QByteArray(1024 * 1024, '\0'), 0},
        {"100,000 one-byte replies", oneByteReplies, 100000},
    };
    Belvane::Testing::FakeProjector projector(QStringLiteral("127.0.60.104"), 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector.startSerial(3002));
    SerialCommunicator* link = openLink(projector);
    ASSERT_TRUE(link);

    const QRegularExpression droppedNote(QStringLiteral("^Serial communication error: (\\d+) more replies"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
        logged.clear();
        // Counts what reached the console: replies, and those dropped.
        const auto accounted = [&] {
            qint64 total = 0;
            for (const QList<QVariant>& line : console) {
                const QRegularExpressionMatch dropped = droppedNote.match(line[1].toString());
                total += dropped.hasMatch() ? dropped.captured(1).toLongLong() : 1;
            }
            return total;
        };
        ReplyThreads readers(link);
        projector.sendSerialRaw(c.flood);
        if (c.replies == 0) {
            // A reply after the NULs comes through alone.
            projector.sendSerialRaw(QByteArray("(END)\0", 6));
            EXPECT_TRUE(waitUntil(
                [&] { return !console.isEmpty() && console.last()[1].toString() == QStringLiteral("(END)"); },
                60000));
            waitUntil([] { return false; }, 200);
            EXPECT_EQ(console.count(), 1);
        } else {
            EXPECT_TRUE(waitUntil([&] { return accounted() >= c.replies; }, 60000)) << accounted();
            waitUntil([] { return false; }, 200);
            EXPECT_EQ(accounted(), c.replies);
            EXPECT_LE(console.count(), 2000); // what the console keeps at most
            EXPECT_GE(console.count(), 2);    // some replies and the note of the dropped
        }
        // A flood handled on the GUI thread would stall it for seconds: it is
        // read and cut on the link's own thread. (The stall itself is
        // measured by the window benchmark.)
        EXPECT_TRUE(readers.allOffThisThread()) << "replies were read on the GUI thread";
        // One log line a console line.
        EXPECT_EQ(logged.containing(QStringLiteral("SERIAL IN:")).size(), size_t(console.count()));
    }
    EXPECT_TRUE(link->isConnected());
    settle();
}

// A projector that answers every command with 50,000 replies: each command
// brings its first 100 replies and then one line that counts the rest, in
// the console and in the log alike, the fifth command as the first, and the
// GUI thread is never held by the flood.
TEST_F(SerialLinkTest, EachCommandToAFloodingLinkBringsAHundredRepliesAndOneCountOfTheRest)
{
    constexpr int COMMANDS = 5;
    constexpr int REPLIES = 50000;
    constexpr int SHOWN = SerialCommunicator::MAX_REPLIES_PER_COMMAND;
    QByteArray flood;
    for (int i = 0; i < REPLIES; ++i)
        flood += "(PWR!" + QByteArray::number(i) + ")" + QByteArray(1, '\0');
    Belvane::Testing::FakeProjector projector(QStringLiteral("127.0.60.130"), 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector.startSerial(3002));
    projector.onSerial([flood](const QByteArray&) { return flood; });
    SerialCommunicator* link = openLink(projector);
    ASSERT_TRUE(link);

    QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
    logged.clear();
    const QRegularExpression droppedNote(QStringLiteral("^Serial communication error: (\\d+) more replies"));
    const auto notes = [&] {
        std::vector<qint64> counts;
        for (const QList<QVariant>& line : console) {
            const QRegularExpressionMatch dropped = droppedNote.match(line[1].toString());
            if (dropped.hasMatch())
                counts.push_back(dropped.captured(1).toLongLong());
        }
        return counts;
    };
    ReplyThreads readers(link);
    for (int command = 1; command <= COMMANDS; ++command) {
        SCOPED_TRACE(command);
        const int before = console.count();
        link->sendData(QStringLiteral("hello"));
        ASSERT_TRUE(waitUntil([&] { return notes().size() >= size_t(command); }, 60000)) << console.count();
        // Nothing more of this command comes after its count.
        waitUntil([] { return false; }, 2 * SerialCommunicator::DROPPED_REPORT_QUIET_MS);
        EXPECT_EQ(console.count() - before, SHOWN + 1);
        EXPECT_EQ(notes().size(), size_t(command));
        // A reply cut between two reads comes as two pieces: a few more.
        EXPECT_GE(notes().back(), REPLIES - SHOWN);
        EXPECT_LE(notes().back(), REPLIES);
    }
    EXPECT_EQ(console.count(), COMMANDS * (SHOWN + 1));
    // One log line a console line.
    EXPECT_EQ(logged.containing(QStringLiteral("SERIAL IN:")).size(), size_t(COMMANDS * (SHOWN + 1)));
    // Read and cut on the link's own thread, never on the GUI thread. (The
    // GUI thread's stall is measured by the window benchmark.)
    EXPECT_TRUE(readers.allOffThisThread()) << "replies were read on the GUI thread";
    EXPECT_TRUE(link->isConnected());
    settle();
}

// Projectors whose serial links answer each command with long replies, or
// very many: whatever comes, each console line (what one update of the
// console lays out) keeps at most a reply's bound with a note of the whole
// length, a command brings at most its hundred replies and one count of the
// rest, and the bytes of a run without NUL are all accounted for in the
// notes. Every command starts anew.
TEST_F(SerialLinkTest, LongOrManyRepliesReachTheConsoleCutToTheirBound)
{
    constexpr int COMMANDS = 3;
    constexpr int MIB = 1024 * 1024;
    constexpr int SHOWN = SerialCommunicator::MAX_REPLIES_PER_COMMAND;
    // The longest console line: a reply's bound and the note of its cut.
    const int longestLine = ProjectorInput::MAX_REPLY_LENGTH + 40;
    QByteArray longReplies;
    for (int i = 0; i < 150; ++i)
        longReplies += QByteArray(MIB, 'r') + QByteArray(1, '\0');
    QByteArray flood;
    for (int i = 0; i < 50000; ++i)
        flood += "(PWR!" + QByteArray::number(i) + ")" + QByteArray(1, '\0');
    struct Case {
        const char* name;
        QByteArray answer; // to each command
        qint64 runBytes;   // of the one run without NUL in the answer; 0: none
    };
    const Case cases[] = {
        {"1 MB without NUL", QByteArray(MIB, 'x'), MIB},
        {"150 replies of 1 MB", longReplies, 0},
        {"50,000 short replies", flood, 0},
    };
    Belvane::Testing::FakeProjector projector(QStringLiteral("127.0.60.141"), 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector.startSerial(3002));
    // The program's wait for the first bytes after a command: 150 MB take
    // their time to start coming.
    SerialCommunicator* link = openLink(projector, 10000);
    ASSERT_TRUE(link);
    const QRegularExpression droppedNote(QStringLiteral("^Serial communication error: (\\d+) more replies"));
    const QRegularExpression cutNote(QStringLiteral("\u2026 \\[cut: (\\d+) bytes in all\\]$"));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector.onSerial([answer = c.answer](const QByteArray&) { return answer; });
        for (int command = 1; command <= COMMANDS; ++command) {
            SCOPED_TRACE(command);
            QSignalSpy console(model.get(), &DeviceListModel::serialResponse);
            // The bytes of the run the console's lines account for: those a
            // note tells, and the whole of a line without one.
            const auto runAccounted = [&] {
                qint64 bytes = 0;
                for (const QList<QVariant>& line : console) {
                    const QString text = line[1].toString();
                    const QRegularExpressionMatch cut = cutNote.match(text);
                    bytes += cut.hasMatch() ? cut.captured(1).toLongLong() : text.size();
                }
                return bytes;
            };
            const auto dropped = [&] {
                return std::any_of(console.begin(), console.end(),
                                   [&](const QList<QVariant>& line) { return droppedNote.match(line[1].toString()).hasMatch(); });
            };
            link->sendData(QStringLiteral("hello"));
            if (c.runBytes > 0)
                ASSERT_TRUE(waitUntil([&] { return runAccounted() >= c.runBytes; }, 60000)) << runAccounted();
            else
                ASSERT_TRUE(waitUntil(dropped, 60000)) << console.count();
            // Nothing more of this command comes.
            waitUntil([] { return false; }, 2 * SerialCommunicator::DROPPED_REPORT_QUIET_MS + 200);

            qint64 text = 0;
            int longest = 0;
            for (const QList<QVariant>& line : console) {
                longest = std::max(longest, int(line[1].toString().size()));
                text += line[1].toString().size();
            }
            EXPECT_LE(longest, longestLine);
            EXPECT_LE(console.count(), SHOWN + 1);
            EXPECT_LE(text, qint64(SHOWN + 1) * longestLine);
            if (c.runBytes > 0) {
                EXPECT_EQ(runAccounted(), c.runBytes);
                EXPECT_FALSE(dropped());
            } else {
                EXPECT_EQ(console.count(), SHOWN + 1);
            }
            if (c.answer.size() == longReplies.size()) {
                // A reply says how long it was; one split between two reads
                // comes as two, each with its own length.
                ASSERT_FALSE(console.isEmpty());
                EXPECT_TRUE(console[0][1].toString().endsWith(QStringLiteral(" [cut: %1 bytes in all]").arg(MIB)))
                    << console[0][1].toString().right(60).toStdString();
            }
        }
    }
    EXPECT_TRUE(link->isConnected());
    settle();
}

} // namespace
