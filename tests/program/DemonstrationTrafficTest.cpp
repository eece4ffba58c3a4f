// The demonstration in the real program reaches no address beyond loopback:
// every IPv4 and IPv6 address the program and its children try is recorded
// by the preloaded connection recorder, whatever part of the program tries
// it, while the demonstration list fills, its projectors connect and report
// their test patterns, and a row's actions are used.

#include "ProgramDriver.h"
#include "SocketHolderWatch.h"

#include "main/ListFrameMark.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {


struct Recorded {
    QSet<QString> loadedIn; // the processes the recorder was loaded into
    QStringList outside;    // attempts to reach an address beyond loopback
};

bool isLoopback(const QHostAddress& address)
{
    bool v4 = false;
    // Also the IPv4 part of an IPv4-mapped IPv6 address.
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return (ipv4 >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

Recorded readRecord(const QString& path)
{
    Recorded recorded;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return recorded;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 2 && parts[1] == QLatin1String("loaded"))
            recorded.loadedIn.insert(parts[0]);
        else if (parts.size() == 5 && !isLoopback(QHostAddress(parts[3])))
            recorded.outside << line;
        else if (!parts.isEmpty() && parts.size() != 5)
            recorded.outside << QStringLiteral("unreadable: ") + line;
    }
    return recorded;
}

// Where the scene puts what the test uses, in the program's window at the
// top left of the screen (the window has a fixed size).
const QPoint TEST_PATTERN_BUTTON(1067, 179);
const QPoint FILTER_FIELD(1652, 124);
const QPoint FIRST_ROW(264, 349);
// The row menu opens at the pointer; its items are 48 pixels high below a
// margin of 8.
const QPoint RECONNECT_ITEM(60, 8 + 24);
const QPoint WEB_PAGE_ITEM(60, 8 + 48 + 24);

TEST(Program, demonstrationModeTriesNoAddressBeyondLoopback)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("connections.txt"));

    ProgramDriver program;
    program.recordConnections(record);
    program.start();
    const QString pid = QString::number(program.process().processId());
    // A process of the tree that connects without the recorder would leave
    // no line in the record.
    SocketHolderWatch watch(program.process().processId(), QStringLiteral(CONNECT_RECORDER_PATH));
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(ProgramDriver::waitForLog(ListFrameMark::lineFor(0)));
    ProgramDriver::key("alt+d");
    ASSERT_TRUE(ProgramDriver::waitForLog(ListFrameMark::lineFor(256)));

    // The test-pattern button is enabled once a projector's list of patterns
    // has reached the scene; with no row selected its press is answered with
    // the "No Projectors Selected" notice.
    const QByteArray noneSelected("No Projectors Selected");
    const int noticesBefore = ProgramDriver::log().count(noneSelected);
    QElapsedTimer waited;
    waited.start();
    bool patternsArrived = false;
    while (!patternsArrived && waited.elapsed() < 30000) {
        ProgramDriver::click(TEST_PATTERN_BUTTON);
        QElapsedTimer pressed;
        pressed.start();
        while (!patternsArrived && pressed.elapsed() < 1000) {
            QThread::msleep(50);
            patternsArrived = ProgramDriver::log().count(noneSelected) > noticesBefore;
        }
    }
    if (!patternsArrived)
        ProgramDriver::screenshot("demonstration-no-patterns.png");
    ASSERT_TRUE(patternsArrived) << "the test patterns did not reach the scene (or the button is no longer at "
                                    "TEST_PATTERN_BUTTON: see the screenshots)";

    // The row actions of a demonstration projector whose first connection
    // fails: reconnecting it, and its web page (offered for none).
    ProgramDriver::click(FILTER_FIELD);
    ProgramDriver::type("255.255.255.199");
    ProgramDriver::settle();
    ProgramDriver::click(FIRST_ROW, 3);
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("demonstration-row-menu.png"));
    ProgramDriver::click(FIRST_ROW + RECONNECT_ITEM);
    ProgramDriver::settle();
    ProgramDriver::click(FIRST_ROW, 3);
    ProgramDriver::settle();
    ProgramDriver::click(FIRST_ROW + WEB_PAGE_ITEM);
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("demonstration-offline.png"));

    program.closeAndExpectAnOrderlyEnd(window);
    watch.stop();

    const Recorded recorded = readRecord(record);
    // The recorder was in the program and in every process of it that held
    // a socket: an empty record means no attempt.
    EXPECT_TRUE(recorded.loadedIn.contains(pid));
    EXPECT_TRUE(watch.withoutRecorder().isEmpty())
        << "processes with a socket but without the recorder:\n"
        << watch.withoutRecorder().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(recorded.outside.isEmpty())
        << recorded.outside.size() << " attempts beyond loopback, the first:\n"
        << recorded.outside.mid(0, 10).join(QLatin1Char('\n')).toStdString();
}

// The watch names a process of the tree that holds a socket without the
// recorder, and not one that has the recorder loaded.
TEST(SocketHolderWatch, namesAProcessWithASocketButNoRecorder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    const QString script = QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1 && exec sleep 10").arg(server.serverPort());
    QProcess bare;
    QProcess recorded;
    QProcessEnvironment preloaded = QProcessEnvironment::systemEnvironment();
    preloaded.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CONNECT_RECORDER_PATH));
    recorded.setProcessEnvironment(preloaded);
    // One tree: this test process is the root of both.
    SocketHolderWatch watch(QCoreApplication::applicationPid(), QStringLiteral(CONNECT_RECORDER_PATH));
    for (QProcess* child : {&bare, &recorded}) {
        child->start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(child->waitForStarted());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.socketHolders().contains(bare.processId()) &&
                                             watch.socketHolders().contains(recorded.processId()); },
                                10000));
    watch.stop();
    const QStringList named = watch.withoutRecorder();
    EXPECT_EQ(named.filter(QRegularExpression(QStringLiteral("^%1 ").arg(bare.processId()))).size(), 1)
        << named.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(named.filter(QRegularExpression(QStringLiteral("^%1 ").arg(recorded.processId()))).isEmpty())
        << named.join(QLatin1Char('\n')).toStdString();
    for (QProcess* child : {&bare, &recorded}) {
        child->kill();
        child->waitForFinished();
    }
}

} // namespace
