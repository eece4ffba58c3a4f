// The zipped log report, read back entry by entry, and the upgrade-file check
// of a missing file.

#include "ZipContents.h"

#include "app/devicelist/DeviceListModel.h"
#include "app/reports/LogReport.h"
#include "app/reports/UpgradeFileCheck.h"
#include "app/reports/ZipArchiveWriter.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/status/ToastType.h"
#include "app/ui/UIController.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Wraps writeTestFile in an assertion; in a void helper a failed ASSERT returns from here only,
// and the calling test carries on.
void writeFile(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(writeTestFile(path, content));
}

// Works on folders too.
void setModified(const QString& path, const QDateTime& time)
{
    // Sets the access and modification times alike, in whole seconds; utimensat takes a folder
    // path as it takes a file, and flag 0 follows a symbolic link.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(time.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Each test gets a fresh temporary tree with three logs (one in a subfolder), an empty crash
// folder and a settings file, which a test may change before writing its report.
class LogReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // Every source points into the temporary folder, so the running program's own logs and
        // settings never reach these reports.
        m_sources.logDir = QDir(path("app/Logs"));
        m_sources.crashDir = QDir(path("app/Crash"));
        m_sources.settingsFile = path("app/Belvane.ini");
        // The crash folder exists but is empty, so a report has crash entries only where a test
        // adds report folders to it.
        QDir().mkpath(m_sources.crashDir.absolutePath());
        writeFile(path("app/Logs/Command.log"), "INFO newest\n");
        writeFile(path("app/Logs/Command.log.1"), "INFO older\n");
        // A log one folder down: the report takes it in as well, under its bare file name.
        writeFile(path("app/Logs/old/archived.log"), "INFO archived\n");
        writeFile(m_sources.settingsFile, "[General]\nscreenWidthCMeters=90.5\n");
    }

    QString path(const QString& relative) const { return m_temp.filePath(relative); }

    // Writes out/report.zip, compares the outcome with the expected one and reads the archive
    // back; EXPECT rather than ASSERT, so that a mismatch still hands the entries to the caller's
    // checks.
    ZipEntries writeAndRead(bool expectedOutcome)
    {
        const QString archive = path("out/report.zip");
        // The output folder must exist first; a missing folder is the failure that
        // archiveThatCannotBeCreatedFails tests.
        QDir().mkpath(path("out"));
        EXPECT_EQ(LogReport::write(archive, m_sources), expectedOutcome);
        bool ok = false;
        ZipEntries entries = readZip(archive, &ok);
        EXPECT_TRUE(ok);
        return entries;
    }

    QTemporaryDir m_temp;
    LogReport::Sources m_sources;
};

TEST_F(LogReportTest, logFilesUnderBareNamesThenTheSettingsFile)
{
    m_sources.includeCrashReports = false;
    const ZipEntries entries = writeAndRead(true);
    QStringList names = entryNames(entries);
    ASSERT_EQ(names.size(), 4);
    // Only the settings file's place is checked before sorting: it comes after every log. The logs
    // are compared once sorted.
    EXPECT_EQ(names.last(), "Belvane.ini");
    names.sort();
    EXPECT_EQ(names, QStringList({"Belvane.ini", "Command.log", "Command.log.1", "archived.log"}));
    const QMap<QString, QByteArray> contents = entryMap(entries);
    EXPECT_EQ(contents.value("archived.log"), "INFO archived\n");
    EXPECT_EQ(contents.value("Belvane.ini"), "[General]\nscreenWidthCMeters=90.5\n");
}

