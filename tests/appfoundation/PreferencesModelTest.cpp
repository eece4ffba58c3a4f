// The preferences: defaults and the file they make, numbers held in their
// ranges whether read from the file or written through the model, the order
// of the change signals when defaults are restored, the logging switch, and
// reads from pool threads while the GUI thread writes.

#include "app/preferences/PreferencesModel.h"
#include "app/status/ToastType.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Writes one key into the shared settings under their lock, without going through the model, so a
// test can plant what a hand-edited file would hold. It does not sync, so a caller that needs the
// key on disk before a model is built calls settings.sync() itself.
void writeRaw(const QString& key, const QVariant& value)
{
    // Every access to the shared settings in these tests takes this lock first, and the guard
    // releases it at the end of the scope.
    AppSettings::Lock guard = settings.lock();
    settings.setValue(key, value);
}

// Each test starts as a first start: no settings file.
class PreferencesModelTest : public ::testing::Test {
protected:
    // The keys are cleared and synced before the file is removed. That way no key from an earlier
    // test is left in memory or on disk, and the next PreferencesModel meets a true first start.
    void SetUp() override
    {
        AppSettings::Lock guard = settings.lock();
        settings.clear();
        settings.sync();
        QFile::remove(settings.fileName());
    }
};

} // namespace

TEST_F(PreferencesModelTest, FirstStartWritesEveryDefault)
{
    ASSERT_FALSE(QFileInfo::exists(settings.fileName()));
    LogCapture log;

    // Building the model on a blank state must create the file and fill every preference with its
    // default.
    PreferencesModel preferences;

    ASSERT_TRUE(QFileInfo::exists(settings.fileName()));
    EXPECT_EQ(25, preferences.getConnectionTimeout());
    EXPECT_EQ(1, preferences.getPowerOnDelay());
    EXPECT_EQ(20, preferences.getSimultaneousFileTransfers());
    EXPECT_EQ(3002, preferences.getSerialCommandPort());
    EXPECT_TRUE(preferences.getUseDarkScheme());
    EXPECT_FALSE(preferences.getUseExternalBrowser());
    EXPECT_EQ(0, preferences.getDetailedLogging());
    // A detailedLogging of 0 leaves the logger at InfoLevel.
    EXPECT_EQ(QsLogging::InfoLevel, QsLogging::Logger::instance().loggingLevel());

    // The range limits are exposed as properties and read by name. property() takes a char*, hence
    // the toLatin1 below.
    const QVariantMap ranges = {{"connectionTimeoutMin", 25}, {"connectionTimeoutMax", 50},
                                {"powerOnDelayMin", 0},       {"powerOnDelayMax", 600},
                                {"simultaneousFileTransfersMin", 1}, {"simultaneousFileTransfersMax", 20}};
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
        EXPECT_EQ(it.value(), preferences.property(it.key().toLatin1())) << it.key().toStdString();
}

TEST_F(PreferencesModelTest, ExistingFileIsKeptAndSoundValuesAreReadAsStored)
{
    writeRaw(QStringLiteral("Preferences/ConnectionTimeout"), 40);
    writeRaw(QStringLiteral("Preferences/UseDarkScheme"), false);
    // The sync puts the planted keys into the file before the model is built, so the model finds
    // an existing file rather than a first start.
    settings.sync();

    PreferencesModel preferences;

    EXPECT_EQ(40, preferences.getConnectionTimeout());
    EXPECT_FALSE(preferences.getUseDarkScheme());
    EXPECT_EQ(20, preferences.getSimultaneousFileTransfers()) << "a missing key reads as its default";
    // takeCorrections hands over the notices queued while reading. It is empty when every stored
    // value was used as it stood.
    EXPECT_TRUE(preferences.takeCorrections().isEmpty());
}

