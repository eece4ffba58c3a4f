// Closing the real program while a projector trickles a test-pattern
// thumbnail to it: the program ends at once, cleanly, every time, and keeps
// its projector list. The projector is a fake one on 127.34.34.100 (JSON-RPC
// on 3003, its web server on 80). And closing it while it tries to reach a
// full list of projectors that never answer a connection: it ends, and a
// start right after opens normally. And closing it while its
// upload queue waits for a projector's upload path, beside uploads that
// stall and installers that never finish (127.34.36.N): it ends, and
// sends nothing more.

#include "ProgramDriver.h"

#include "app/storage/AppGlobals.h"
#include "main/ListFrameMark.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/InstallerStatus.h"
#include "tests/support/SilentListener.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <json/value.h>

#include <zip.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using Belvane::Testing::SilentListener;

namespace {

const QString ADDRESS = QStringLiteral("127.34.34.100");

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

// An archive with the entries the program's check of an upgrade file asks for.
bool writeUpgradeFile(const QString& path)
{
    zipFile archive = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!archive)
        return false;
    bool ok = true;
    for (const char* name : {"main.img", "file_info.hdf"}) {
        zip_fileinfo info{};
        const QByteArray content(256 * 1024, 'u');
        ok = ok && zipOpenNewFileInZip64(archive, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK
          && zipWriteInFileInZip(archive, content.constData(), unsigned(content.size())) == ZIP_OK
          && zipCloseFileInZip(archive) == ZIP_OK;
    }
    return zipClose(archive, nullptr) == ZIP_OK && ok;
}

// What the projectors received after the program began to let go of its
// connections (the first farewell, "removeAllListeners", that any of them
// received): requests other than farewells, and web requests, as
// "<address> <method>".
std::vector<std::string> receivedAfterTheFirstFarewell(const std::vector<std::unique_ptr<FakeProjector>>& projectors)
{
    std::optional<std::chrono::steady_clock::time_point> first;
    for (const auto& projector : projectors) {
        for (const auto& farewell : projector->requests("removeAllListeners")) {
            if (!first || farewell.receivedAt < *first)
                first = farewell.receivedAt;
        }
    }
    std::vector<std::string> after;
    if (!first)
        return after;
    for (const auto& projector : projectors) {
        for (const auto& request : projector->requests()) {
            if (request.method != "removeAllListeners" && request.receivedAt > *first)
                after.push_back(projector->addressStd() + ' ' + request.method);
        }
        for (const auto& request : projector->httpRequests()) {
            if (request.receivedAt > *first)
                after.push_back(projector->addressStd() + " HTTP " + request.method.toStdString());
        }
    }
    return after;
}

} // namespace

