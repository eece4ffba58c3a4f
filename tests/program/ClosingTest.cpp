// Closing the real program while a projector trickles a test-pattern
// thumbnail to it: the program ends at once, cleanly, every time, and keeps
// its projector list. The projector is a fake one on 127.34.34.100 (JSON-RPC
// on 3003, its web server on 80).

#include "ProgramDriver.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/FakeProjector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <json/value.h>

#include <string>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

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

} // namespace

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
