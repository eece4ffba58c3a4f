// The program crashes after a login: its crash report, and the log report
// made from its folders afterwards, hold nothing of the login accounts.

#include "ProgramDriver.h"

#include "app/reports/LogReport.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unzip.h>

namespace {

// Every entry of a zip archive, its name and its content; empty when the
// archive cannot be read.
QList<QPair<QString, QByteArray>> unzipAll(const QString& path)
{
    QList<QPair<QString, QByteArray>> entries;
    unzFile archive = unzOpen64(QFile::encodeName(path).constData());
    if (!archive)
        return entries;
    // Walks the entries until unzGoToFirstFile or unzGoToNextFile returns anything other than
    // UNZ_OK, which ends the loop both after the last entry and on an error.
    for (int at = unzGoToFirstFile(archive); at == UNZ_OK; at = unzGoToNextFile(archive)) {
        char name[1024];
        unz_file_info64 info{};
        // If an entry's info cannot be read or the entry cannot be opened, the walk stops: the
        // entries before it are returned and those after it are dropped.
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(archive) != UNZ_OK)
            break;
        QByteArray content;
        char buffer[65536];
        // Reads 64 KiB blocks until unzReadCurrentFile returns 0 at the entry's end or a negative
        // error, so a damaged entry keeps whatever was read before the error.
        for (int got; (got = unzReadCurrentFile(archive, buffer, sizeof(buffer))) > 0;)
            content.append(buffer, got);
        unzCloseCurrentFile(archive);
        entries.append({QString::fromUtf8(name), content});
    }
    unzClose(archive);
    return entries;
}

TEST(ProgramCrash, neitherTheCrashReportNorTheLogReportHoldsTheLoginAccounts)
{
    ProgramDriver program;
    program.start();
    // The pattern is anchored at both ends and the dot is escaped, so only the exact main window
    // title matches.
    const unsigned long window = ProgramDriver::findWindow(QStringLiteral("^Tavrenna Belvane 1\\.2$"));
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    // The settings file is read only after this line is in the log.
    ASSERT_TRUE(ProgramDriver::waitForLog(QStringLiteral("Signed in"), 60000));

    // What the program's settings file holds of the accounts.
    const QString settingsFile = QDir(package.getBelvaneDir()).absoluteFilePath(SETTINGS_FILE_NAME);
    QStringList secrets;
    {
        QSettings stored(settingsFile, QSettings::IniFormat);
        stored.beginGroup(LOGIN_SETTINGS_SECTION);
        // Every key of the login section except the iteration counts is taken as a secret; two
        // accounts give six values, as the next check expects.
        for (const QString& key : stored.allKeys()) {
            if (!key.endsWith(QStringLiteral("iterations")))
                secrets << stored.value(key).toString();
        }
    }
    ASSERT_EQ(secrets.size(), 6) << "two accounts of a name, a salt and a hash each";
    // A value this short or shorter could match unrelated bytes by chance in the searches at the
    // end.
    for (const QString& secret : secrets)
        ASSERT_GE(secret.size(), 4);

    // Sending SIGSEGV from outside makes the program take its crash path without a fault in its
    // own code, and the CrashExit check confirms the signal ended it.
    ASSERT_EQ(::kill(pid_t(program.process().processId()), SIGSEGV), 0);
    ASSERT_TRUE(program.process().waitForFinished(60000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::CrashExit);

    // Exactly one report folder is expected, so the crash folder must hold no reports from earlier
    // runs.
    const QStringList reports = package.getCrashDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(reports.size(), 1);
    const QDir report(package.getCrashDir().filePath(reports.first()));
    // The settings are in the report, all but the accounts.
    const QByteArray copied = [&] {
        QFile file(report.filePath(SETTINGS_FILE_NAME));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(copied.contains("[Preferences]")) << copied.constData();

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString archive = out.filePath(QStringLiteral("report.zip"));
    LogReport::Sources sources;
    sources.logDir = package.getLogDir();
    sources.settingsFile = settingsFile;
    sources.crashDir = package.getCrashDir();
    // The log report is built in the test process from the same folders the program used.
    ASSERT_TRUE(LogReport::write(archive, sources));

    const auto entries = unzipAll(archive);
    QStringList names;
    for (const auto& entry : entries)
        names << entry.first;
    EXPECT_TRUE(names.contains(SETTINGS_FILE_NAME)) << names.join(' ').toStdString();
    // Besides the top-level settings file, exactly one entry must be the settings copy inside a
    // crash report folder.
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^CrashReport_[^/]+/Belvane\\.ini$"))).size(), 1)
        << names.join(' ').toStdString();
    // Each secret is searched for both in every entry's bytes and in its name.
    for (const auto& entry : entries) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(entry.second.contains(secret.toUtf8()))
                << entry.first.toStdString() << " holds " << secret.toStdString();
            EXPECT_FALSE(entry.first.contains(secret));
        }
    }
}

} // namespace
