// The demonstration projectors: what a unit reports by its address, its
// timed steps, transfers, and a list of 256 units that answers every command
// the application sends.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/demo/FakeDravoCommandWrapper.h"
#include "app/status/PowerStatus.h"
#include "app/status/ShutterStatus.h"
#include "app/testpatterns/TestPatternModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace DeviceListTest;
using ProjectorTest::SignalLog;

namespace {

// The list each connected unit reports in testPatternListChanged, as number:name pairs joined by
// commas. AConnectionReportsTheUnit compares the logged line against this string as a whole, so
// any change to the unit's list must be made here as well.
const QString PATTERNS = QStringLiteral(
    "0:Off,1:Grid,2:Grayscale,3:White,4:Gray,5:Black,6:Checker,7:17 Point,8:Edge Blend,9:Color Bars,10:Multicolor,"
    "11:RGBW Ramp,12:Horizontal Ramp,13:Vertical Ramp,14:Diagonal Ramp,15:Square Grid,16:Diagonal Grid,"
    "18:Prism Convergence,21:Boresight,22:Convergence,23:Integrator Rod");

// Fixture for one demonstration unit at a time. make() builds a fresh unit for an address along
// with a SignalLog on it, and connectUnit() brings that unit up. In the loops, calling make()
// again replaces the unit and the log of the case before.
class DemoUnitTest : public ::testing::Test {
protected:
    void make(const QString& address)
    {
        unit = std::make_unique<FakeDravoCommandWrapper>();
        unit->setUrl(address);
        // The log is made before any call on the unit, so it records every signal from the first
        // Connecting on; the address kept next is the one the expected lines are built from.
        log = std::make_unique<SignalLog>(unit.get());
        this->address = address;
    }
    // The ASSERTs here end only this helper, not the calling test, so a failed connection also
    // shows as later mismatches in the caller.
    void connectUnit()
    {
        unit->establishConnection(0);
        ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " Connected", 20000));
        // The pattern shown is the last report of a connection.
        ASSERT_TRUE(log->waitForCount("testPatternChanged", 1, 20000));
    }
    // Teardown runs in reverse order of make(): first the log that watches the unit, then the unit
    // itself. settle() then lets queued signals and pending work run out before the next test
    // begins.
    void TearDown() override
    {
        log.reset();
        unit.reset();
        settle();
    }

    // Holds the application's log lines for the fixture's lifetime; UploadsFailOrAreCanceled
    // counts error lines through it.
    LogCapture logged;
    std::unique_ptr<FakeDravoCommandWrapper> unit;
    std::unique_ptr<SignalLog> log;
    QString address;
};

TEST_F(DemoUnitTest, AConnectionReportsTheUnit)
{
    make(QStringLiteral("255.255.255.42"));
    // The global pool's limit must be at least 300 threads, above the 256 units of a demonstration
    // list.
    EXPECT_GE(QThreadPool::globalInstance()->maxThreadCount(), 300);
    QElapsedTimer clock;
    clock.start();
    connectUnit();
    // Connecting is not immediate: at least 280 ms pass between establishConnection and the first
    // pattern report.
    EXPECT_GE(clock.elapsed(), 280);
    const QString a = address;
    // The exact order of reports: Connecting, Connected, name, id, software, power, shutter,
    // status, pattern list, then pattern. The name and id carry the address's last number, 42.
    EXPECT_EQ(log->lines(), (QStringList{
                                "connectionStateChanged " + a + " Connecting",
                                "connectionStateChanged " + a + " Connected",
                                "nameChanged " + a + " KORVA T7R5 #42 (fake)",
                                "idChanged " + a + " 42",
                                "softwareChanged " + a + " VORTANE V11.8 ENGINEERING BUILD",
                                "powerChanged " + a + " 0 true",
                                "shutterChanged " + a + " true false false",
                                "statusChanged " + a + " 0 0 0",
                                "testPatternListChanged " + a + " " + PATTERNS,
                                "testPatternChanged " + a + " 1",
                            }));
}