TEST_F(LogReportTest, crashFoldersComeWithTheLogsAndTheSettings)
{
    const QDateTime first(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QDateTime second(QDate(2026, 11, 30), QTime(22, 1, 2));
    // Two report folders of two files each; a folder's modification time gives its entry prefix,
    // so a folder stamped 22:01:02 goes in as CrashReport_<date>_22-01-02, with the month as an
    // English abbreviation.
    for (const char* name : {"crash.txt", "stacktrace.txt"}) {
        const QString file = QString::fromLatin1(name);
        writeFile(path("app/Crash/a/") + file, "a " + file.toUtf8());
        writeFile(path("app/Crash/b/") + file, "b " + file.toUtf8());
    }
    // A file loose in the crash folder, outside any report folder, has to stay out, and the
    // expected list has no such entry.
    writeFile(path("app/Crash/loose.txt"), "not in a report folder");
    // Set after the files are written, because writing into a folder changes its modification time
    // and would undo the stamp.
    setModified(path("app/Crash/a"), first);
    setModified(path("app/Crash/b"), second);

    const ZipEntries entries = writeAndRead(true);
    QStringList names = entryNames(entries);
    names.sort();
    EXPECT_EQ(names, QStringList({"Belvane.ini", "Command.log", "Command.log.1",
                                  "CrashReport_2026-Mar-04_05-06-07/crash.txt",
                                  "CrashReport_2026-Mar-04_05-06-07/stacktrace.txt",
                                  "CrashReport_2026-Nov-30_22-01-02/crash.txt",
                                  "CrashReport_2026-Nov-30_22-01-02/stacktrace.txt", "archived.log"}));
    // The content check ties each name to its own folder: the later stamp carries folder b's
    // files.
    EXPECT_EQ(entryMap(entries).value("CrashReport_2026-Nov-30_22-01-02/crash.txt"), "b crash.txt");
}

TEST_F(LogReportTest, emptyLogFileIsAnEntryOfZeroBytes)
{
    writeFile(path("app/Logs/Empty.log"), "");
    const ZipEntries entries = writeAndRead(true);
    // Looked up by its bare name: an empty log still becomes an entry, holding empty content.
    const auto empty = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "Empty.log"; });
    ASSERT_NE(empty, entries.end());
    EXPECT_TRUE(empty->second.isEmpty());
}

TEST_F(LogReportTest, reportWithMissingFilesIsAFailure)
{
    // A settings file that cannot be read: the logs still go in, the outcome
    // is a failure, and the file is named in the log.
    LogCapture capture;
    QFile::remove(m_sources.settingsFile);
    // With the settings file gone, the three logs still give three entries, but the outcome is
    // false.
    const ZipEntries entries = writeAndRead(false);
    EXPECT_EQ(entries.size(), 3u);
    // The expected text keeps the blanks and quotes the log line has around the file name, and it
    // must be logged once at error level.
    EXPECT_EQ(capture.containing("Unable to read file  \"Belvane.ini\"  in archive", QsLogging::ErrorLevel).size(), 1u);

    // Nothing at all to put in: never a success.
    QDir(m_sources.logDir).removeRecursively();
    EXPECT_FALSE(LogReport::write(path("out/empty.zip"), m_sources));
}

TEST_F(LogReportTest, archiveThatCannotBeCreatedFails)
{
    LogCapture capture;
    // The archive's folder does not exist, so opening the file fails and an error saying so is
    // logged.
    EXPECT_FALSE(LogReport::write(path("no/such/folder/report.zip"), m_sources));
    EXPECT_FALSE(capture.containing("Unable to open file", QsLogging::ErrorLevel).empty());
}

