// Saving the settings file: a save that does not reach the file is one error
// line and one announcement per kind of failure until a save succeeds again;
// the changes made meanwhile reach the file with the next good save. The
// failures are ones that hold for root too: the folder replaced by a plain
// file, and the file's own name taken by a folder.

#include "app/storage/AppSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QString folder() const { return m_temp.filePath(QStringLiteral("app")); }
    QString iniPath() const { return folder() + QStringLiteral("/Belvane.ini"); }

    // The folder as it should be, or broken in one of two ways.
    void makeFolderSound()
    {
        QFile::remove(folder());
        QDir(iniPath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void replaceFolderByAFile()
    {
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_TRUE(writeTestFile(folder(), "not a folder"));
    }
    void takeTheFileNameByAFolder()
    {
        QFile::remove(iniPath());
        ASSERT_TRUE(QDir().mkpath(iniPath()));
    }

    QTemporaryDir m_temp;
};

TEST_F(SettingsSaveTest, EachKindOfFailureIsAnnouncedOnceUntilASaveSucceeds)
{
    makeFolderSound();
    AppSettings settings(iniPath());
    QSignalSpy announced(&settings, &AppSettings::saveFailed);
    LogCapture log;

    struct Step {
        const char* name;
        std::function<void()> prepare;
        bool saved;
        // A fragment of the reason announced by this step; none when nothing is.
        const char* announced;
    };
    const std::vector<Step> steps = {
        {"sound folder", [&] { makeFolderSound(); }, true, nullptr},
        {"folder replaced by a file", [&] { replaceFolderByAFile(); }, false, "Not a directory"},
        {"the same failure again", [] {}, false, nullptr},
        {"a second kind of failure", [&] { makeFolderSound(); takeTheFileNameByAFolder(); }, false, "a folder has its name"},
        {"and that one again", [] {}, false, nullptr},
        {"sound again", [&] { makeFolderSound(); }, true, nullptr},
        {"the first kind after a good save", [&] { replaceFolderByAFile(); }, false, "Not a directory"},
        {"sound at last", [&] { makeFolderSound(); }, true, nullptr},
    };
    int value = 0;
    for (const Step& step : steps) {
        step.prepare();
        announced.clear();
        log.clear();
        settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), ++value);
        EXPECT_EQ(step.saved, settings.save()) << step.name;
        if (!step.announced) {
            EXPECT_EQ(0, announced.count()) << step.name;
            EXPECT_TRUE(log.containing(QStringLiteral("could not be saved")).empty()) << step.name;
            EXPECT_EQ(step.saved, settings.saveProblem().isEmpty()) << step.name;
            continue;
        }
        ASSERT_EQ(1, announced.count()) << step.name;
        const QString message = announced.first().first().toString();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Settings could not be saved to ") + iniPath())) << step.name;
        EXPECT_TRUE(message.contains(QLatin1String(step.announced))) << step.name << ": " << message.toStdString();
        EXPECT_EQ(message, settings.saveProblem()) << step.name;
        const auto errors = log.containing(message, QsLogging::ErrorLevel);
        EXPECT_EQ(1u, errors.size()) << step.name;
    }

    // What was changed while the file could not be written reached it with
    // the last good save.
    QSettings onDisk(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(value, onDisk.value(QStringLiteral("Preferences/PowerOnDelay")).toInt());
}

TEST_F(SettingsSaveTest, TheAutomaticSaveIsCheckedToo)
{
    makeFolderSound();
    AppSettings settings(iniPath());
    QSignalSpy announced(&settings, &AppSettings::saveFailed);
    replaceFolderByAFile();

    // Qt writes pending changes from the event loop of the object's thread.
    settings.setValue(QStringLiteral("screenWidthCMeters"), QStringLiteral("120"));
    EXPECT_TRUE(announced.wait(5000));
    EXPECT_EQ(1, announced.count());

    makeFolderSound();
    EXPECT_TRUE(settings.save());
    EXPECT_TRUE(settings.saveProblem().isEmpty());
    EXPECT_EQ(QStringLiteral("120"), QSettings(iniPath(), QSettings::IniFormat).value("screenWidthCMeters").toString());
}