// Each case's address selects the unit's software version, status counts, power and shutter. For
// example, .233 reports V11.8 with two warnings, and .100 reports two errors with the middle
// shutter flag set.
TEST_F(DemoUnitTest, TraitsFollowTheAddress)
{
    struct Case {
        const char* address;
        const char* version;
        const char* status; // warnings errors nas
        const char* power;  // power enabled
        const char* shutter;
    } cases[] = {
        {"255.255.255.166", "V10.1", "0 1 0", "0 true", "true false false"},
        {"255.255.255.9", "V11.6", "0 0 0", "0 true", "true false false"},
        {"255.255.255.19", "V11.6", "0 0 0", "0 true", "true false false"},
        {"255.255.255.233", "V11.8", "2 0 0", "0 true", "true false false"},
        {"255.255.255.100", "V11.8", "0 2 0", "0 true", "true true false"},
        {"255.255.255.150", "V11.8", "0 1 0", "0 false", "true false false"},
    };
    // Each iteration makes a new unit and log, and exactly one line of each kind is expected per
    // connection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        make(QString::fromLatin1(c.address));
        connectUnit();
        const QString a = address;
        EXPECT_EQ(log->starting("softwareChanged"),
                  QStringList{"softwareChanged " + a + " VORTANE " + c.version + " ENGINEERING BUILD"});
        EXPECT_EQ(log->starting("statusChanged"), QStringList{"statusChanged " + a + " " + c.status});
        EXPECT_EQ(log->starting("powerChanged"), QStringList{"powerChanged " + a + " " + c.power});
        EXPECT_EQ(log->starting("shutterChanged"), QStringList{"shutterChanged " + a + " " + c.shutter});
    }
    // A power fault: switching answers true and changes nothing.
    EXPECT_TRUE(unit->setPower(true));
    // This check runs on the last case's unit, .150, which reports "0 false". After 400 ms it has
    // still sent only the single power report from its connection.
    spin(400);
    EXPECT_EQ(log->starting("powerChanged").size(), 1);
}

// The upload too: it fails with its status and text, as a real projector's
// does, so that the upload queue frees the unit's place.
TEST_F(DemoUnitTest, EveryOperationRefusesBeforeTheFirstConnection)
{
    make(QStringLiteral("255.255.255.3"));
    EXPECT_FALSE(unit->setShutter(true));
    EXPECT_FALSE(unit->setPower(true));
    EXPECT_FALSE(unit->showID());
    EXPECT_FALSE(unit->cancelUpgrade());
    // Unlike the other operations, the interrogation refuses with NotSent rather than false.
    EXPECT_EQ(unit->interrogateAndDownload(QStringLiteral("/tmp")), DravoCommandWrapper::InterrogationStart::NotSent);
    EXPECT_FALSE(unit->reboot());
    EXPECT_FALSE(unit->setTime(QDateTime::currentDateTime()));
    EXPECT_FALSE(unit->setTestPattern(5));
    EXPECT_FALSE(unit->setColourEnable(1));
    EXPECT_FALSE(unit->uploadAndUpgrade(QString(), QStringLiteral("x.zip")));
    // The spin lets queued signals arrive. Only the upload's three lines are expected: status 100,
    // then 3, then the error text in the software cell.
    spin(300);
    EXPECT_EQ(log->lines(), (QStringList{"upgradeStatusChanged " + address + " 100",
                                         "upgradeStatusChanged " + address + " 3",
                                         "softwareChanged " + address + " Upload Error (See Log)"}));
}