TEST_F(LogReportTest, theReportIsForTheOwnerAlone)
{
    const QString archive = path("out/report.zip");
    QDir().mkpath(path("out"));
    // The owner and user flags together: on Unix, Qt reports the owner's bits under both, so a
    // mode of owner read and write alone reads back as this set.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser;
    ASSERT_TRUE(LogReport::write(archive, m_sources));
    EXPECT_EQ(QFileInfo(archive).permissions(), ownerOnly) << "a new report";
    // A report written over one that others could read.
    ASSERT_TRUE(QFile::setPermissions(archive, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(LogReport::write(archive, m_sources));
    EXPECT_EQ(QFileInfo(archive).permissions(), ownerOnly) << "a report written over an open one";
}

// A report path that cannot be made the owner's alone (here a link to a
// device, which no mode change can restrict) is refused before anything is
// written, and the refusal says why.
TEST_F(LogReportTest, aReportThatCannotBeTheOwnersAloneIsNotWritten)
{
    LogCapture capture;
    const QString archive = path("out/report.zip");
    QDir().mkpath(path("out"));
    // The report path is a symbolic link to a device, which no mode change can make the owner's
    // alone.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), archive));
    QString refusal;
    EXPECT_FALSE(LogReport::write(archive, m_sources, &refusal));
    // The refusal comes back through the third argument and is logged once at error level, word
    // for word, and the message names the full path.
    EXPECT_EQ(refusal, "Report not written: " + archive + " cannot be made readable by its owner alone");
    EXPECT_EQ(capture.containing(refusal, QsLogging::ErrorLevel).size(), 1u);
    // The link still points to the device, so the writer did not replace it.
    EXPECT_EQ(QFileInfo(archive).symLinkTarget(), "/dev/null");
}

TEST_F(LogReportTest, reportSavedIntoTheLogFolderLeavesItselfOut)
{
    // The archive goes into the very folder it collects logs from, and its own name must not
    // appear among its entries.
    const QString archive = m_sources.logDir.filePath("report.zip");
    EXPECT_TRUE(LogReport::write(archive, m_sources));
    EXPECT_FALSE(entryNames(readZip(archive)).contains("report.zip"));
}

TEST_F(LogReportTest, settingsGoInWithoutTheLoginAccounts)
{
    struct Case {
        const char* name;
        QByteArray stored;
        QByteArray inReport;
    };
    // Each case gives the stored settings text and what the report must hold: every group read as
    // Login is dropped up to the next header, while other groups, line endings and a leading
    // byte-order mark stay as stored.
    const std::vector<Case> cases = {
        {"login between two groups",
         "[General]\nscreenWidthCMeters=90.5\n\n[Login]\nAccount1\\userName=zorp\nAccount1\\passwordHash=abc=\n\n"
         "[Preferences]\nPowerOnDelay=1\n",
         "[General]\nscreenWidthCMeters=90.5\n\n[Preferences]\nPowerOnDelay=1\n"},
        {"login last, CRLF ends",
         "[Preferences]\r\nPowerOnDelay=1\r\n[Login]\r\nAccount2\\salt=xyz\r\n",
         "[Preferences]\r\nPowerOnDelay=1\r\n"},
        {"CR ends",
         "[Preferences]\rPowerOnDelay=1\r[Login]\rAccount1\\userName=zorp\rAccount1\\salt=xyz\r[projectors]\rsize=0\r",
         "[Preferences]\rPowerOnDelay=1\r[projectors]\rsize=0\r"},
        {"login first after a byte-order mark",
         "\xEF\xBB\xBF[Login]\nAccount1\\userName=zorp\n[projectors]\n1\\ipAddress=127.0.33.1\nsize=1\n",
         "\xEF\xBB\xBF[projectors]\n1\\ipAddress=127.0.33.1\nsize=1\n"},
        {"login as a group of its own, with blanks and an escaped letter",
         "[Preferences]\nPowerOnDelay=1\n[ Login\\Account1 ]\nuserName=zorp\n[Log%69n]\nAccount2\\salt=xyz\n",
         "[Preferences]\nPowerOnDelay=1\n"},
        {"a quoted value running over a line end is one line",
         "[Preferences]\nnote=\"a\n[Login]\"\n[Login]\nAccount1\\userName=zorp\n",
         "[Preferences]\nnote=\"a\n[Login]\"\n"},
        {"a quote in a comment opens nothing",
         "[Preferences]\nPowerOnDelay=1 ; \"\n[Login]\nAccount1\\userName=zorp\n",
         "[Preferences]\nPowerOnDelay=1 ; \"\n"},
        {"no login, a group only named alike",
         "[Login2]\na=1\n[General]\nLogin=kept\n",
         "[Login2]\na=1\n[General]\nLogin=kept\n"},
    };
    // The settings file, a crash report's copy of it and a settings file in
    // the log folder all go in without the accounts.
    const QDateTime crashTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // A copy of the settings inside a crash report folder and an .ini in the log folder are
    // filtered the same way as the settings file itself.
    const QString crashCopy = path("app/Crash/a/Belvane.ini");
    const QString loggedCopy = path("app/Logs/Other.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m_sources.settingsFile, c.stored);
        writeFile(crashCopy, c.stored);
        writeFile(loggedCopy, c.stored);
        // Set again each round, because writing the copy changes the folder's time, which names
        // the crash entry.
        setModified(path("app/Crash/a"), crashTime);
        const QMap<QString, QByteArray> report = entryMap(writeAndRead(true));
        EXPECT_EQ(report.value("Belvane.ini"), c.inReport);
        EXPECT_EQ(report.value("CrashReport_2026-Mar-04_05-06-07/Belvane.ini"), c.inReport);
        EXPECT_EQ(report.value("Other.ini"), c.inReport);
    }
    // The files themselves keep their accounts.
    EXPECT_EQ(readTestFile(m_sources.settingsFile), cases.back().stored);
    EXPECT_EQ(readTestFile(crashCopy), cases.back().stored);
}

// Every way of writing a key that the settings reader files under Login
// leaves the report, whichever group header it stands under; a key that only
// looks alike stays. Each stored form is first read back with QSettings to
// show it is one the program would read as a login account.
TEST_F(LogReportTest, settingsGoInWithoutAnyKeyReadAsALoginAccount)
{
    struct Case {
        const char* name;
        QByteArray stored;
        QByteArray inReport;
    };
    // rest holds a Login key nested under [Preferences], which QSettings reads as
    // Preferences/Login/..., so it must stay in every report.
    const QByteArray rest = "[Preferences]\nPowerOnDelay=1\nLogin\\Account1\\passwordHash=kept\n";
    const std::vector<Case> cases = {
        {"a login key before any header", "Login\\Account1\\passwordHash=secret\n" + rest, rest},
        {"login keys under [General]",
         "[General]\nscreenWidthCMeters=90.5\nLogin\\Account1\\passwordHash=secret\nLogin\\Account1\\userName=zorp\n"
             + rest,
         "[General]\nscreenWidthCMeters=90.5\n" + rest},
        {"[General] in any case, the key's first letter escaped, blanks and a comment",
         "[ gEnErAl ]\r\n%4Cogin\\Account1\\passwordHash \t= secret ; note\r\nscreenWidthCMeters=90.5\r\n" + rest,
         "[ gEnErAl ]\r\nscreenWidthCMeters=90.5\r\n" + rest},
        {"%U with 0x", "[%U0x4Cogin]\nAccount1\\passwordHash=secret\n" + rest, rest},
        {"%U with a plus sign", "[%U+04Cogin]\nAccount1\\passwordHash=secret\n" + rest, rest},
        {"%U with a leading blank", "[%U 04Cogin]\nAccount1\\passwordHash=secret\n" + rest, rest},
        {"%U with trailing blanks", rest + "[%U4C  ogin]\nAccount1\\passwordHash=secret\n", rest},
        {"a key of its own named Login stays", "[General]\nLogin=kept\nLoginHint=kept\n" + rest,
         "[General]\nLogin=kept\nLoginHint=kept\n" + rest},
    };
    const QString storedPath = path("stored.ini");
    const QString reportPath = path("report.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(storedPath, c.stored);
        {
            const QSettings stored(storedPath, QSettings::IniFormat);
            ASSERT_EQ(stored.status(), QSettings::NoError);
            // allKeys() first: a key under the top group is only found once
            // that group is read, which a first value() with a '/' skips.
            if (c.stored != c.inReport) {
                ASSERT_TRUE(stored.allKeys().contains("Login/Account1/passwordHash"));
                // Each such form has to read back as "secret" under Login/Account1/passwordHash,
                // which proves the reader files it under Login.
                ASSERT_EQ(stored.value("Login/Account1/passwordHash").toString().toStdString(), "secret");
            }
        }
        writeFile(m_sources.settingsFile, c.stored);
        const QByteArray report = entryMap(writeAndRead(true)).value("Belvane.ini");
        EXPECT_EQ(report.toStdString(), c.inReport.toStdString());
        // The filtered text is parsed again: no Login group may remain, and the nested key under
        // Preferences must still read "kept".
        writeFile(reportPath, report);
        const QSettings reported(reportPath, QSettings::IniFormat);
        EXPECT_FALSE(reported.childGroups().contains("Login")) << reported.allKeys().join(' ').toStdString();
        EXPECT_EQ(reported.value("Preferences/Login/Account1/passwordHash").toString().toStdString(), "kept");
    }
}

TEST(LogReportName, prefixEnglishMonthAndTwentyFourHours)
{
    // Fixed prefix, date with an English month abbreviation, time in 24 hours joined by dashes,
    // then .zip.
    EXPECT_EQ(LogReport::fileName(QDateTime(QDate(2026, 12, 1), QTime(23, 4, 5))),
              "Belvane_LogReport_2026-Dec-01_23-04-05.zip");
}

TEST(LogReportFromController, writesIntoTheChosenFolderAndLogsTheOutcome)
{
    QTemporaryDir target;
    UIController* controller = UIController::getInstance();
    LogCapture capture;
    controller->generateLogReport(target.path());
    // The target folder starts empty, so exactly one report must appear; it is found by the name
    // pattern because its time stamp is not known beforehand.
    const QStringList reports = QDir(target.path()).entryList({"Belvane_LogReport_*.zip"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    const ZipEntries entries = readZip(QDir(target.path()).filePath(reports.first()));
    EXPECT_TRUE(entryNames(entries).contains("Belvane.ini"));
    EXPECT_EQ(capture.containing("Successfully generated report", QsLogging::InfoLevel).size(), 1u);
    // The accounts stay in the settings file and out of the report; the
    // preferences go in.
    EXPECT_TRUE(readTestFile(settings.fileName()).contains("[Login]"));
    EXPECT_FALSE(entryMap(entries).value("Belvane.ini").contains("[Login]"));
    EXPECT_FALSE(entryMap(entries).value("Belvane.ini").contains("passwordHash"));
    EXPECT_TRUE(entryMap(entries).value("Belvane.ini").contains("[Preferences]"));

    capture.clear();
    // A target folder that does not exist makes the write fail, and that is logged once as an
    // error.
    controller->generateLogReport(target.filePath("missing/folder"));
    EXPECT_EQ(capture.containing("Error(s) in generating report", QsLogging::ErrorLevel).size(), 1u);
}

TEST(LogReportFromController, afterLoginTheOutcomeIsAToastOfTheProjectorList)
{
    QTemporaryDir target;
    UIController* controller = UIController::getInstance();
    // After a login the device list model exists, and the controller reports outcomes to it as
    // toasts carrying a text and a type.
    controller->login("zorp", "zorp");
    ASSERT_NE(controller->getDeviceListModel(), nullptr);
    QSignalSpy toasts(controller->getDeviceListModel(), &DeviceListModel::showMessageToUser);

    controller->generateLogReport(target.path());
    controller->generateLogReport(target.filePath("missing/folder"));

    // Two calls give two toasts in call order: the success first, then the error for the missing
    // folder.
    ASSERT_EQ(toasts.count(), 2);
    EXPECT_EQ(toasts[0][0].toString(), "Successfully generated report");
    EXPECT_EQ(toasts[0][1].toInt(), int(ToastType::Success));
    EXPECT_EQ(toasts[1][0].toString(), "Error(s) in generating report");
    EXPECT_EQ(toasts[1][1].toInt(), int(ToastType::Error));
}

TEST(LogReportFromController, aReportThatCannotBeTheOwnersAloneIsAToastSayingWhy)
{
    QTemporaryDir target;
    UIController* controller = UIController::getInstance();
    controller->login("zorp", "zorp");
    ASSERT_NE(controller->getDeviceListModel(), nullptr);
    QSignalSpy toasts(controller->getDeviceListModel(), &DeviceListModel::showMessageToUser);
    // Every name the report may take in the next seconds links to a device.
    const QDateTime now = QDateTime::currentDateTime();
    // The file name carries the current second, so links are laid for the next 30 seconds;
    // whichever second the call falls in, its name already links to a device.
    for (int second = 0; second < 30; ++second)
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), target.filePath(LogReport::fileName(now.addSecs(second)))));

    controller->generateLogReport(target.path());

    ASSERT_EQ(toasts.count(), 1);
    // The toast carries the refusal text itself, including the full path the report would have
    // taken.
    EXPECT_TRUE(toasts[0][0].toString().startsWith("Report not written: " + target.path() + "/Belvane_LogReport_"));
    EXPECT_TRUE(toasts[0][0].toString().endsWith(".zip cannot be made readable by its owner alone"));
    EXPECT_EQ(toasts[0][1].toInt(), int(ToastType::Error));
}

TEST(UpgradeFileCheck, missingFileIsRefused)
{
    LogCapture capture;
    // A path whose folder does not exist is refused, and exactly one error is logged for it.
    EXPECT_FALSE(UpgradeFileCheck::verify("/nonexistent/folder/upgrade.zip"));
    EXPECT_EQ(capture.containing("does not exist or is corrupted", QsLogging::ErrorLevel).size(), 1u);
}

} // namespace