// The operator closes the window while the program tries to reach 256
// projectors that are switched off or behind a firewall (their SYNs are
// dropped: each attempt waits for an answer that never comes), and starts it
// again at once. The first run has let go of the lock by then.
TEST(ProgramClosing, WithAFullListOfProjectorsThatNeverAnswerEndsAndStartsAgainAtOnce)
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
    ProgramDriver::storeList(addresses);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("connections.txt"));

    ProgramDriver first;
    first.recordConnections(record);
    first.start();
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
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

    // How fast it ends is the closing benchmark's figure; here it must end
    // at all (the bound only catches a close that never ends), and cleanly.
    constexpr int HANG_BOUND_MS = 60000;
    QElapsedTimer closing;
    closing.start();
    ProgramDriver::requestClose(window);
    const bool ended = first.process().waitForFinished(HANG_BOUND_MS);
    ASSERT_TRUE(ended) << "still running " << HANG_BOUND_MS / 1000 << " s after the window closed";
    std::cout << "[ closing  ] the program ended " << closing.elapsed() << " ms after its window closed" << std::endl;

    // The operator starts it again as soon as it has gone: the lock it held
    // is free.
    ProgramDriver second;
    second.start();
    // Its main window, or the message that another instance runs.
    unsigned long secondWindow = 0;
    unsigned long refusal = 0;
    waited.restart();
    while (secondWindow == 0 && refusal == 0 && waited.elapsed() < 30000) {
        secondWindow = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE, 1);
        refusal = ProgramDriver::findWindow(QStringLiteral("^Belvane$"), 1);
    }
    EXPECT_NE(secondWindow, 0u) << "the second start did not open its window";
    EXPECT_EQ(refusal, 0u) << "the second start was refused: the first still held the lock";
    if (refusal != 0) {
        ProgramDriver::focus(refusal);
        ProgramDriver::key("Return");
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
    ProgramDriver::storeList({ADDRESS});
    const QStringList crashesBefore = crashReports();

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        projector->clearRecordings();
        ProgramDriver program;
        program.start();
        const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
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
        constexpr int CLOSE_BOUND_MS = 30000;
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

// The operator closes the window while the upload queue waits for a
// projector to name its upload path (it answers once the program has begun
// to close), beside uploads the projectors stopped reading and installers
// that never finish; the rows behind wait in the queue. The program ends;
// the late answer starts nothing, and once the program lets go of its
// connections the projectors receive nothing but its farewells: no upload
// path asked, no installer followed, no upload begun.
TEST(ProgramClosing, WhileAnUploadPathIsAskedBesideInstallersThatNeverFinishEndsAndSendsNothingMore)
{
    // By place in the list (the upload queue takes the rows in turn, up to
    // 20 uploads at once; an installer under way frees its place).
    constexpr int STUCK_INSTALLERS = 8;
    constexpr int STALLED_UPLOADS = 4;
    constexpr int LATE_PATH = STUCK_INSTALLERS + STALLED_UPLOADS;
    constexpr int ROWS = LATE_PATH + 1 + 3;
    // Where the scene puts the upgrade file's field and the Upgrade button,
    // in the program's window at the top left of the screen.
    const QPoint UPGRADE_FIELD(158, 228);
    const QPoint UPGRADE_BUTTON(353, 231);

    std::vector<std::unique_ptr<FakeProjector>> projectors;
    QStringList addresses;
    for (int i = 0; i < ROWS; ++i) {
        auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.34.36.%1").arg(i + 1), 3003);
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        ASSERT_TRUE(projector->startHttp(80));
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->on("removeAllListeners", Reply::result(true));
        projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
        projector->on("installer:getUploadPath",
                      i == LATE_PATH ? Reply::hold(Reply::result("upload/firmware")) : Reply::result("upload/firmware"));
        projector->on("installer:getStatus", Reply::result(Belvane::Testing::installerStillRunning()));
        HttpResponse upload = HttpResponse::ok();
        if (i >= STUCK_INSTALLERS && i < LATE_PATH) {
            upload = HttpResponse::never();
            upload.readLimitBytes = 64 * 1024;
        }
        projector->onHttp("POST", "/upload/firmware", upload);
        addresses << projector->address();
        projectors.push_back(std::move(projector));
    }
    ProgramDriver::storeList(addresses, true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString upgradeFile = folder.filePath(QStringLiteral("upgrade.zip"));
    ASSERT_TRUE(writeUpgradeFile(upgradeFile));

    const auto waitFor = [&](const std::function<bool()>& holds, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        while (!holds() && waited.elapsed() < timeoutMs)
            QThread::msleep(20);
        return holds();
    };
    const auto every = [&](int from, int to, const std::function<bool(const FakeProjector&)>& holds) {
        for (int i = from; i < to; ++i) {
            if (!holds(*projectors[size_t(i)]))
                return false;
        }
        return true;
    };

    ProgramDriver program;
    program.start();
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(ProgramDriver::waitForLog(ListFrameMark::lineFor(ROWS), 60000));
    ASSERT_TRUE(waitFor([&] { return every(0, ROWS, [](const FakeProjector& p) {
                                   return !p.requests("status:addListener").empty();
                               }); },
                        60000))
        << "the program did not connect to every projector";

    ProgramDriver::click(UPGRADE_FIELD);
    ProgramDriver::type(upgradeFile);
    ProgramDriver::click(UPGRADE_BUTTON);
    ASSERT_TRUE(waitFor([&] { return every(0, STUCK_INSTALLERS, [](const FakeProjector& p) {
                                   return !p.requests("installer:getStatus").empty();
                               }); },
                        60000))
        << "the installers are not followed (or the Upgrade button is no longer where the test clicks)";
    ASSERT_TRUE(waitFor([&] { return every(STUCK_INSTALLERS, LATE_PATH, [](const FakeProjector& p) {
                                   return p.busyHttpConnections() > 0;
                               }); },
                        30000));
    ASSERT_TRUE(projectors[LATE_PATH]->waitForHeld(1, 30000)) << "the late projector was not asked for its path";
    // The late projector answers once the program has begun to close (the
    // log may hold the closings of earlier runs in this home).
    const QByteArray closingLine("Belvane closing");
    const int closingsBefore = ProgramDriver::log().count(closingLine);
    ProgramDriver::requestClose(window);
    ASSERT_TRUE(waitFor([&] { return ProgramDriver::log().count(closingLine) > closingsBefore; }, 30000));
    projectors[LATE_PATH]->releaseAllHeld();
    // Only a hang runs out this bound; how long a close takes is the closing
    // benchmark's figure.
    const bool ended = program.process().waitForFinished(60000);
    ASSERT_TRUE(ended) << "still running a minute after the window closed; the log's end:\n"
                       << ProgramDriver::log().right(3000).toStdString();
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(ProgramDriver::log().contains("Belvane closed"));

    size_t farewells = 0;
    for (const auto& projector : projectors)
        farewells += projector->requests("removeAllListeners").size();
    EXPECT_GT(farewells, 0u) << "the program left without a farewell: nothing marks its letting go";
    const std::vector<std::string> after = receivedAfterTheFirstFarewell(projectors);
    EXPECT_TRUE(after.empty()) << after.size() << " request(s) after the close, the first: " << after.front();
    // The answer that came after the close started nothing: no upload to
    // the late projector, no path asked of the rows behind it.
    EXPECT_TRUE(projectors[LATE_PATH]->httpRequests().empty());
    for (int i = LATE_PATH + 1; i < ROWS; ++i)
        EXPECT_TRUE(projectors[size_t(i)]->requests("installer:getUploadPath").empty()) << "row " << i;
    EXPECT_EQ(ProgramDriver::storedAddresses(), addresses);
}