TEST_F(DemoUnitTest, PowerOnWarmsUpThenOpensTheShutter)
{
    make(QStringLiteral("255.255.255.0"));
    connectUnit();
    log->clear();
    // showID is refused while the power is off.
    EXPECT_FALSE(unit->showID());
    EXPECT_TRUE(unit->setShutter(false)); // off: nothing happens
    EXPECT_TRUE(unit->setPower(true));
    // setPower(true) is called again during the first power state and is still accepted. The
    // expected log that follows holds just two power reports and one shutter report, so the second
    // call adds none.
    ASSERT_TRUE(log->waitFor("powerChanged " + address + " 11 true", 10000));
    EXPECT_TRUE(unit->setPower(true));
    ASSERT_TRUE(log->waitFor("shutterChanged " + address + " false false true", 30000));
    EXPECT_EQ(log->lines(), (QStringList{"powerChanged " + address + " 11 true", "powerChanged " + address + " 1 true",
                                         "shutterChanged " + address + " false false true"}));
    // Once the unit is powered and its shutter is open, showID is accepted.
    EXPECT_TRUE(unit->showID());
    // The call's result is not checked; its answer arrives as the coolDownTimeChanged signal, with
    // 5.
    unit->getCoolDownTime();
    EXPECT_TRUE(log->waitFor("coolDownTimeChanged " + address + " 5", 10000));
    EXPECT_TRUE(unit->setShutter(true));
    EXPECT_TRUE(log->waitFor("shutterChanged " + address + " true false true", 10000));
    // The pattern change is not waited for here; the colour enable change is.
    EXPECT_TRUE(unit->setTestPattern(5));
    EXPECT_TRUE(unit->setColourEnable(2));
    EXPECT_TRUE(log->waitFor("colourEnableChanged " + address + " 2", 10000));
}

TEST_F(DemoUnitTest, AFirstConnectionThatFailsComesUpOnTheNextAttempt)
{
    // .199 is the unit whose first connection fails.
    make(QStringLiteral("255.255.255.199"));
    unit->establishConnection(0);
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 10000));
    QElapsedTimer clock;
    clock.start();
    unit->establishConnection(0);
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " Connected", 30000));
    // The second attempt takes at least 3.4 s to reach Connected.
    EXPECT_GE(clock.elapsed(), 3400);
}

TEST_F(DemoUnitTest, UploadsFailOrAreCanceled)
{
    make(QStringLiteral("255.255.255.133"));
    connectUnit();
    log->clear();
    EXPECT_TRUE(unit->uploadAndUpgrade(QString(), QStringLiteral("fw.zip")));
    // The failing upload of .133 ends at status 3 after 11 uploadProgress reports and exactly one
    // error log line.
    ASSERT_TRUE(log->waitFor("upgradeStatusChanged " + address + " 3", 30000));
    // The cell's text follows the status.
    EXPECT_TRUE(log->waitFor("softwareChanged " + address + " Upload Error (See Log)", 10000));
    EXPECT_EQ(log->starting("softwareChanged").last(), "softwareChanged " + address + " Upload Error (See Log)");
    EXPECT_EQ(log->starting("uploadProgress").size(), 11);
    EXPECT_EQ(logged.containing("QNetworkError([SOME UPLOAD ERROR])", QsLogging::ErrorLevel).size(), 1u);

    // make() replaces the failed unit; .1's upload is canceled once progress reaches 3.
    make(QStringLiteral("255.255.255.1"));
    connectUnit();
    log->clear();
    EXPECT_TRUE(unit->uploadAndUpgrade(QString(), QStringLiteral("fw.zip")));
    ASSERT_TRUE(log->waitFor("uploadProgress " + address + " 3", 10000));
    EXPECT_TRUE(unit->cancelUpgrade());
    ASSERT_TRUE(log->waitFor("upgradeStatusChanged " + address + " 4", 10000));
    EXPECT_TRUE(log->waitFor("softwareChanged " + address + " Upload Canceled", 10000));
    EXPECT_EQ(log->starting("softwareChanged").last(), "softwareChanged " + address + " Upload Canceled");
    // Clearing returns the status to 0 after the cancel's 4.
    unit->clearUpgradeStatus();
    EXPECT_TRUE(log->waitFor("upgradeStatusChanged " + address + " 0", 10000));
}

