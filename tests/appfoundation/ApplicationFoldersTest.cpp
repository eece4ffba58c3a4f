// The application folder, its sub-folders and the settings file: a first
// start, the crash-report clean-up, moving the folder, and a settings file
// that cannot be read.

#include "StartupProbe.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "platform/system/DataLocation.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

QString appDirBelow(const QString& home)
{
    return home + QStringLiteral("/.local/share/Tavrenna Group/Belvane");
}

// ASSERT_TRUE can be used here only because the helper returns void; a failed write records the
// failure and returns from this helper.
void writeFile(const QString& path, const QByteArray& content)
{
    ASSERT_TRUE(writeTestFile(path, content));
}

QByteArray readFile(const QString& path)
{
    return readTestFile(path);
}

// Sets both the access time and the modification time of path to now minus secondsAgo, so a test
// can order entries by age without waiting; for example, secondsAgo 1200 dates the entry twenty
// minutes back.
void setModified(const QString& path, std::time_t secondsAgo)
{
    const std::time_t when = std::time(nullptr) - secondsAgo;
    // utimensat takes the access time first and the modification time second; a nanosecond part of
    // zero keeps whole seconds.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    // Flags 0 makes a symbolic link be followed, and AT_FDCWD resolves a relative path against the
    // current directory.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0));
}

