// The real program with an application folder it cannot write, made
// read-only by a bind mount in a mount namespace of the program's own (a
// read-only file mode does not stop root): a projector list changed in the
// scene is a toast and one error line, not a silent loss, and the settings
// file stays as it was; a log file that cannot be opened is told on standard
// error and in a toast after the login.

#include "ProgramDriver.h"

#include "app/preferences/PreferencesModel.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/ui/LoginAccounts.h"
#include "main/ListFrameMark.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {


// Makes the application folder read-only for the program (its log folder
// too, unless keepLogsWritable), then runs it.
const char* const READ_ONLY_FOLDER_SCRIPT = R"(set -e
app="$1"; keep_logs="$2"; shift 2
if [ "$keep_logs" = 1 ]; then mount --bind "$app/Logs" "$app/Logs"; fi
mount --rbind "$app" "$app"
mount -o remount,bind,ro "$app"
exec "$@"
)";

void startInReadOnlyFolder(ProgramDriver& program, bool keepLogsWritable)
{
    program.process().setProgram(QStringLiteral("unshare"));
    program.process().setArguments({QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QString::fromLatin1(READ_ONLY_FOLDER_SCRIPT), QStringLiteral("sh"),
                                    package.getBelvaneDir(), keepLogsWritable ? QStringLiteral("1") : QStringLiteral("0"),
                                    QStringLiteral(BELVANE_MAIN_PATH)});
    program.start();
}

QString settingsPath()
{
    return QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME);
}

// A settings file as a first start leaves it: accounts and preferences.
QByteArray writeCompleteSettings()
{
    {
        const LoginAccounts accounts;
        const PreferencesModel preferences;
    }
    settings.save();
    QFile file(settingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UnwritableFolder, aChangedListIsOneToastAndOneErrorLineAndTheFileStaysAsItWas)
{
    if (!ProgramDriver::mountNamespacesWork())
        GTEST_SKIP() << "no mount namespace for this user";
    const QByteArray original = writeCompleteSettings();
    ASSERT_TRUE(original.contains("[Login]"));
    ASSERT_TRUE(original.contains("[Preferences]"));

    ProgramDriver program;
    startInReadOnlyFolder(program, true);
    ASSERT_TRUE(ProgramDriver::waitForLog(QStringLiteral("Belvane Launched")));
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(ProgramDriver::waitForLog(QStringLiteral("Signed in")));
    // Nothing was to be written yet, so nothing failed.
    EXPECT_FALSE(ProgramDriver::log().contains("could not be saved"));

    // The list's "Demonstration mode" button adds 256 projectors.
    ProgramDriver::key("alt+d");
    const QString failure = QStringLiteral("Settings could not be saved to %1: Read-only file system").arg(settingsPath());
    ASSERT_TRUE(ProgramDriver::waitForLog(QStringLiteral("USER TOAST: ") + failure));
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("settings-not-saved.png"));
    // The rows report their names and the list is saved again on closing:
    // the same failure, not told again.
    QThread::msleep(1000);
    program.closeAndExpectAnOrderlyEnd(window);

    const QByteArray log = ProgramDriver::log();
    EXPECT_EQ(log.count(("USER TOAST: " + failure).toUtf8()), 1) << log.constData();
    EXPECT_EQ(log.count(failure.toUtf8()), 2) << "one error line and the toast's own";
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

TEST(UnwritableFolder, aLogFileThatCannotBeOpenedIsToldOnStandardErrorAndInAToast)
{
    if (!ProgramDriver::mountNamespacesWork())
        GTEST_SKIP() << "no mount namespace for this user";
    writeCompleteSettings();
    QFile::remove(ProgramDriver::logPath());

    ProgramDriver program;
    program.process().setProcessChannelMode(QProcess::SeparateChannels);
    startInReadOnlyFolder(program, false);
    QByteArray errors;
    const auto waitForError = [&](const QByteArray& fragment) {
        QElapsedTimer waited;
        waited.start();
        while (!errors.contains(fragment) && waited.elapsed() < 30000) {
            program.process().waitForReadyRead(200);
            errors += program.process().readAllStandardError();
        }
        return errors.contains(fragment);
    };
    const QByteArray problem =
        QStringLiteral("Log file %1 could not be opened: Read-only file system").arg(ProgramDriver::logPath()).toUtf8();
    ASSERT_TRUE(waitForError(problem)) << errors.constData();
    EXPECT_FALSE(errors.contains("USER TOAST: " + problem)) << "no toast before the login";

    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(waitForError("USER TOAST: " + problem)) << errors.constData();
    ASSERT_TRUE(waitForError(ListFrameMark::lineFor(0).toUtf8())) << errors.constData();
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("log-file-not-opened.png"));
    program.closeAndExpectAnOrderlyEnd(window);
    EXPECT_FALSE(QFile::exists(ProgramDriver::logPath()));
}

} // namespace