// A cancel that finds nothing under way is forgotten: it does not reach the
// next upgrade of the unit, however that upgrade starts.
TEST_F(DemoUnitTest, ACancelWithNothingUnderWayLeavesTheNextUpgradeAlone)
{
    make(QStringLiteral("255.255.255.2"));
    connectUnit();
    log->clear();
    // The cancel is accepted even though nothing is under way.
    EXPECT_TRUE(unit->cancelUpgrade());
    EXPECT_TRUE(unit->uploadAndUpgrade(QString(), QStringLiteral("fw.zip")));
    ASSERT_TRUE(log->waitFor("uploadProgress " + address + " 5", 10000));
    // By the time progress reaches 5, no status 4 has appeared, so the earlier cancel did not
    // carry over.
    EXPECT_TRUE(log->starting("upgradeStatusChanged " + address + " 4").isEmpty());
    // The cancel of the upgrade under way still works.
    EXPECT_TRUE(unit->cancelUpgrade());
    ASSERT_TRUE(log->waitFor("upgradeStatusChanged " + address + " 4", 10000));
}

// A unit's row shows the pattern the unit shows, as a real projector's row
// does: from its connection on, after Set Test Pattern, and again after the
// unit has rebooted and connected anew.
TEST(DemoTestPatternCell, ShowsTheUnitsPatternAndFollowsIt)
{
    LogCapture logged;
    FixedPreferences preferences;
    // Uses the application's TestPatternModel instance rather than a PatternTable, so the
    // description and file name come from its table.
    DeviceListModel model(&preferences, TestPatternModel::getInstance());
    const QString a = QStringLiteral("255.255.255.7");
    ASSERT_TRUE(model.addEntry(a));
    QStandardItem* entry = model.findItems(a).value(0);
    const auto shows = [&](const QString& description) {
        return waitUntil([&] { return entry->data(Role::role_TestPatternDescription).toString() == description; },
                         20000);
    };
    // Descriptions number patterns from one: the unit's pattern 1, Grid, shows as "2. Grid", and
    // pattern 5 as "6. Black".
    EXPECT_TRUE(shows(QStringLiteral("2. Grid"))) << entry->data(Role::role_TestPatternDescription).toString().toStdString();
    EXPECT_TRUE(entry->data(Role::role_TestPatternFileName).toString().endsWith(QStringLiteral("/grid.png")));

    const std::shared_ptr<DravoCommandWrapper> unit = model.sharedCommandWrapper(entry);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->setTestPattern(5));
    EXPECT_TRUE(shows(QStringLiteral("6. Black")));

    // The reboot ends the connection and clears the row; the next
    // connection brings the pattern back.
    EXPECT_TRUE(unit->reboot());
    ASSERT_TRUE(waitUntil([&] { return !unit->isConnected(); }, 20000));
    // After the reboot the row's description is emptied. model.reconnect then brings back pattern
    // 5, which the reboot kept.
    EXPECT_TRUE(shows(QString()));
    model.reconnect(a);
    EXPECT_TRUE(shows(QStringLiteral("6. Black")));
    // The pattern table found every pattern the unit reported.
    EXPECT_TRUE(logged.containing(QStringLiteral("Test pattern not found")).empty());
    // Lets pending signals run before the model and preferences go out of scope.
    settle();
}

