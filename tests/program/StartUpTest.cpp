// The program's start-up pieces in process: the application object that
// survives throwing event handlers, the log set-up with its rotation, the
// version texts and the crash-report attachments.

#include "app/logviewer/LogViewerController.h"
#include "main/StartUp.h"
#include "platform/crash/CrashReporter.h"
#include "platform/qslog/QsLog.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws only on User events, either a standard exception or a plain int, so the test can cover
// both kinds of handler failure.
class Thrower : public QObject {
public:
    bool throwStandard = true;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (throwStandard)
            throw std::runtime_error("projector list went away");
        throw 42;
    }
};

TEST(CatchExceptionsApplication, oneFatalLinePerThrowingHandlerAndTheLoopGoesOn)
{
    Thrower thrower;
    LogCapture capture;
    QEvent standard(QEvent::User);
    // The throw is expected to be caught inside sendEvent, which then reports the event as not
    // handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &standard));
    thrower.throwStandard = false;
    QEvent other(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &other));

    const auto fatal = capture.atLevel(QsLogging::FatalLevel);
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_TRUE(fatal[0].endsWith("Unhandled top level exception: projector list went away")) << fatal[0].toStdString();
    // A thrown value that is not a standard exception has no message, so the line ends without
    // one.
    EXPECT_TRUE(fatal[1].endsWith("Unhandled top level exception")) << fatal[1].toStdString();

    // Posted through the event loop too, and the loop keeps running.
    thrower.throwStandard = true;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    bool ranAfter = false;
    QTimer::singleShot(0, [&] { ranAfter = true; });
    // Two passes give both the posted event and the zero-delay timer the chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(capture.atLevel(QsLogging::FatalLevel).size(), 3u);
}

TEST(StartUp, versionTexts)
{
    EXPECT_EQ(StartUp::crashReportVersion(), "1.2.0.1");
    EXPECT_EQ(StartUp::longVersion(), "1.2.0 (1)");
    EXPECT_EQ(StartUp::shortVersion(), "1.2");
}

TEST(StartUp, logRotatesAtFiveMebibytesKeepingTwoOldFiles)
{
    QTemporaryDir logs;
    StartUp::setUpLogging(QDir(logs.path()));
    QSignalSpy viewer(LogViewerController::getInstance(), &LogViewerController::messageAppended);
    const QString filler(1000, QLatin1Char('x'));
    // At least 17000 × 1000 bytes is well over three 5 MiB files, so the log rotates several times
    // and only the two newest old files remain.
    for (int i = 0; i < 17000; ++i)
        QLOG_INFO().noquote() << filler;
    qWarning("a message of Qt's own");
    StartUp::stopForwardingQtMessages();
    // Forwarding is stopped and the logger destroyed before the files are read, and pending events
    // run before the spy is counted.
    QsLogging::Logger::destroyInstance();
    QCoreApplication::processEvents();

    QStringList files = QDir(logs.path()).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({"Command.log", "Command.log.1", "Command.log.2"}));
    for (const QString& file : files)
        EXPECT_LE(QFileInfo(QDir(logs.path()).filePath(file)).size(), StartUp::LOG_FILE_MAX_BYTES);
    // Over 4 MiB shows that the oldest kept file was a full rotated file, not a short one.
    EXPECT_GT(QFileInfo(QDir(logs.path()).filePath("Command.log.2")).size(), 4 * 1024 * 1024);

    QFile newest(QDir(logs.path()).filePath("Command.log"));
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(newest.readAll().contains("WARN"));
    // The log view got every line.
    EXPECT_GE(viewer.count(), 17001);
}

TEST(StartUp, crashReportAttachmentsNeedTheReporter)
{
    ASSERT_FALSE(CrashReporter::isInstalled());
    EXPECT_FALSE(StartUp::addCrashReportFiles());
    ASSERT_TRUE(StartUp::installCrashReporter());
    EXPECT_TRUE(StartUp::addCrashReportFiles());
    // The reporter is uninstalled again so that later tests start, as this one requires, without a
    // reporter.
    CrashReporter::uninstall();
}

} // namespace
