// The preferences: defaults and the file they make, values stored as they
// come (except the transfer limit, held at its minimum), the order of the
// change signals when defaults are restored, the logging switch, and reads
// from pool threads while the GUI thread writes.

#include "app/preferences/PreferencesModel.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

void writeRaw(const QString& key, const QVariant& value)
{
    AppSettings::Lock guard = settings.lock();
    settings.setValue(key, value);
}

// Each test starts as a first start: no settings file.
class PreferencesModelTest : public ::testing::Test {
protected:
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

    PreferencesModel preferences;

    ASSERT_TRUE(QFileInfo::exists(settings.fileName()));
    EXPECT_EQ(25, preferences.getConnectionTimeout());
    EXPECT_EQ(1, preferences.getPowerOnDelay());
    EXPECT_EQ(20, preferences.getSimultaneousFileTransfers());
    EXPECT_EQ(3002, preferences.getSerialCommandPort());
    EXPECT_TRUE(preferences.getUseDarkScheme());
    EXPECT_FALSE(preferences.getUseExternalBrowser());
    EXPECT_EQ(0, preferences.getDetailedLogging());
    EXPECT_EQ(QsLogging::InfoLevel, QsLogging::Logger::instance().loggingLevel());

    const QVariantMap ranges = {{"connectionTimeoutMin", 25}, {"connectionTimeoutMax", 50},
                                {"powerOnDelayMin", 0},       {"powerOnDelayMax", 600},
                                {"simultaneousFileTransfersMin", 1}, {"simultaneousFileTransfersMax", 20}};
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
        EXPECT_EQ(it.value(), preferences.property(it.key().toLatin1())) << it.key().toStdString();
}

TEST_F(PreferencesModelTest, ExistingFileIsKeptAndValuesAreReadAsStored)
{
    writeRaw(QStringLiteral("Preferences/ConnectionTimeout"), 600);
    writeRaw(QStringLiteral("Preferences/PowerOnDelay"), QStringLiteral("soon"));
    writeRaw(QStringLiteral("Preferences/UseDarkScheme"), false);
    settings.sync();

    PreferencesModel preferences;

    EXPECT_EQ(600, preferences.getConnectionTimeout()) << "the range binds only the page";
    EXPECT_EQ(0, preferences.getPowerOnDelay()) << "a value that is not a number reads as 0";
    EXPECT_FALSE(preferences.getUseDarkScheme());
    EXPECT_EQ(20, preferences.getSimultaneousFileTransfers()) << "a missing key reads as its default";

    preferences.setProperty("connectionTimeout", 7);
    EXPECT_EQ(7, preferences.getConnectionTimeout());
    preferences.setProperty("powerOnDelay", 900);
    EXPECT_EQ(900, preferences.getPowerOnDelay());
}

TEST_F(PreferencesModelTest, TransferLimitNeverGoesBelowOne)
{
    PreferencesModel preferences;
    struct Case {
        const char* name;
        QVariant stored;
        int read;
    };
    const std::vector<Case> read = {
        {"zero in the file", 0, 1},  {"negative in the file", -3, 1}, {"not a number", QStringLiteral("many"), 1},
        {"one", 1, 1},               {"twenty", 20, 20},               {"above the page's range", 64, 64},
    };
    for (const Case& c : read) {
        writeRaw(QStringLiteral("Preferences/SimultaneousFileTransfers"), c.stored);
        EXPECT_EQ(c.read, preferences.getSimultaneousFileTransfers()) << c.name;
    }

    for (int written : {0, -1}) {
        preferences.setSimultaneousFileTransfers(written);
        AppSettings::Lock guard = settings.lock();
        EXPECT_EQ(1, settings.value(QStringLiteral("Preferences/SimultaneousFileTransfers")).toInt()) << written;
    }
}

TEST_F(PreferencesModelTest, TransferLimitHeldAtTheMinimumLogsOneLinePerValue)
{
    PreferencesModel preferences;
    LogCapture log;
    struct Case {
        const char* name;
        QVariant stored;
        int reads;
        int lines; // "held at the minimum" lines these reads log
    };
    const std::vector<Case> cases = {
        {"zero read three times", 0, 3, 1},
        {"the same again", 0, 2, 0},
        {"another value below", -5, 2, 1},
        {"a sound value", 4, 2, 0},
        {"zero once more after it", 0, 2, 1},
    };
    for (const Case& c : cases) {
        log.clear();
        writeRaw(QStringLiteral("Preferences/SimultaneousFileTransfers"), c.stored);
        for (int i = 0; i < c.reads; ++i)
            preferences.getSimultaneousFileTransfers();
        const auto lines = log.containing(QStringLiteral("held at the minimum of 1"), QsLogging::WarnLevel);
        EXPECT_EQ(size_t(c.lines), lines.size()) << c.name;
        if (c.lines == 1) {
            const QString value = QStringLiteral("transfers of %1 held").arg(c.stored.toInt());
            EXPECT_TRUE(lines.front().contains(value)) << c.name;
        }
    }

    log.clear();
    preferences.setSimultaneousFileTransfers(-2);
    EXPECT_EQ(1u, log.containing(QStringLiteral("transfers of -2 held at the minimum of 1")).size());
}

TEST_F(PreferencesModelTest, RestoreDefaultsSignalsInItsOrder)
{
    PreferencesModel preferences;
    preferences.setConnectionTimeout(40);
    preferences.setSimultaneousFileTransfers(3);
    preferences.setPowerOnDelay(9);
    preferences.setUseDarkScheme(false);
    preferences.setUseExternalBrowser(true);
    preferences.setDetailedLogging(true);
    writeRaw(QStringLiteral("Preferences/SerialCommandPort"), 4000);

    std::vector<std::string> order;
    const auto record = [&](const char* name) { return [&order, name] { order.push_back(name); }; };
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
    LogCapture log(QsLogging::InfoLevel);

    preferences.setProperty("detailedLogging", 2);
    EXPECT_EQ(1, preferences.property("detailedLogging").toInt());
    EXPECT_EQ(QsLogging::TraceLevel, QsLogging::Logger::instance().loggingLevel());
    ASSERT_EQ(1u, log.containing(QStringLiteral("Command log level set to"), QsLogging::InfoLevel).size());
    EXPECT_TRUE(log.containing(QStringLiteral("Command log level set to")).front().contains(QStringLiteral("DETAILED")));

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
    EXPECT_EQ(100 + 1999 % 500, preferences.getPowerOnDelay());
}