// An interrogation through the list: the package is written, downloaded by
// the model's download queue and the row ends Completed.
TEST_F(DemoUnitTest, AnInterrogationEndsWithTheDownload)
{
    // Uses the fixture only for its log capture and teardown; the test builds its own model around
    // its own unit.
    FixedPreferences preferences;
    PatternTable patterns;
    DeviceListModel model(&preferences, &patterns);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString a = QStringLiteral("255.255.255.2");
    ASSERT_TRUE(model.addEntry(a));
    QStandardItem* entry = model.findItems(a).value(0);
    ASSERT_TRUE(waitUntil([&] { return entry->data(Role::role_ReconnectionState).toInt() == 3; }, 20000));
    auto* wrapper = qobject_cast<DravoCommandWrapper*>(entry->data(Role::role_CommandWrapper).value<QObject*>());
    ASSERT_EQ(wrapper->interrogateAndDownload(folder.path()), DravoCommandWrapper::InterrogationStart::Started);
    // Allows 60 s for the status to reach 100; on timeout, the status and software cell are
    // printed.
    ASSERT_TRUE(waitUntil([&] { return entry->data(Role::role_InterrogatorStatus).toInt() == 100; }, 60000))
        << entry->data(Role::role_InterrogatorStatus).toInt() << " "
        << entry->data(Role::role_Software).toString().toStdString();
    // The downloaded package is written into the folder under DUMMY_PACKAGE_NAME and is exactly
    // 3000000 bytes.
    EXPECT_EQ(QFileInfo(folder.filePath(FakeDravoCommandWrapper::DUMMY_PACKAGE_NAME)).size(), 3000000);
    EXPECT_FALSE(model.getInterrogatorsInProgress());
}

// The whole demonstration list connects and answers every command the
// application sends to a projector.
class DemoListTest : public ModelTest {
protected:
    // Counts rows whose reconnection state equals Connected, adding each comparison as 0 or 1.
    int connectedCount() const
    {
        int n = 0;
        for (int i = 0; i < model->rowCount(); ++i)
            n += model->item(i, 0)->data(Role::role_ReconnectionState).toInt() == DeviceListModel::Connected;
        return n;
    }
};

// Starting a demonstration is a normal action: the whole list comes up (one
// unit's first connection failing, as it should) without a fatal or error
// line; a demonstration unit has no heartbeat and asks for none.
TEST_F(DemoListTest, StartingTheDemonstrationLogsNoFatalOrErrorLine)
{
    // The pattern every unit shows first is in the table, as the units' own
    // list puts it there in the program.
    patterns.patterns[FakeDravoCommandWrapper::INITIAL_TEST_PATTERN] = {QStringLiteral("Grid"),
                                                                  QUrl(QStringLiteral("file:///thumbs/grid.png"))};
    LogCapture capture;
    model->addFakes();
    ASSERT_EQ(model->rowCount(), 256);
    // Only 255 rows connect at first, because the unit at .199 fails its first attempt.
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 255; }, 60000)) << connectedCount();
    ASSERT_TRUE(waitForRole(QStringLiteral("255.255.255.199"), Role::role_HealthString,
                            QStringLiteral("Connection Error"), 20000));
    // gtest evaluates the streamed message only when the expectation fails, that is when lines is
    // not empty, so lines.front() always has an element to read there.
    for (QsLogging::Level level : {QsLogging::FatalLevel, QsLogging::ErrorLevel}) {
        const std::vector<QString> lines = capture.atLevel(level);
        EXPECT_TRUE(lines.empty()) << lines.size() << " lines at level " << int(level) << ", the first: "
                                   << lines.front().toStdString();
    }
}