TEST_F(SettingsSaveTest, NothingPendingIsNoSaveAndNoFailure)
{
    makeFolderSound();
    AppSettings settings(iniPath());
    settings.setValue(QStringLiteral("a"), 1);
    ASSERT_TRUE(settings.save());
    QSignalSpy announced(&settings, &AppSettings::saveFailed);
    replaceFolderByAFile();
    EXPECT_TRUE(settings.save());
    EXPECT_EQ(0, announced.count());

    // Nor after a failure that a good save ended, when all that changed was
    // the removal of something that was not there.
    settings.setValue(QStringLiteral("a"), 2);
    EXPECT_FALSE(settings.save());
    EXPECT_EQ(1, announced.count());
    makeFolderSound();
    EXPECT_TRUE(settings.save());
    settings.remove(QStringLiteral("never/there"));
    EXPECT_TRUE(settings.save());
    EXPECT_TRUE(settings.saveProblem().isEmpty());
    EXPECT_EQ(1, announced.count());
}

} // namespace

// The copy for others: without the held-back section from the start, and
// following every save that reached the file (also the automatic one).
TEST_F(SettingsSaveTest, TheCopyWithoutASectionFollowsEverySave)
{
    makeFolderSound();
    ASSERT_TRUE(writeTestFile(iniPath(), "[Login]\nAccount1\\userName=zorp\n[Preferences]\nPowerOnDelay=1\n"));
    AppSettings settings(iniPath());
    const QString copy = folder() + QStringLiteral("/Belvane.ini.for-reports");
    ASSERT_TRUE(settings.keepCopyWithout("Login", copy));
    EXPECT_EQ(readTestFile(copy), "[Preferences]\nPowerOnDelay=1\n");

    auto copied = [&] {
        return QSettings(copy, QSettings::IniFormat).value(QStringLiteral("Preferences/PowerOnDelay"));
    };
    settings.setValue(QStringLiteral("Login/Account2/userName"), QStringLiteral("plomtur"));
    settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), 2);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(copied(), QVariant(QStringLiteral("2")));
    // Saved from the event loop.
    settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), 3);
    QElapsedTimer waited;
    waited.start();
    while (copied() != QVariant(QStringLiteral("3")) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(copied(), QVariant(QStringLiteral("3")));
    EXPECT_FALSE(readTestFile(copy).contains("zorp"));
    EXPECT_FALSE(readTestFile(copy).contains("plomtur"));
    EXPECT_TRUE(readTestFile(iniPath()).contains("plomtur"));
}

// The settings file holds the login hashes: it, the copies kept of it and
// the copy for reports are the user's alone, whether the save makes the file
// or finds one that others could read.
TEST_F(SettingsSaveTest, TheFileAndItsCopiesAreForTheOwnerAlone)
{
    makeFolderSound();
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x7777); };
    const int ownerOnly = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                              | QFileDevice::WriteUser);
    const auto openToAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    AppSettings settings(iniPath());
    const QString forReports = folder() + QStringLiteral("/Belvane.ini.for-reports");

    settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), 1);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(ownerOnly, mode(iniPath())) << "a new file";
    ASSERT_TRUE(settings.keepCopyWithout("Login", forReports));
    EXPECT_EQ(ownerOnly, mode(forReports)) << "a new copy for reports";

    // Files left open by an earlier version change at the next save.
    ASSERT_TRUE(QFile::setPermissions(iniPath(), openToAll));
    ASSERT_TRUE(QFile::setPermissions(forReports, openToAll));
    const QString kept = settings.keepCopy(QStringLiteral("kept"));
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(ownerOnly, mode(kept)) << "a kept copy of an open file";
    settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), 2);
    ASSERT_TRUE(settings.save());
    EXPECT_EQ(ownerOnly, mode(iniPath())) << "an existing file";
    EXPECT_EQ(ownerOnly, mode(forReports)) << "an existing copy for reports";
}

// A new settings file is owner-only from its first moment: its mode is not
// put right after it appeared (someone else could have opened it by then).
// Every change of a file's mode in the folder shows as an attribute event.
TEST_F(SettingsSaveTest, ANewFileIsNeverOpenToOthers)
{
    makeFolderSound();
    const mode_t previousMask = ::umask(022);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder()).constData(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB),
              0);
    {
        AppSettings settings(iniPath());
        settings.setValue(QStringLiteral("Preferences/PowerOnDelay"), 1);
        EXPECT_TRUE(settings.save());
    }
    ::umask(previousMask);

    QStringList events;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
            if (event->mask & IN_ATTRIB)
                events << QStringLiteral("mode of ") + name;
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                events << QStringLiteral("placed ") + name;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_TRUE(events.contains(QStringLiteral("placed Belvane.ini"))) << events.join(", ").toStdString();
    EXPECT_FALSE(events.contains(QStringLiteral("mode of Belvane.ini"))) << events.join(", ").toStdString();
    EXPECT_EQ(int(QFileInfo(iniPath()).permissions() & 0x7777),
              int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser));
}
