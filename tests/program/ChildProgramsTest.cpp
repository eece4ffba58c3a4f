// The programs the real program starts see nothing of its web engine's
// switches (where its proxy is): the maker's separate tool, opened from a
// projector's row menu before the engine has started and again after the
// projector's page was shown inside the program. The tool is a stand-in
// that writes down its environment, put where the program looks for the
// tool in a mount namespace of the program's own. The projector is a fake
// one on 127.0.38.1 (JSON-RPC on 3003, its web server on 80).

#include "ProgramDriver.h"

#include "app/storage/AppConstants.h"
#include "main/ListFrameMark.h"
#include "tests/support/FakeProjector.h"

#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <json/value.h>


using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace {

const QString ADDRESS = QStringLiteral("127.0.38.1");

// Where the scene puts what the test uses, in the program's window at the
// top left of the screen (the window has a fixed size).
const QPoint FIRST_ROW(264, 349);
// The row menu opens at the pointer; its items are 48 pixels high below a
// margin of 8.
const QPoint WEB_PAGE_ITEM(60, 8 + 48 + 24);
const QPoint TOOL_ITEM(60, 8 + 3 * 48 + 24);
// The web page's "Back to the list", first in its toolbar.
const QPoint WEB_PAGE_BACK(70, 28);

// Puts the stand-in ($1) where the program looks for the tool ($2), on a
// file system of the namespace's own over the folder of installed programs,
// then runs the program.
const char* const TOOL_IN_PLACE_SCRIPT = R"(set -e
stand_in="$1"; tool="$2"; shift 2
mount -t tmpfs tmpfs "${tool%/*/*/*}"
mkdir -p "${tool%/*}"
cp "$stand_in" "$tool"
chmod 755 "$tool"
exec "$@"
)";

// What the stand-in wrote each time it was started: its arguments on the
// first line, then its environment.
QList<QByteArray> startsOf(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> starts = file.readAll().split('\x1e');
    starts.removeAll(QByteArray());
    return starts;
}

TEST(ChildPrograms, theToolSeesNoneOfTheWebEnginesSwitchesBeforeOrAfterAPageWasShown)
{
    if (!ProgramDriver::mountNamespacesWork())
        GTEST_SKIP() << "no mount namespace for this user";
    FakeProjector projector(ADDRESS, 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    projector.on("control:addListener", Reply::result(true));
    projector.on("status:addListener", Reply::result(true));
    projector.on("removeAllListeners", Reply::result(true));
    projector.setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    ASSERT_TRUE(projector.startHttp(80));
    HttpResponse page = HttpResponse::ok("<html><head><title>Projector 38</title></head><body>38</body></html>");
    page.contentType = "text/html; charset=utf-8";
    projector.onHttp("GET", "/", page);
    ProgramDriver::storeList({ADDRESS});

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("starts"));
    const QString standIn = folder.filePath(QStringLiteral("tool"));
    {
        QFile script(standIn);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n{ printf '\\036%s\\n' \"$*\"; env; } >> '" + QFile::encodeName(record) + "'\n");
    }

    ProgramDriver program;
    program.process().setProgram(QStringLiteral("unshare"));
    program.process().setArguments({QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QString::fromLatin1(TOOL_IN_PLACE_SCRIPT), QStringLiteral("sh"), standIn,
                                    LANTREL_EXECUTABLE_PATH, QStringLiteral(BELVANE_MAIN_PATH)});
    program.start();
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(ProgramDriver::waitForLog(ListFrameMark::lineFor(1)));
    ProgramDriver::settle();

    // Opens the tool from the row menu until it has been started `starts`
    // times in all. On a busy machine a click may land before the scene is
    // ready for it (a closing page, a menu still opening): the menu is then
    // closed and the clicks made again. A slow start may so be followed by a
    // second one, which the checks below read as well.
    const auto openTool = [&](int starts) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ProgramDriver::click(FIRST_ROW, 3);
            ProgramDriver::settle();
            ProgramDriver::click(FIRST_ROW + TOOL_ITEM);
            ProgramDriver::settle();
            if (ProgramDriver::waitFor([&] { return startsOf(record).size() >= starts; }, 15000))
                return true;
            ProgramDriver::key(QStringLiteral("Escape"));
            ProgramDriver::settle();
        }
        return false;
    };
    // Before the web engine has started.
    const bool startedBefore = openTool(1);
    if (!startedBefore)
        ProgramDriver::screenshot("child-programs-no-tool.png");
    ASSERT_TRUE(startedBefore) << "the tool did not start (or the menu is no longer where the test clicks: see "
                                  "the screenshots)";

    // The projector's page inside the program, through the web engine.
    ProgramDriver::click(FIRST_ROW, 3);
    ProgramDriver::settle();
    ProgramDriver::click(FIRST_ROW + WEB_PAGE_ITEM);
    const auto pageAsked = [&] {
        for (const auto& request : projector.httpRequests()) {
            if (request.path == "/")
                return true;
        }
        return false;
    };
    const bool shown = ProgramDriver::waitFor(pageAsked, 30000);
    ProgramDriver::settle();
    ProgramDriver::screenshot("child-programs-web-page.png");
    ASSERT_TRUE(shown) << "the page was not asked for";
    // It came through the proxy, which ends each request's connection.
    const auto requests = projector.httpRequests();
    EXPECT_EQ(requests.front().headers.count("connection") ? requests.front().headers.at("connection") : QByteArray(),
              "close");
    ProgramDriver::click(WEB_PAGE_BACK);
    ProgramDriver::settle();

    // After it, once the page is gone.
    const int startsBefore = startsOf(record).size();
    const bool startedAfter = openTool(startsBefore + 1);
    if (!startedAfter)
        ProgramDriver::screenshot("child-programs-no-second-tool.png");
    ASSERT_TRUE(startedAfter);
    program.closeAndExpectAnOrderlyEnd(window);

    const QList<QByteArray> starts = startsOf(record);
    for (int i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i < startsBefore ? "before the engine started" : "after a page was shown");
        const QList<QByteArray> lines = starts[i].split('\n');
        EXPECT_EQ(lines.first(), ADDRESS.toUtf8());
        // Its environment was written, and holds nothing of the engine's.
        EXPECT_TRUE(lines.contains("HOME=" + qgetenv("HOME"))) << starts[i].constData();
        for (const QByteArray& line : lines) {
            for (const char* sign : {"--proxy-server", "--proxy-bypass-list", "--force-webrtc-ip-handling-policy"})
                EXPECT_FALSE(line.contains(sign)) << line.constData();
        }
    }
}

} // namespace