TEST_F(DemoListTest, AllUnitsConnectAndAnswerEveryCommand)
{
    model->addFakes();
    ASSERT_EQ(model->rowCount(), 256);
    const QString failing = QStringLiteral("255.255.255.199");
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 255; }, 60000)) << connectedCount();
    ASSERT_TRUE(waitForRole(failing, Role::role_HealthString, QStringLiteral("Connection Error"), 20000));
    // A second attempt brings .199 up, so all 256 rows end connected.
    model->reconnect(failing);
    ASSERT_TRUE(waitUntil([&] { return connectedCount() == 256; }, 30000));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int i = 0; i < 256; ++i)
                if (!model->item(i, 0)->data(Role::role_Name).toString().endsWith(QStringLiteral("(fake)")))
                    return false;
            return true;
        },
        20000));

    // Holds shared references to all 256 wrappers for the length of the test, so calls can go to
    // each unit directly.
    std::vector<std::shared_ptr<DravoCommandWrapper>> units;
    for (int i = 0; i < 256; ++i)
        units.push_back(model->sharedCommandWrapper(model->item(i, 0)));
    // everyRow polls the given role on all 256 rows for up to 60 s. done receives each row's value
    // and index, so specific rows can be exempted.
    auto everyRow = [&](int role, const std::function<bool(const QVariant&, int)>& done) {
        return waitUntil(
            [&] {
                for (int i = 0; i < 256; ++i)
                    if (!done(model->item(i, 0)->data(role), i))
                        return false;
                return true;
            },
            60000);
    };

    for (auto& unit : units) {
        EXPECT_TRUE(unit->setTestPattern(5));
        EXPECT_TRUE(unit->setColourEnable(3));
        EXPECT_TRUE(unit->setTime(QDateTime::currentDateTime()));
        EXPECT_TRUE(unit->setPower(true));
    }
    // With the fixture's pattern table, pattern 5 shows as "Black".
    EXPECT_TRUE(everyRow(Role::role_TestPatternDescription, [](const QVariant& v, int) { return v == "Black"; }));
    EXPECT_TRUE(everyRow(Role::role_ColourEnable, [](const QVariant& v, int) { return v == 3; }));
    const QString on = PowerStatus::toString(PowerStatus::On, true);
    // Row 150 is exempt: the unit at .150 reports its power as not enabled, and its setPower
    // changes nothing.
    EXPECT_TRUE(everyRow(Role::role_PowerString, [&](const QVariant& v, int i) {
        return i == 150 || v.toString() == on;
    }));
    const QString open = ShutterStatus::toString(false, false, true);
    // Rows 150 and 100 are exempt, since .150 never powers on and .100's shutter reports differ
    // from the rest.
    EXPECT_TRUE(everyRow(Role::role_ShutterString, [&](const QVariant& v, int i) {
        return i == 150 || i == 100 || v.toString() == open;
    }));
    for (auto& unit : units) {
        // showID is accepted only where the power came on.
        const bool powered = unit->getURL() != QStringLiteral("255.255.255.150");
        EXPECT_EQ(unit->showID(), powered);
        EXPECT_TRUE(unit->setShutter(true));
        EXPECT_TRUE(unit->uploadAndUpgrade(QString(), QStringLiteral("fw.zip")));
    }
    // Every upload reaches 100, except row 133, whose upload fails at 3.
    EXPECT_TRUE(everyRow(Role::role_UpgradeStatus, [](const QVariant& v, int i) {
        return v == 100 || (i == 133 && v == 3);
    }));
    EXPECT_FALSE(model->getUpgradesInProgress());
    for (auto& unit : units)
        EXPECT_TRUE(unit->cancelUpgrade());
    // Canceling after the uploads have ended leaves each row at either 4 or 3.
    EXPECT_TRUE(everyRow(Role::role_UpgradeStatus, [](const QVariant& v, int) { return v == 4 || v == 3; }));
    for (auto& unit : units)
        unit->clearUpgradeStatus();
    EXPECT_TRUE(everyRow(Role::role_UpgradeStatus, [](const QVariant& v, int) { return v == 0; }));
    const QString closed = ShutterStatus::toString(true, false, true);
    EXPECT_TRUE(everyRow(Role::role_ShutterString, [&](const QVariant& v, int i) {
        return i == 150 || i == 100 || v.toString() == closed;
    }));

    // A reboot of every unit: each link drops and comes back by itself.
    for (auto& unit : units) {
        // Each row is marked RebootPending before its unit reboots. Every row must then drop to
        // unconnected and come back with no "Reconnection Failed" line in the log.
        model->findItems(unit->getURL()).value(0)->setData(int(DeviceListModel::RebootPending),
                                                           Role::role_ReconnectionState);
        EXPECT_TRUE(unit->reboot());
    }
    EXPECT_TRUE(waitUntil([&] { return connectedCount() == 0; }, 20000));
    EXPECT_TRUE(waitUntil([&] { return connectedCount() == 256; }, 30000));
    EXPECT_TRUE(logged.containing(QStringLiteral("Reconnection Failed")).empty());
    // Drops the test's references to the wrappers before the fixture ends.
    units.clear();
}

} // namespace
