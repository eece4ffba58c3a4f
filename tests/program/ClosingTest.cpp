// Closing the real program while a projector trickles a test-pattern
// thumbnail to it: the program ends at once, cleanly, every time, and keeps
// its projector list. The projector is a fake one on 127.34.34.100 (JSON-RPC
// on 3003, its web server on 80). And closing it while it tries to reach a
// full list of projectors that never answer a connection: it ends within
// 2 s, and a start right after opens normally.

#include "ProgramDriver.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "main/ListFrameMark.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/SilentListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <json/value.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using Belvane::Testing::SilentListener;

namespace {

const QString MAIN_TITLE = QStringLiteral("^Tavrenna Belvane 1\\.2$");
const QString ADDRESS = QStringLiteral("127.34.34.100");

void storeList(const QStringList& addresses)
{
    QSettings stored(QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME), QSettings::IniFormat);
    stored.remove("projectors");
    stored.beginWriteArray("projectors", addresses.size());
    for (int i = 0; i < addresses.size(); ++i) {
        stored.setArrayIndex(i);
        stored.setValue("ipAddress", addresses[i]);
        stored.setValue("name", QString());
        stored.setValue("id", 0);
        stored.setValue("checked", false);
    }
    stored.endArray();
}

QStringList crashReports()
{
    return package.getCrashDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// A projector whose test patterns name one thumbnail, which its web server
// sends a few bytes at a time, far slower than anyone would wait for.
std::unique_ptr<FakeProjector> tricklingProjector()
{
    auto projector = std::make_unique<FakeProjector>(ADDRESS, 3003);
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    if (!projector->startHttp(80))
        return projector;
    HttpResponse slow = HttpResponse::ok(QByteArray(4 * 1024 * 1024, 'p'));
    slow.chunkBytes = 16;
    slow.chunkDelayMs = 200;
    projector->onHttp("GET", "/images/trickle.png", slow);
    return projector;
}

void sendPatternList(FakeProjector& projector)
{
    Json::Value pattern(Json::objectValue);
    pattern["idx"] = 7;
    pattern["text"] = "Trickle";
    pattern["icon"] = "trickle";
    Json::Value params(Json::objectValue);
    params["code"] = "ITP";
    params["list"].append(pattern);
    projector.notify("control:notify", params);
}

// The addresses a connection recorder's file shows attempts to on port.
QSet<QString> attemptedAddresses(const QString& record, int port)
{
    QFile file(record);
    QSet<QString> addresses;
    if (!file.open(QIODevice::ReadOnly))
        return addresses;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // <pid> connect inet <a.b.c.d> <port>
        const QStringList fields = QString::fromLatin1(raw).split(QLatin1Char(' '));
        if (fields.size() == 5 && fields[1] == "connect" && fields[2] == "inet" && fields[4] == QString::number(port))
            addresses.insert(fields[3]);
    }
    return addresses;
}

} // namespace