// Lists the names of every entry, files and folders alike, without . and .., as a set so that
// comparisons ignore the listing order.
QSet<QString> entriesOf(const QDir& dir)
{
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

TEST(ApplicationStart, FirstStartMakesTheFoldersAndTheSettingsFileWithDefaults)
{
    // Each run gets fresh home and working folders inside a temporary folder, so no settings file
    // from another run can be found.
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString work = temp.filePath(QStringLiteral("work"));
    // Only the working folder is made; the home folder is left missing, so the start has to create
    // the whole application folder path itself.
    QDir().mkpath(work);

    // The probe runs the program's start-up with these two folders and returns what it reported;
    // finished must be true before any value is worth checking.
    const StartupProbe::Report report = StartupProbe::start(home, work);
    ASSERT_TRUE(report.finished);

    const QString appDir = appDirBelow(home);
    EXPECT_EQ(appDir, report.values.value(QStringLiteral("belvaneDir")));
    for (const char* sub : {"Logs", "Crash", "TestPatternThumbnails"})
        EXPECT_TRUE(QFileInfo(appDir + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;

    const QString iniPath = appDir + QStringLiteral("/Belvane.ini");
    EXPECT_EQ(iniPath, report.values.value(QStringLiteral("settingsFile")));
    ASSERT_TRUE(QFileInfo::exists(iniPath));
    QSettings ini(iniPath, QSettings::IniFormat);
    // These are the defaults a first start writes into the new settings file, compared as the
    // strings QSettings returns.
    const QList<QPair<const char*, const char*>> expected = {
        {"Preferences/ConnectionTimeout", "25"},      {"Preferences/SimultaneousFileTransfers", "20"},
        {"Preferences/PowerOnDelay", "1"},            {"Preferences/UseDarkScheme", "true"},
        {"Preferences/UseExternalBrowser", "false"}, {"Preferences/SerialCommandPort", "3002"},
    };
    for (const auto& key : expected)
        EXPECT_EQ(QString::fromLatin1(key.second), ini.value(QLatin1String(key.first)).toString()) << key.first;

    // Besides the settings file in the application folder, the start records the folder itself in
    // a second store below the home folder's .config.
    QSettings nativeStore(home + QStringLiteral("/.config/Tavrenna Group/Belvane.conf"), QSettings::IniFormat);
    EXPECT_EQ(appDir, nativeStore.value(QStringLiteral("BelvaneDir")).toString());

    EXPECT_TRUE(report.errorLines.isEmpty()) << report.errorLines.join(QLatin1Char('\n')).toStdString();
    // Exactly one line reports the command log level, and a first start sets that level to NORMAL.
    const QStringList levelLines = report.infoLines.filter(QStringLiteral("Command log level set to"));
    ASSERT_EQ(1, levelLines.size());
    EXPECT_TRUE(levelLines.first().contains(QStringLiteral("NORMAL")));
}

TEST(ApplicationStart, SettingsFileThatCannotBeParsedIsKeptAsideAndDefaultsLoad)
{
    struct Case {
        const char* name;
        QByteArray content;
        bool keptAside;
    };
    // The binary case passes its length, 40, so the NUL bytes stay in: 14 bytes of section line,
    // 21 of key line, the four written NULs and the literal's own closing NUL. Without a length,
    // QByteArray would stop at the first NUL.
    const Case cases[] = {
        {"cut-off line", "[Preferences]\nConnectionTimeout=40\nSimultaneousFileTr", true},
        {"unclosed section", "[Preferences\nConnectionTimeout=40\n", true},
        {"binary", QByteArray("[Preferences]\nConnectionTimeout=40\n\0\0\0\0", 40), true},
        {"comments, blanks and a continued value",
         "; written by hand\r\n\r\n[Preferences]\r\nConnectionTimeout=40\r\n[projectors]\r\n1\\name=a \\\r\nb\r\n",
         false},
        // Read by Qt as written, so kept.
        {"byte-order mark before a section", "\xEF\xBB\xBF[Preferences]\nConnectionTimeout=40\n", false},
        {"byte-order mark and CRLF ends", "\xEF\xBB\xBF[Preferences]\r\nConnectionTimeout=40\r\n", false},
        {"CR ends", "[Preferences]\rConnectionTimeout=40\r", false},
        {"quoted value over two lines", "[Preferences]\nnote=\"first\nsecond\"\nConnectionTimeout=40\n", false},
        {"comment after a value", "[Preferences]\nConnectionTimeout=40 ; by hand\n", false},
        // Cut off or misread by Qt, so kept aside.
        {"cut-off quoted value", "[Preferences]\nConnectionTimeout=40\nnote=\"never clo", true},
        {"byte-order mark then a cut-off line", "\xEF\xBB\xBF[Preferences]\nConnectionTimeout=40\nPowerOn", true},
        {"cut-off line after CR ends", "[Preferences]\rConnectionTimeout=40\rPowerOn", true},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh temporary folder, so a file kept aside by one case cannot be
        // counted by the next.
        QTemporaryDir temp;
        const QString home = temp.filePath(QStringLiteral("home"));
        const QString appDir = appDirBelow(home);
        writeFile(appDir + QStringLiteral("/Belvane.ini"), c.content);

        // The temporary folder itself serves as the working directory, and it holds no settings
        // file of its own.
        const StartupProbe::Report report = StartupProbe::start(home, temp.path());
        ASSERT_TRUE(report.finished) << c.name;

        // A file kept aside is renamed with .unreadable- plus some ending; the pattern matches any
        // such ending.
        const QStringList aside = QDir(appDir).entryList({QStringLiteral("Belvane.ini.unreadable-*")}, QDir::Files);
        // A readable file is loaded as written: its value 40 wins over the default 25, nothing is
        // renamed and no error is reported.
        if (!c.keptAside) {
            EXPECT_EQ(QStringLiteral("40"), report.values.value(QStringLiteral("connectionTimeout"))) << c.name;
            EXPECT_TRUE(aside.isEmpty()) << c.name;
            EXPECT_TRUE(report.errorLines.isEmpty()) << c.name;
            continue;
        }
        // An unreadable file is not loaded at all, so the default 25 applies instead of the 40 it
        // held.
        EXPECT_EQ(QStringLiteral("25"), report.values.value(QStringLiteral("connectionTimeout"))) << c.name;
        ASSERT_EQ(1, aside.size()) << c.name;
        // The file kept aside holds exactly the bytes that were written, and the single error line
        // names it.
        EXPECT_EQ(c.content, readFile(appDir + QLatin1Char('/') + aside.first())) << c.name;
        ASSERT_EQ(1, report.errorLines.size()) << c.name;
        EXPECT_TRUE(report.errorLines.first().contains(aside.first())) << c.name;

        // A new file stands in place of the old one; it must read without error and hold the
        // default, so a later read does not meet the unreadable content again.
        QSettings ini(appDir + QStringLiteral("/Belvane.ini"), QSettings::IniFormat);
        EXPECT_EQ(QSettings::NoError, ini.status()) << c.name;
        EXPECT_EQ(25, ini.value(QStringLiteral("Preferences/ConnectionTimeout")).toInt()) << c.name;
    }
}

TEST(ApplicationStart, SettingsFileOfTheWorkingDirectoryIsCopiedOnlyIntoAFolderWithoutOne)
{
    struct Case {
        const char* name;
        bool folderHasSettings;
        const char* expectedTimeout;
    };
    // The working folder's file holds 33 and, in the second case, the application folder's own
    // file holds 44, so the loaded value shows which file won: the copy is made only into a folder
    // that has no settings file.
    for (const Case& c : {Case{"new folder", false, "33"}, Case{"folder with settings", true, "44"}}) {
        QTemporaryDir temp;
        const QString home = temp.filePath(QStringLiteral("home"));
        const QString work = temp.filePath(QStringLiteral("work"));
        writeFile(work + QStringLiteral("/Belvane.ini"), "[Preferences]\nConnectionTimeout=33\n");
        if (c.folderHasSettings)
            writeFile(appDirBelow(home) + QStringLiteral("/Belvane.ini"), "[Preferences]\nConnectionTimeout=44\n");

        const StartupProbe::Report report = StartupProbe::start(home, work);
        ASSERT_TRUE(report.finished) << c.name;
        EXPECT_EQ(QString::fromLatin1(c.expectedTimeout), report.values.value(QStringLiteral("connectionTimeout")))
            << c.name;
    }
}

TEST(CalibrationDebugPackage, CrashCleanUpKeepsTheFiveNewestReportFolders)
{
    struct Case {
        int folders;
        QSet<QString> kept;
    };
    const QSet<QString> plainFiles = {QStringLiteral("old.dmp"), QStringLiteral("older.txt")};
    const QList<Case> cases = {
        {7, {"report-0", "report-1", "report-2", "report-3", "report-4"}},
        {5, {"report-0", "report-1", "report-2", "report-3", "report-4"}},
        {2, {"report-0", "report-1"}},
    };
    for (const Case& c : cases) {
        // The shared package's crash folder is emptied and made again, so each case starts with
        // only the entries it writes.
        QDir crash = package.getCrashDir();
        ASSERT_TRUE(crash.removeRecursively());
        ASSERT_TRUE(crash.mkpath(crash.absolutePath()));
        // report-0 is the newest; the plain files are older than every folder.
        for (int i = 0; i < c.folders; ++i) {
            const QString folder = crash.filePath(QStringLiteral("report-%1").arg(i));
            writeFile(folder + QStringLiteral("/crash.dmp"), "dump");
            // Folder i is dated 1000 + 100·i seconds back: report-0 is 1000 s old and report-6 is
            // 1600 s old, so a higher number means an older folder.
            setModified(folder, 1000 + i * 100);
        }
        for (const QString& file : plainFiles) {
            writeFile(crash.filePath(file), "x");
            // Plain files are dated 100000 s back, older than every folder, yet they must survive,
            // since the clean-up removes only report folders.
            setModified(crash.filePath(file), 100000);
        }

        // Constructing a new package runs the crash clean-up; the object is not used afterwards.
        CalibrationDebugPackage atStart;

        // With 7 folders the two oldest, report-5 and report-6, are removed; with 5 or 2 nothing
        // lies beyond the newest five, so all stay.
        EXPECT_EQ(c.kept + plainFiles, entriesOf(crash)) << c.folders << " folders";
    }
}

TEST(CalibrationDebugPackage, MovingTheFolderMakesItsSubFoldersAndLeavesTheSettingsFileBound)
{
    // This copy of the shared package is assigned back at the end, so later tests see the start
    // folder again.
    const CalibrationDebugPackage atStart = package;
    const QString startDir = package.getBelvaneDir();
    const QString startSettings = settings.fileName();
    // The start folder's settings file gets PowerOnDelay=7, which shows later whether the move
    // copies it.
    writeFile(QDir(startDir).filePath(SETTINGS_FILE_NAME), "[Preferences]\nPowerOnDelay=7\n");

    QTemporaryDir temp;
    // Two missing levels lie above the target, so the move has to create the whole path.
    const QString moved = temp.filePath(QStringLiteral("a/b/Belvane"));
    const QString withOwnSettings = temp.filePath(QStringLiteral("own"));
    writeFile(withOwnSettings + QStringLiteral("/Belvane.ini"), "[Preferences]\nPowerOnDelay=9\n");

    package.setBelvaneDir(moved);
    // The new folder is stored as an absolute path, and its three sub-folders sit directly below
    // it.
    EXPECT_EQ(QDir(moved).absolutePath(), package.getBelvaneDir());
    EXPECT_EQ(QDir(moved).absoluteFilePath(QStringLiteral("Logs")), package.getLogDir().absolutePath());
    EXPECT_EQ(QDir(moved).absoluteFilePath(QStringLiteral("Crash")), package.getCrashDir().absolutePath());
    EXPECT_EQ(QDir(moved).absoluteFilePath(QStringLiteral("TestPatternThumbnails")),
              package.getTestPatternThumbnailsDir().absolutePath());
    for (const QDir& sub : {package.getLogDir(), package.getCrashDir(), package.getTestPatternThumbnailsDir()})
        EXPECT_TRUE(sub.exists()) << sub.path().toStdString();
    // The settings file is copied byte for byte into the new folder, while the open settings
    // object keeps its start file name.
    EXPECT_EQ(QByteArray("[Preferences]\nPowerOnDelay=7\n"), readFile(QDir(moved).filePath(SETTINGS_FILE_NAME)));
    EXPECT_EQ(startSettings, settings.fileName());
    // The native settings store remembers the new folder under BelvaneDir, and the default folder
    // stays the start folder.
    EXPECT_EQ(QDir(moved).absolutePath(),
              QSettings(ORGANISATION_NAME, PRODUCT_NAME).value(QStringLiteral("BelvaneDir")).toString());
    EXPECT_EQ(startDir, package.getDefaultBelvaneDir());

    package.setBelvaneDir(withOwnSettings);
    // A target that already has its own settings file keeps it: its 9 is not replaced by the 7.
    EXPECT_EQ(QByteArray("[Preferences]\nPowerOnDelay=9\n"), readFile(withOwnSettings + QStringLiteral("/Belvane.ini")));

    package = atStart;
}

TEST(CalibrationDebugPackage, FolderThatCannotBeMadeChangesNothing)
{
    QTemporaryDir temp;
    // A path below a plain file cannot be created as a folder, so the move has to fail.
    const QString plainFile = temp.filePath(QStringLiteral("file"));
    writeFile(plainFile, "x");
    const CalibrationDebugPackage before = package;

    package.setBelvaneDir(plainFile + QStringLiteral("/sub"));

    // After the failed move, the folder and all three sub-folders are exactly as they were.
    EXPECT_EQ(before.getBelvaneDir(), package.getBelvaneDir());
    EXPECT_EQ(before.getLogDir(), package.getLogDir());
    EXPECT_EQ(before.getCrashDir(), package.getCrashDir());
    EXPECT_EQ(before.getTestPatternThumbnailsDir(), package.getTestPatternThumbnailsDir());
}

TEST(ProgramDataFolder, OwnOverrideThenDataHomeThenHomeFolder)
{
    struct Case {
        const char* name;
        const char* own;
        const char* xdg;
        QString expected;
    };
    // This is the fallback when neither variable gives an absolute path.
    const QString homeShare = QDir::homePath() + QStringLiteral("/.local/share");
    // The own override wins over XDG_DATA_HOME and loses its trailing slash; a relative value in
    // either variable is ignored.
    const QList<Case> cases = {
        {"own override first", "/srv/belvane/", "/x/data", QStringLiteral("/srv/belvane")},
        {"data home", nullptr, "/x/data", QStringLiteral("/x/data")},
        {"relative data home is ignored", nullptr, "relative/data", homeShare},
        {"relative override is ignored", "relative", nullptr, homeShare},
        {"nothing set", nullptr, nullptr, homeShare},
    };
    // XDG_DATA_HOME is saved here and put back after the loop, while BELVANE_DATA_HOME is simply
    // removed at the end.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    for (const Case& c : cases) {
        // Each case sets or removes both variables, so no value from the previous case carries
        // over.
        c.own ? qputenv("BELVANE_DATA_HOME", c.own) : qunsetenv("BELVANE_DATA_HOME");
        c.xdg ? qputenv("XDG_DATA_HOME", c.xdg) : qunsetenv("XDG_DATA_HOME");
        EXPECT_EQ(c.expected, PlatformSystem::programDataFolder()) << c.name;
    }
    qunsetenv("BELVANE_DATA_HOME");
    qputenv("XDG_DATA_HOME", savedXdg);
}