// Each number the file can hold, against values a hand-edited or damaged
// file may bring: the library uses what the page shows, the file is
// corrected, and the operator hears once of each corrected key.
TEST_F(PreferencesModelTest, EveryNumberFromTheFileIsHeldInItsRange)
{
    // Each numeric key is paired with its page property and its getter as a member-function
    // pointer, so one loop can drive all four keys.
    struct Key {
        const char* name;
        const char* property; // what the page shows; empty when it shows none
        int (PreferencesModel::*get)();
    };
    const Key keys[] = {
        {"ConnectionTimeout", "connectionTimeout", &PreferencesModel::getConnectionTimeout},
        {"PowerOnDelay", "powerOnDelay", &PreferencesModel::getPowerOnDelay},
        {"SimultaneousFileTransfers", "simultaneousFileTransfers", &PreferencesModel::getSimultaneousFileTransfers},
        {"SerialCommandPort", "", &PreferencesModel::getSerialCommandPort},
    };
    // An invalid QVariant means the key is not written at all.
    const QVariant missing;
    // The five stored values are below every range, zero, above every maximum, not a number, and
    // absent.
    const QVariant stored[] = {-5, 0, 70000, QStringLiteral("abc"), missing};
    // The value used for each stored value, key by key; a correction is
    // reported where the value used differs from the one stored.
    const std::map<std::string, std::vector<int>> used = {
        {"ConnectionTimeout", {25, 25, 50, 25, 25}},
        {"PowerOnDelay", {0, 0, 600, 1, 1}},
        {"SimultaneousFileTransfers", {1, 1, 20, 20, 20}},
        {"SerialCommandPort", {1, 1, 65535, 3002, 3002}},
    };

    for (const Key& key : keys) {
        for (size_t i = 0; i < std::size(stored); ++i) {
            const QString name = QString::fromLatin1(key.name);
            const QString fullKey = QStringLiteral("Preferences/") + name;
            SCOPED_TRACE(key.name + std::string(" holding ") + (stored[i].isValid() ? stored[i].toString().toStdString() : "nothing"));
            {
                AppSettings::Lock guard = settings.lock();
                settings.clear();
                // UseDarkScheme is always written, so the synced file holds a key even when the
                // key under test is absent.
                settings.setValue(QStringLiteral("Preferences/UseDarkScheme"), true);
                if (stored[i].isValid())
                    settings.setValue(fullKey, stored[i]);
                settings.sync();
            }
            const int expected = used.at(key.name)[i];
            // Only a value that was present and differs counts as corrected. PowerOnDelay holding
            // 0 is used as is, ConnectionTimeout holding 0 becomes 25 and is corrected, and an
            // absent key takes its default without a correction.
            const bool corrected = stored[i].isValid() && stored[i] != QVariant(expected);
            // The capture starts after the file is prepared, so it holds only what the model logs
            // while being built.
            LogCapture log;

            PreferencesModel preferences;

            EXPECT_EQ(expected, (preferences.*key.get)());
            // An empty property string, as for SerialCommandPort, skips the page check.
            if (*key.property)
                EXPECT_EQ(QVariant(expected), preferences.property(key.property));
            const QList<OperatorNotice> corrections = preferences.takeCorrections();
            const std::vector<QString> lines = log.containing(name, QsLogging::WarnLevel);
            if (corrected) {
                ASSERT_EQ(1, corrections.size());
                EXPECT_TRUE(corrections.front().text.contains(name)) << corrections.front().text.toStdString();
                // The notice must end with the value used, for example "; 25 is used" for
                // ConnectionTimeout holding -5.
                EXPECT_TRUE(corrections.front().text.contains(QStringLiteral("; %1 is used").arg(expected)))
                    << corrections.front().text.toStdString();
                ASSERT_EQ(1u, lines.size());
                // The warning line carries the notice text itself, so the operator and the log say
                // the same thing.
                EXPECT_TRUE(lines.front().contains(corrections.front().text)) << lines.front().toStdString();
                AppSettings::Lock guard = settings.lock();
                // The file value is compared through toInt because it comes back from the file as
                // text.
                EXPECT_EQ(QVariant(expected), QVariant(settings.value(fullKey).toInt())) << "the file is corrected";
            } else {
                EXPECT_TRUE(corrections.isEmpty());
                EXPECT_TRUE(lines.empty());
            }
            // Reads after the correction neither log nor change anything.
            log.clear();
            // The second read finds the value already corrected in the file, so there is nothing
            // left to clamp or report.
            EXPECT_EQ(expected, (preferences.*key.get)());
            EXPECT_TRUE(log.containing(name).empty());
            EXPECT_TRUE(preferences.takeCorrections().isEmpty());
        }
    }
}