// The operator closes the window while the program tries to reach 256
// projectors that are switched off or behind a firewall (their SYNs are
// dropped: each attempt waits for an answer that never comes), and starts it
// again at once. The first run has let go of the lock by then.
TEST(ProgramClosing, WithAFullListOfProjectorsThatNeverAnswerEndsWithinTwoSecondsAndStartsAgainAtOnce)
{
    constexpr int ROWS = 256;
    QStringList addresses;
    std::vector<std::unique_ptr<SilentListener>> silent;
    for (int i = 0; i < ROWS; ++i) {
        addresses << QStringLiteral("127.45.%1.%2").arg(1 + i / 200).arg(1 + i % 200);
        silent.push_back(std::make_unique<SilentListener>(addresses.back(), 3003));
        ASSERT_TRUE(silent.back()->ok()) << "cannot listen on " << addresses.back().toStdString()
                                         << ":3003: run the tests in a network namespace";
    }
    storeList(addresses);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("connections.txt"));

    ProgramDriver first;
    first.recordConnections(record);
    first.start();
    const unsigned long window = ProgramDriver::findWindow(MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    // The list is on screen and every row is trying to connect: each
    // attempt waits seconds for an answer, and pauses a second between two.
    ASSERT_TRUE(ProgramDriver::waitForLog(ListFrameMark::lineFor(ROWS), 60000));
    QElapsedTimer waited;
    waited.start();
    while (attemptedAddresses(record, 3003).size() < ROWS && waited.elapsed() < 60000)
        QThread::msleep(20);
    ASSERT_EQ(attemptedAddresses(record, 3003).size(), ROWS);

    constexpr int CLOSE_BOUND_MS = 2000;
    QElapsedTimer closing;
    closing.start();
    ProgramDriver::requestClose(window);
    const bool ended = first.process().waitForFinished(CLOSE_BOUND_MS);
    if (ended)
        std::cout << "[ closing  ] the program ended " << closing.elapsed() << " ms after its window closed" << std::endl;
    EXPECT_TRUE(ended) << "still running " << CLOSE_BOUND_MS << " ms after the window closed";

    // The operator starts it again right away.
    ProgramDriver second;
    second.start();
    // Its main window, or the message that another instance runs.
    unsigned long secondWindow = 0;
    unsigned long refusal = 0;
    waited.restart();
    while (secondWindow == 0 && refusal == 0 && waited.elapsed() < 20000) {
        secondWindow = ProgramDriver::findWindow(MAIN_TITLE, 1);
        refusal = ProgramDriver::findWindow(QStringLiteral("^Belvane$"), 1);
    }
    EXPECT_NE(secondWindow, 0u) << "the second start did not open its window";
    EXPECT_EQ(refusal, 0u) << "the second start was refused: the first still held the lock";
    if (refusal != 0) {
        ProgramDriver::focus(refusal);
        ProgramDriver::key("Return");
    }

    if (!ended) {
        ASSERT_TRUE(first.process().waitForFinished(30000));
        std::cout << "[ closing  ] the program had ended when looked at again, " << closing.elapsed()
                  << " ms after its window closed" << std::endl;
    }
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    if (secondWindow != 0) {
        second.closeAndExpectAnOrderlyEnd(secondWindow);
        EXPECT_EQ(ProgramDriver::log().count("Belvane Launched"), 2);
    }
    EXPECT_EQ(ProgramDriver::storedAddresses(), addresses);
}

TEST(ProgramClosing, DuringATricklingThumbnailDownloadEndsAtOnceTenTimesInARow)
{
    auto projector = tricklingProjector();
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_NE(projector->httpPort(), 0);
    storeList({ADDRESS});
    const QStringList crashesBefore = crashReports();

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        projector->clearRecordings();
        ProgramDriver program;
        program.start();
        const unsigned long window = ProgramDriver::findWindow(MAIN_TITLE);
        ASSERT_NE(window, 0u);
        ProgramDriver::logInAsDefaultAccount(window);
        // Connected, and its ten watches set: the list of patterns goes out.
        QElapsedTimer waited;
        waited.start();
        while ((projector->requests("control:addListener").size() < 9
                || projector->requests("status:addListener").empty())
               && waited.elapsed() < 30000)
            QThread::msleep(20);
        ASSERT_EQ(projector->requests("control:addListener").size(), 9u);
        sendPatternList(*projector);
        waited.restart();
        while (projector->busyHttpConnections() == 0 && waited.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_GT(projector->busyHttpConnections(), 0) << "the thumbnail was never asked for";
        if (run == 0) {
            ProgramDriver::settle();
            EXPECT_TRUE(ProgramDriver::screenshot("closing-during-thumbnail-download.png"));
        }

        // The download would take years; a program that does not wait for
        // it ends well within this bound, even on a small machine under load
        // (where the teardown of the scene alone takes seconds).
        constexpr int CLOSE_BOUND_MS = 15000;
        QElapsedTimer closing;
        closing.start();
        ProgramDriver::requestClose(window);
        if (!program.process().waitForFinished(CLOSE_BOUND_MS)) {
            // Slow or stuck: the log's end and a longer wait tell which.
            const bool later = program.process().waitForFinished(30000);
            FAIL() << "still running " << CLOSE_BOUND_MS / 1000 << " s after the window closed; "
                   << (later ? "it ended after " + std::to_string(closing.elapsed()) + " ms"
                             : "it still ran " + std::to_string(CLOSE_BOUND_MS / 1000 + 30) + " s after")
                   << "\nthe log's end:\n" << ProgramDriver::log().right(3000).toStdString();
        }
        EXPECT_LT(closing.elapsed(), CLOSE_BOUND_MS);
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process().exitCode(), 0);
        EXPECT_TRUE(ProgramDriver::log().contains("Belvane closed"));
        EXPECT_EQ(crashReports(), crashesBefore);
        EXPECT_EQ(ProgramDriver::storedAddresses(), QStringList{ADDRESS});
    }
}