// Each switch the file can hold: true and false as the file writes them (in
// any case, or 1 and 0) are read as they are; anything else gives the
// default, is corrected in the file and reported once, like a number.
TEST_F(PreferencesModelTest, EverySwitchFromTheFileIsTrueOrFalse)
{
    struct Key {
        const char* name;
        const char* property;
        // This is the value used when the stored text is neither true nor false, or when the key
        // is absent.
        bool defaultValue;
    };
    const Key keys[] = {{"UseDarkScheme", "useDarkScheme", true}, {"UseExternalBrowser", "useExternalBrowser", false}};
    enum Used { True, False, Default };
    struct Stored {
        QVariant value;
        Used used;
        bool corrected;
    };
    // An absent key takes the default but is not reported, while an empty string is reported like
    // any other unusable text.
    const Stored stored[] = {
        {QStringLiteral("true"), True, false},    {QStringLiteral("false"), False, false},
        {QStringLiteral("TRUE"), True, false},    {QStringLiteral("False"), False, false},
        {QStringLiteral("1"), True, false},       {QStringLiteral("0"), False, false},
        {QStringLiteral("banana"), Default, true}, {QStringLiteral("2"), Default, true},
        {QStringLiteral(""), Default, true},      {QVariant(), Default, false},
    };

    for (const Key& key : keys) {
        for (const Stored& s : stored) {
            const QString name = QString::fromLatin1(key.name);
            const QString fullKey = QStringLiteral("Preferences/") + name;
            SCOPED_TRACE(key.name + std::string(" holding ")
                         + (s.value.isValid() ? "\"" + s.value.toString().toStdString() + "\"" : "nothing"));
            {
                AppSettings::Lock guard = settings.lock();
                settings.clear();
                // ConnectionTimeout is always written, so the file holds a key even when the
                // switch is absent.
                settings.setValue(QStringLiteral("Preferences/ConnectionTimeout"), 30);
                if (s.value.isValid())
                    settings.setValue(fullKey, s.value);
                settings.sync();
            }
            // For example, UseExternalBrowser holding "banana" gives its default false, and "TRUE"
            // gives true.
            const bool expected = s.used == Default ? key.defaultValue : s.used == True;
            LogCapture log;

            PreferencesModel preferences;

            EXPECT_EQ(QVariant(expected), preferences.property(key.property));
            const QList<OperatorNotice> corrections = preferences.takeCorrections();
            const std::vector<QString> lines = log.containing(name, QsLogging::WarnLevel);
            if (s.corrected) {
                ASSERT_EQ(1, corrections.size());
                // This text is both quoted at the end of the notice and written back into the
                // file.
                const QString used = expected ? QStringLiteral("true") : QStringLiteral("false");
                EXPECT_EQ(corrections.front().text,
                          QStringLiteral("Preference %1 in the settings file: \"%2\" is neither true nor false; %3 is used")
                              .arg(name, s.value.toString(), used));
                // The notice is raised to the operator as a warning toast.
                EXPECT_EQ(corrections.front().type, ToastType::Warning);
                ASSERT_EQ(1u, lines.size());
                EXPECT_TRUE(lines.front().contains(corrections.front().text)) << lines.front().toStdString();
                AppSettings::Lock guard = settings.lock();
                EXPECT_EQ(settings.value(fullKey).toString(), used) << "the file is corrected";
            } else {
                EXPECT_TRUE(corrections.isEmpty());
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

TEST_F(PreferencesModelTest, ValuesWrittenThroughTheModelStayInTheirRange)
{
    PreferencesModel preferences;
    struct Case {
        const char* property;
        int written;
        int stored;
    };
    const Case cases[] = {
        {"connectionTimeout", 600, 50}, {"connectionTimeout", 7, 25},     {"connectionTimeout", 30, 30},
        {"powerOnDelay", 900, 600},     {"powerOnDelay", -1, 0},          {"powerOnDelay", 0, 0},
        {"simultaneousFileTransfers", 0, 1}, {"simultaneousFileTransfers", 64, 20},
        {"simultaneousFileTransfers", 5, 5},
    };
    for (const Case& c : cases) {
        // setProperty goes through the same property setter that QML uses. Out-of-range values are
        // clamped, not refused: connectionTimeout written as 600 is held as 50, and 7 is held as
        // 25.
        preferences.setProperty(c.property, c.written);
        EXPECT_EQ(c.stored, preferences.property(c.property).toInt()) << c.property << " " << c.written;
    }
    // A value put into the file behind the model's back is held as well.
    writeRaw(QStringLiteral("Preferences/SimultaneousFileTransfers"), 0);
    EXPECT_EQ(1, preferences.getSimultaneousFileTransfers());
    writeRaw(QStringLiteral("Preferences/SerialCommandPort"), 70000);
    EXPECT_EQ(65535, preferences.getSerialCommandPort());
}

TEST_F(PreferencesModelTest, RestoreDefaultsSignalsInItsOrder)
{
    PreferencesModel preferences;
    // Each preference is first moved off its default, so restoring the defaults changes every one
    // of them. The serial command port is planted through the file.
    preferences.setConnectionTimeout(40);
    preferences.setSimultaneousFileTransfers(3);
    preferences.setPowerOnDelay(9);
    preferences.setUseDarkScheme(false);
    preferences.setUseExternalBrowser(true);
    preferences.setDetailedLogging(true);
    writeRaw(QStringLiteral("Preferences/SerialCommandPort"), 4000);

    std::vector<std::string> order;
    // record builds one slot per name. The name points to a string literal, so it stays valid
    // while the slot may run.
    const auto record = [&](const char* name) { return [&order, name] { order.push_back(name); }; };
    // The slots are connected in an order unlike the expected one, so the recorded order can only
    // come from restoreDefaults.
    QObject::connect(&preferences, &PreferencesModel::useExternalBrowserChanged, record("useExternalBrowser"));
    QObject::connect(&preferences, &PreferencesModel::useDarkSchemeChanged, record("useDarkScheme"));
    QObject::connect(&preferences, &PreferencesModel::connectionTimeoutChanged, record("connectionTimeout"));
    QObject::connect(&preferences, &PreferencesModel::powerOnDelayChanged, record("powerOnDelay"));
    QObject::connect(&preferences, &PreferencesModel::simultaneousFileTransfersChanged,
                     record("simultaneousFileTransfers"));
    QObject::connect(&preferences, &PreferencesModel::serialCommandPortChanged, record("serialCommandPort"));
    QObject::connect(&preferences, &PreferencesModel::detailedLoggingChanged, record("detailedLogging"));

    preferences.restoreDefaults();

    EXPECT_EQ((std::vector<std::string>{"connectionTimeout", "simultaneousFileTransfers", "powerOnDelay",
                                        "useDarkScheme", "useExternalBrowser", "detailedLogging",
                                        "serialCommandPort"}),
              order);
    EXPECT_EQ(25, preferences.getConnectionTimeout());
    EXPECT_EQ(20, preferences.getSimultaneousFileTransfers());
    EXPECT_EQ(1, preferences.getPowerOnDelay());
    EXPECT_TRUE(preferences.getUseDarkScheme());
    EXPECT_FALSE(preferences.getUseExternalBrowser());
    EXPECT_EQ(0, preferences.getDetailedLogging());
    EXPECT_EQ(3002, preferences.getSerialCommandPort());
}

TEST_F(PreferencesModelTest, DetailedLoggingSwitchesTheLoggerLevel)
{
    PreferencesModel preferences;
    // This capture starts at InfoLevel, so the level announcements are kept.
    LogCapture log(QsLogging::InfoLevel);

    // Writing 2 is held at 1, so the switch takes only 0 or 1. A value of 1 raises the logger to
    // TraceLevel, and 0 returns it to InfoLevel.
    preferences.setProperty("detailedLogging", 2);
    EXPECT_EQ(1, preferences.property("detailedLogging").toInt());
    EXPECT_EQ(QsLogging::TraceLevel, QsLogging::Logger::instance().loggingLevel());
    ASSERT_EQ(1u, log.containing(QStringLiteral("Command log level set to"), QsLogging::InfoLevel).size());
    EXPECT_TRUE(log.containing(QStringLiteral("Command log level set to")).front().contains(QStringLiteral("DETAILED")));

    // The capture is emptied so the next check sees only the switch back to NORMAL.
    log.clear();
    preferences.setProperty("detailedLogging", 0);
    EXPECT_EQ(QsLogging::InfoLevel, QsLogging::Logger::instance().loggingLevel());
    ASSERT_EQ(1u, log.containing(QStringLiteral("Command log level set to")).size());
    EXPECT_TRUE(log.containing(QStringLiteral("Command log level set to")).front().contains(QStringLiteral("NORMAL")));
}

TEST_F(PreferencesModelTest, PoolThreadsReadWhileTheGuiThreadWrites)
{
    PreferencesModel preferences;
    preferences.setPowerOnDelay(100);
    std::atomic<bool> stop{false};
    std::atomic<int> wrongReads{0};
    QThreadPool pool;
    // Four readers capture locals by reference. waitForDone below keeps those locals alive until
    // every reader has stopped.
    for (int i = 0; i < 4; ++i) {
        pool.start([&] {
            while (!stop.load()) {
                // Every value written is 100 or more: anything else was read
                // inside the writer's array group or from torn state.
                if (preferences.getPowerOnDelay() < 100)
                    ++wrongReads;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Each write is 100 plus i modulo 500, so every value lies between 100 and 599.
        preferences.setPowerOnDelay(100 + i % 500);
        // Sequences of the device list's kind (groups, arrays) hold the lock throughout.
        AppSettings::Lock guard = settings.lock();
        settings.beginWriteArray(QStringLiteral("projectors"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("ipAddress"), QStringLiteral("127.0.0.%1").arg(i % 250));
        settings.endArray();
    }
    stop = true;
    pool.waitForDone();
    preferences.sync();
    EXPECT_EQ(0, wrongReads.load());
    // The last write has i equal to 1999, giving 100 plus 499, which is 599.
    EXPECT_EQ(100 + 1999 % 500, preferences.getPowerOnDelay());
}
