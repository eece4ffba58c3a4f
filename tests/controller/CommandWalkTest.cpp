// The commands that walk the checked rows on the GUI thread: which rows take
// a command, which are rejected and why, which are passed over, the toasts,
// the log lines and the progress; the serial fan-out and the upgrade start.
// Rows that take a command hold wrappers connected to fake projectors.

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/serial/SerialCommunicator.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QStandardItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Toast = RecordingList::Toast;

namespace {

// Fixture with a fake projector on a free address and a RecordingList that records toasts,
// progress values, progress maxima and row updates. The controller is built only when a test calls
// makeController.
class CommandWalkTest : public ::testing::Test {
protected:
    CommandWalkTest() : projector(projectorOnFreeAddress()) {}

    ~CommandWalkTest() override
    {
        // The controller goes first, so it no longer walks the rows. The rows and the kept
        // wrappers go next, which drops the last references to the connected wrappers.
        controller.reset();
        list.dropRows();
        wrappers.clear();
        // The connections close with the events of this thread.
        waitUntil([&] { return projector->openConnections() == 0; });
    }

    // Each test builds the controller after its own set-up; construction loads the list once per
    // call, as the last test checks.
    void makeController()
    {
        preferences = std::make_unique<PreferencesModel>();
        controller = std::make_unique<DeviceListController>(preferences.get(), &list);
    }

    // The fixture keeps each wrapper alive until teardown, which the closing wait relies on.
    std::shared_ptr<DravoCommandWrapper> keep(std::shared_ptr<DravoCommandWrapper> wrapper)
    {
        wrappers.push_back(wrapper);
        return wrapper;
    }

    // The rows of the table below: A takes every command; B is in standby;
    // C has no wrapper; D's wrapper is not connected; E is busy with an
    // upgrade; F is not checked.
    void addMixedRows()
    {
        // A single connected wrapper is shared by rows A, B, E and F, so only their status, colour
        // and checked state tell them apart.
        auto connected = keep(connectedWrapper(*projector));
        auto unconnected = keep(std::make_shared<DravoCommandWrapper>());
        // The wrapper gets an address so its row can be named, but it is left unconnected, and the
        // walk reports it as Not Connected.
        unconnected->setUrl(QStringLiteral("127.0.0.250"));
        list.addRow("10.0.0.1", true, connected, StatusColour::Ok, StatusColour::Ok);
        list.addRow("10.0.0.2", true, connected, StatusColour::Standby, StatusColour::Ok);
        list.addRow("10.0.0.3", true, nullptr, StatusColour::Ok, StatusColour::Ok);
        list.addRow("10.0.0.4", true, unconnected, StatusColour::Ok, StatusColour::Ok);
        QStandardItem* busy = list.addRow("10.0.0.5", true, connected, StatusColour::Ok, StatusColour::Ok);
        // The upgrade mark lives only on the row's role and not on the shared wrapper, which is
        // why Cancel upgrade later finds nothing to cancel here.
        busy->setData(1, IDeviceListModel::role_UpgradeStatus);
        list.addRow("10.0.0.6", false, connected, StatusColour::Ok, StatusColour::Ok);
    }

    LogCapture log;
    RecordingList list;
    std::unique_ptr<FakeProjector> projector;
    std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
    std::unique_ptr<PreferencesModel> preferences;
    std::unique_ptr<DeviceListController> controller;
};

// One row of the expectation table: the toast word, how to run the command, and the counts of rows
// sent, rejected, walked and skipped.
struct CommandCase {
    const char* word;
    std::function<void(DeviceListController&)> run;
    // The sent and rejected counts fill the two summary toasts, in the singular for 1 and the
    // plural otherwise.
    int sent;
    int rejected;
    // Rows walked (and so counted into the progress).
    int walked;
    // Checked rows passed over as busy.
    int skipped;
};

// %1 is filled with the count and %2 with the noun, through arg().
const char* const SKIPPED = "%1 %2 skipped: clear their upgrade or interrogation status first";
const char* const SKIPPED_ONE = "1 Projector skipped: clear its upgrade or interrogation status first";
const char* const STILL_UPGRADING_ONE = "1 Projector is still upgrading: use Cancel upgrade";

} // namespace

TEST_F(CommandWalkTest, EachCommandCountsTheRowsThatTookItAndThoseThatRefused)
{
    makeController();
    addMixedRows();
    // Against addMixedRows, rows A to E are checked (5). Shutter, pattern, colour and Show ID
    // reach A only, reject B (standby), C (no wrapper) and D (unconnected), and skip E, so 4 rows
    // are walked. Set Time and Reboot also reach B, because standby does not stop them: 2 sent and
    // 2 rejected.
    const CommandCase cases[] = {
        {"Shutter", [](DeviceListController& c) { c.setShutter(true); }, 1, 3, 4, 1},
        {"Set Test Pattern", [](DeviceListController& c) { c.setTestPattern(4); }, 1, 3, 4, 1},
        {"Set Color", [](DeviceListController& c) { c.setColourEnable(2); }, 1, 3, 4, 1},
        {"Show ID", [](DeviceListController& c) { c.showID(); }, 1, 3, 4, 1},
        {"Set Time", [](DeviceListController& c) { c.setTime(); }, 2, 2, 4, 1},
        {"Reboot", [](DeviceListController& c) { c.reboot(); }, 2, 2, 4, 1},
        // The two clears walk busy rows too (ClearStatusTest), and so does
        // Cancel upgrade, below.
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.word);
        list.toasts.clear();
        list.progressMaxima.clear();
        list.progressValues.clear();
        c.run(*controller);
        const QString word = QString::fromLatin1(c.word);
        // For example, Shutter expects "Shutter Command Sent To 1 Projector" and then "Shutter
        // Command Rejected By 3 Projectors".
        std::vector<Toast> expected{
            {word + QStringLiteral(" Command Sent To %1 %2").arg(c.sent).arg(c.sent == 1 ? "Projector" : "Projectors"),
             ToastType::Success},
            {word + QStringLiteral(" Command Rejected By %1 Projector%2").arg(c.rejected).arg(c.rejected == 1 ? "" : "s"),
             ToastType::Warning}};
        // The busy row's upgrade is under way.
        if (c.skipped > 0)
            expected.push_back({STILL_UPGRADING_ONE, ToastType::Warning});
        EXPECT_EQ(list.toasts, expected);
        // The maximum is the checked count, busy rows included; one step per
        // walked row, and back to 0.
        EXPECT_EQ(list.progressMaxima, std::vector<int>{5});
        // For 4 walked rows the expected values are 0, 1, 2, 3, 4 and then 0.
        std::vector<int> steps{0};
        for (int i = 1; i <= c.walked; ++i)
            steps.push_back(i);
        steps.push_back(0);
        EXPECT_EQ(list.progressValues, steps);
    }
    // The shutter reached the projector as the wire command once.
    EXPECT_TRUE(waitUntil([&] { return requestCount(*projector, "control:set", "SHU") == 1; }));

    // No row has an upgrade to cancel (the busy row's mark is not its
    // wrapper's): none counts as sent, and the toast says so.
    list.toasts.clear();
    list.progressValues.clear();
    // Cancel upgrade walks all five checked rows, busy E included. C and D are rejected, and A, B
    // and E have no upgrade on their wrapper, so progress runs from 0 to 5 and back to 0.
    controller->cancelUpgrade();
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Cancel upgrade Command Rejected By 2 Projectors", ToastType::Warning},
                                               {"Cancel upgrade: 3 Projectors had nothing to cancel", ToastType::Warning}}));
    EXPECT_EQ(list.progressValues, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
}

// Rows still marked as upgraded or interrogated take no command until their
// status is cleared; every command that passes them over says so, and
// nothing reaches the projector.
TEST_F(CommandWalkTest, RowsStillMarkedUpgradedOrInterrogatedAreReportedAsSkipped)
{
    // A small file with a .zip name is enough, because no row is expected to take the upgrade.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString upgradeFile = folder.filePath("upgrade.zip");
    {
        QFile file(upgradeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK upgrade");
    }
    // The serial side is started so the serial commands would have a link to reach, which gives
    // meaning to the later checks of no bytes and no connections.
    ASSERT_TRUE(projector->startSerial());
    makeController();
    auto connected = keep(connectedWrapper(*projector));
    QStandardItem* upgraded = list.addRow("10.0.0.1", true, connected, StatusColour::Ok, StatusColour::ShutterClosed);
    // Upgrade status 2 on one row and interrogator status 100 on the other are each enough to have
    // a row skipped until its status is cleared.
    upgraded->setData(2 /* Completed */, IDeviceListModel::role_UpgradeStatus);
    QStandardItem* interrogated =
        list.addRow("10.0.0.2", true, connected, StatusColour::Standby, StatusColour::ShutterClosed);
    interrogated->setData(100 /* Completed */, IDeviceListModel::role_InterrogatorStatus);
    QString linkAddress = projector->address();
    // Both rows share one serial link, so the serial walks find a communicator on each and must
    // still skip them.
    SerialCommunicator link(linkAddress, projector->serialPort(), nullptr);
    for (QStandardItem* item : {upgraded, interrogated})
        item->setData(QVariant::fromValue(&link), IDeviceListModel::role_SerialCommunicator);

    const std::pair<const char*, std::function<void(DeviceListController&)>> commands[] = {
        {"open shutter", [](DeviceListController& c) { c.setShutter(false); }},
        {"power on", [](DeviceListController& c) { c.setPower(true); }},
        {"upgrade", [&](DeviceListController& c) { c.upgrade(upgradeFile); }},
        {"show ID", [](DeviceListController& c) { c.showID(); }},
        {"interrogate", [&](DeviceListController& c) { c.interrogate(folder.path()); }},
        {"serial command", [](DeviceListController& c) { c.sendSerialCommand("(PWR?)"); }},
        {"serial connection", [](DeviceListController& c) { c.connectSerialCommunicators(); }},
    };
    // Every command is expected to give only this one toast for both rows: "2 Projectors skipped:
    // clear their upgrade or interrogation status first".
    const std::vector<Toast> expected{{QString::fromLatin1(SKIPPED).arg(2).arg("Projectors"), ToastType::Warning}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.first);
        list.toasts.clear();
        command.second(*controller);
        // The walks on the thread pool report when they end.
        EXPECT_TRUE(waitUntil([&] { return !list.toasts.empty(); }));
        EXPECT_EQ(list.toasts, expected);
    }
    list.toasts.clear();
    // With the interrogated row unchecked, only the upgraded row is left, and the toast switches
    // to its singular wording.
    interrogated->setData(0, IDeviceListModel::role_Checked);
    controller->setShutter(false);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{SKIPPED_ONE, ToastType::Warning}}));

    // The short pause lets any stray request arrive before the test checks that the projector saw
    // no control:set, no serial bytes and no serial connection.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(projector->requests("control:set").size(), 0u);
    EXPECT_TRUE(projector->serialReceived().isEmpty());
    EXPECT_EQ(projector->openSerialConnections(), 0);
}

TEST_F(CommandWalkTest, RejectionsAreLoggedWithTheAddressAndTheReason)
{
    makeController();
    addMixedRows();
    // A takes the pattern, while B (not powered on) and D (not connected) are rejected as
    // warnings; C, with no wrapper, is logged as an error, so there are 2 warnings and 1 error
    // line.
    controller->setTestPattern(1);
    EXPECT_EQ(log.containing("Set Test Pattern command rejected by ", QsLogging::WarnLevel).size(), 2u);
    // Each rejected address appears in exactly one log line, which carries its reason after a
    // colon.
    EXPECT_EQ(log.containing("10.0.0.2").size(), 1u);
    EXPECT_EQ(log.containing("10.0.0.2")[0].count(": Not Powered On"), 1);
    EXPECT_EQ(log.containing("10.0.0.4")[0].count(": Not Connected"), 1);
    ASSERT_EQ(log.containing("Set Test Pattern Command: null DravoCommandWrapper for ", QsLogging::ErrorLevel).size(), 1u);
    EXPECT_TRUE(log.containing("Set Test Pattern Command: null DravoCommandWrapper for ")[0].contains("10.0.0.3"));
    // Busy and unchecked rows are not mentioned.
    EXPECT_TRUE(log.containing("10.0.0.5").empty());
    EXPECT_TRUE(log.containing("10.0.0.6").empty());

    log.clear();
    // When the shutter is opened, B's rejection line names the command as "Shutter " with OPEN.
    controller->setShutter(false);
    const auto shutter = log.containing("10.0.0.2");
    ASSERT_EQ(shutter.size(), 1u);
    EXPECT_TRUE(shutter[0].contains("Shutter "));
    EXPECT_TRUE(shutter[0].contains("OPEN"));
    EXPECT_TRUE(shutter[0].contains(" command rejected by "));
}

TEST_F(CommandWalkTest, NothingCheckedGivesOneWarningAndLeavesTheProgressAlone)
{
    makeController();
    list.addRow("10.0.0.1", false, keep(connectedWrapper(*projector)), StatusColour::Ok);
    const std::function<void(DeviceListController&)> commands[] = {
        [](DeviceListController& c) { c.setShutter(true); },
        [](DeviceListController& c) { c.setTestPattern(1); },
        [](DeviceListController& c) { c.setColourEnable(1); },
        [](DeviceListController& c) { c.showID(); },
        [](DeviceListController& c) { c.setTime(); },
        [](DeviceListController& c) { c.reboot(); },
        [](DeviceListController& c) { c.upgrade("/nonexistent.zip"); },
        [](DeviceListController& c) { c.cancelUpgrade(); },
        [](DeviceListController& c) { c.clearUpgradeStatii(); },
        [](DeviceListController& c) { c.clearInterrogatorStatii(); },
        [](DeviceListController& c) { c.connectSerialCommunicators(); },
        [](DeviceListController& c) { c.disconnectSerialCommunicators(); },
        [](DeviceListController& c) { c.sendSerialCommand("(PWR?)"); },
        [](DeviceListController& c) { c.setPower(true); },
        [](DeviceListController& c) { c.interrogate("/tmp"); },
    };
    int index = 0;
    for (const auto& command : commands) {
        SCOPED_TRACE(index++);
        list.toasts.clear();
        command(*controller);
        EXPECT_EQ(list.toasts, (std::vector<Toast>{{"No Projectors Selected", ToastType::Warning}}));
    }
    EXPECT_TRUE(list.progressMaxima.empty());
    EXPECT_TRUE(list.progressValues.empty());
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(projector->requests("control:set").size(), 0u);
}

TEST_F(CommandWalkTest, ShutterLeavesRowsAlreadyAsWantedAndRejectsAFault)
{
    makeController();
    auto connected = keep(connectedWrapper(*projector));
    // The three rows have a closed shutter, a shutter in error, and a warming-up projector with an
    // open shutter.
    list.addRow("10.0.0.1", true, connected, StatusColour::Ok, StatusColour::ShutterClosed);
    list.addRow("10.0.0.2", true, connected, StatusColour::Ok, StatusColour::Error);
    // Warming up counts as not powered on here.
    list.addRow("10.0.0.3", true, connected, StatusColour::Warmup, StatusColour::Ok);

    // Closing the shutter: row 1 is already closed (an Info toast and a warning log line), row 2
    // is rejected for the fault and row 3 for not being powered on, so nothing is sent.
    controller->setShutter(true);

    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Shutter Command Rejected By 2 Projectors", ToastType::Warning},
                                               {"Shutter Already Closed On 1 Projector", ToastType::Info}}));
    EXPECT_EQ(log.containing("1 projector shutter was already closed", QsLogging::WarnLevel).size(), 1u);
    ASSERT_EQ(log.containing("10.0.0.2").size(), 1u);
    EXPECT_TRUE(log.containing("10.0.0.2")[0].contains(": Shutter Fault Detected"));
    EXPECT_TRUE(log.containing("10.0.0.3")[0].contains(": Not Powered On"));

    // Opening: the closed row takes it, the open ones would already be open.
    list.toasts.clear();
    // Row 4, open and powered, joins the list. Opening now reaches row 1 only, rejects rows 2 and
    // 3 again, and counts row 4 as already open.
    list.addRow("10.0.0.4", true, connected, StatusColour::Ok, StatusColour::Ok);
    controller->setShutter(false);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Shutter Command Sent To 1 Projector", ToastType::Success},
                                               {"Shutter Command Rejected By 2 Projectors", ToastType::Warning},
                                               {"Shutter Already Open On 1 Projector", ToastType::Info}}));
    EXPECT_EQ(log.containing("1 projector shutter was already open").size(), 1u);

    // Nothing to change at all: the operator is told so.
    list.toasts.clear();
    // All four rows go. Two open rows leave nothing to send, so only the Info toast appears, and
    // the single SHU request is the one from opening row 1.
    list.removeRows(0, 4);
    list.addRow("10.0.0.5", true, connected, StatusColour::Ok, StatusColour::Ok);
    list.addRow("10.0.0.6", true, connected, StatusColour::Ok, StatusColour::Ok);
    controller->setShutter(false);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Shutter Already Open On 2 Projectors", ToastType::Info}}));
    ASSERT_TRUE(waitUntil([&] { return requestCount(*projector, "control:set", "SHU") == 1; }));
}

TEST_F(CommandWalkTest, RebootMarksTheRowsItReachedAndARefusedRebootChangesNothing)
{
    makeController();
    auto connected = keep(connectedWrapper(*projector));
    // Connected as far as the wrapper knows, but without a device: every
    // command is refused.
    auto refusing = keep(std::make_shared<DravoCommandWrapper>());
    refusing->setUrl(QStringLiteral("127.0.0.251"));
    // The wrapper is forced to Connected with no device behind it, so the reboot is refused and
    // logged as Framework Error.
    refusing->setConnectionState(ConnectionStatus::Connected);
    QStandardItem* reached = list.addRow("10.0.0.1", true, connected, StatusColour::Ok);
    QStandardItem* refused = list.addRow("10.0.0.2", true, refusing, StatusColour::Ok);

    controller->reboot();

    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Reboot Command Sent To 1 Projector", ToastType::Success},
                                               {"Reboot Command Rejected By 1 Projector", ToastType::Warning}}));
    // Only the row the reboot reached is marked for reconnection and gets a power update, recorded
    // as its address followed by 199 and true.
    EXPECT_EQ(reached->data(IDeviceListModel::role_ReconnectionState).toInt(), 1);
    EXPECT_EQ(refused->data(IDeviceListModel::role_ReconnectionState).toInt(), 0);
    EXPECT_EQ(list.powerUpdates, QStringList{"10.0.0.1 199 true"});
    ASSERT_EQ(log.containing("Reboot Command rejected by ").size(), 1u);
    EXPECT_TRUE(log.containing("Reboot Command rejected by ")[0].contains(": Framework Error"));

    // The other commands that look at the wrapper's answer refuse the same way.
    list.toasts.clear();
    // Removing the reached row leaves only the refusing one, so each of the next commands gives a
    // single rejection toast and no Sent To toast.
    list.removeRow(0);
    controller->setTestPattern(3);
    controller->showID();
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Set Test Pattern Command Rejected By 1 Projector", ToastType::Warning},
                                               {"Show ID Command Rejected By 1 Projector", ToastType::Warning}}));
}

TEST_F(CommandWalkTest, RebootQuestionCountsTheRowsRebootedAndTheBusyOrUnconnectedOnesSkipped)
{
    makeController();
    auto connected = keep(connectedWrapper(*projector));
    auto unconnected = keep(std::make_shared<DravoCommandWrapper>());
    // Free rows are checked and connected, busy rows carry an upgrade or interrogation mark, and
    // down rows are checked but lack a connection.
    struct Case {
        const char* name;
        int free;
        int busy;
        int down; // checked, not busy, not connected
        const char* question;
    };
    const Case cases[] = {
        {"one", 1, 0, 0, "Reboot the selected projector?"},
        {"several", 3, 0, 0, "Reboot the 3 selected projectors?"},
        {"some busy", 2, 8, 0,
         "Reboot 2 of the 10 selected projectors? 8 busy Projectors will be skipped: their upgrade or interrogation "
         "status is still set."},
        {"one busy", 2, 1, 0,
         "Reboot 2 of the 3 selected projectors? 1 busy Projector will be skipped: its upgrade or interrogation "
         "status is still set."},
        {"all busy", 0, 2, 0,
         "None of the 2 selected projectors can be rebooted. 2 busy Projectors will be skipped: their upgrade or "
         "interrogation status is still set."},
        {"one down", 35, 0, 1,
         "Reboot 35 of the 36 selected projectors? 1 Projector will be skipped: it is not connected."},
        {"busy and down", 1, 1, 2,
         "Reboot 1 of the 4 selected projectors? 1 busy Projector will be skipped: its upgrade or interrogation "
         "status is still set. 2 Projectors will be skipped: they are not connected."},
        {"only one, down", 0, 0, 1, "The selected projector cannot be rebooted. 1 Projector will be skipped: it is not connected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.dropRows();
        for (int i = 0; i < c.free; ++i)
            list.addRow(QStringLiteral("10.0.0.%1").arg(i + 1), true, connected, StatusColour::Ok);
        for (int i = 0; i < c.busy; ++i) {
            QStandardItem* busy = list.addRow(QStringLiteral("10.0.1.%1").arg(i + 1), true, connected, StatusColour::Ok);
            // Busy rows alternate: an odd i carries upgrade status 2 with interrogation status 0,
            // and an even i carries interrogation status 100 with upgrade status 0, so both marks
            // count as busy.
            busy->setData(i % 2 ? 2 /* upgraded */ : 0, IDeviceListModel::role_UpgradeStatus);
            busy->setData(i % 2 ? 0 : 100 /* interrogated */, IDeviceListModel::role_InterrogatorStatus);
        }
        for (int i = 0; i < c.down; ++i)
            list.addRow(QStringLiteral("10.0.3.%1").arg(i + 1), true, i % 2 ? nullptr : unconnected, StatusColour::Ok);
        // A row that is not checked is not counted.
        list.addRow(QStringLiteral("10.0.2.1"), false, connected, StatusColour::Ok);
        list.addRow(QStringLiteral("10.0.2.2"), false, unconnected, StatusColour::Ok);
        // For example, "busy and down" has 1 free, 1 busy and 2 down rows: 4 selected, 1
        // rebootable, and the busy sentence comes before the not-connected one.
        EXPECT_EQ(controller->rebootQuestion(), QString::fromLatin1(c.question));
    }
    EXPECT_TRUE(list.toasts.empty()) << "asking sends nothing";
    EXPECT_EQ(requestCount(*projector, "control:set"), 0u);
}

TEST_F(CommandWalkTest, SerialCommandsGoToTheConnectedLinks)
{
    ASSERT_TRUE(projector->startSerial());
    // The link waits for an answer after each write.
    projector->onSerial([](const QByteArray&) { return QByteArray("(PWR!001)", 10); });
    makeController();
    QString upAddress = projector->address();
    QString downAddress = QStringLiteral("127.0.0.252");
    SerialCommunicator up(upAddress, projector->serialPort(), nullptr);
    // Only up's connection is awaited; down's result plays no part in the checks that follow.
    SerialCommunicator down(downAddress, projector->serialPort(), nullptr);
    QStandardItem* first = list.addRow("10.0.0.1", true, nullptr, StatusColour::Ok);
    first->setData(QVariant::fromValue(&up), IDeviceListModel::role_SerialCommunicator);
    QStandardItem* second = list.addRow("10.0.0.2", true, nullptr, StatusColour::Ok);
    second->setData(QVariant::fromValue(&down), IDeviceListModel::role_SerialCommunicator);
    // The third checked row has no communicator, which the connect walk logs as a null
    // SerialCommunicator.
    list.addRow("10.0.0.3", true, nullptr, StatusColour::Ok);

    bool connected = false;
    QObject::connect(&up, &SerialCommunicator::successfullyEstablishedConnection, [&] { connected = true; });
    // Connecting counts the two rows with a link as sent and the one without as rejected, and
    // reports this only in log lines, not toasts.
    controller->connectSerialCommunicators();
    EXPECT_EQ(log.containing("2 Projectors sent a serial communication connection request", QsLogging::InfoLevel).size(),
              1u);
    EXPECT_EQ(log.containing("1 Projector rejected serial communication connection request", QsLogging::ErrorLevel)
                  .size(),
              1u);
    EXPECT_EQ(log.containing("Connect serial communication command: null SerialCommunicator for ").size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return connected; }));
    EXPECT_TRUE(list.toasts.empty());

    log.clear();
    // Only up is connected, so it alone takes the command; down is rejected as not connected, and
    // row 3 is rejected for having no communicator.
    controller->sendSerialCommand("(PWR?)");
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Serial command sent To 1 Projector", ToastType::Success},
                                               {"Serial command Rejected By 2 Projectors", ToastType::Warning}}));
    EXPECT_EQ(log.containing("SERIAL OUT: (PWR?)").size(), 1u);
    EXPECT_EQ(log.containing(": not connected").size(), 1u);
    EXPECT_EQ(log.containing(": NULL Serial Communicator").size(), 1u);
    // The projector must receive exactly the six bytes of (PWR?), with nothing appended.
    ASSERT_TRUE(projector->waitForSerialReceived(6, 5000));
    EXPECT_EQ(projector->serialReceived(), QByteArray("(PWR?)"));

    // A row busy with an upgrade has its link closed too, without a word.
    list.toasts.clear();
    first->setData(2 /* upgraded */, IDeviceListModel::role_UpgradeStatus);
    // Disconnecting walks rows with a link even when they are marked busy, closes both links, and
    // posts no toast or progress.
    controller->disconnectSerialCommunicators();
    EXPECT_TRUE(list.toasts.empty());
    EXPECT_EQ(log.containing("2 Projectors disconnected from serial communication").size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return !up.isConnected(); }));
    EXPECT_TRUE(waitUntil([&] { return projector->openSerialConnections() == 0; })) << projector->openSerialConnections();
    EXPECT_TRUE(list.progressMaxima.empty());
}

// An Upgrade that cannot start says why on screen too, and looks at no row.
TEST_F(CommandWalkTest, UpgradeThatCannotStartSaysWhyInAToast)
{
    makeController();
    list.addRow("10.0.0.1", true, keep(connectedWrapper(*projector)), StatusColour::Ok);
    // An empty path stops the upgrade before any row is looked at, yet the progress still gets a
    // maximum of 1 and a value of 0.
    controller->upgrade(QString());
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"No upgrade file chosen", ToastType::Warning}}));
    EXPECT_EQ(log.containing("UpgradeManager: No upload file specified", QsLogging::ErrorLevel).size(), 1u);
    EXPECT_TRUE(log.containing("Upgrade Command").empty());
    EXPECT_EQ(list.progressMaxima, std::vector<int>{1});
    EXPECT_EQ(list.progressValues, std::vector<int>{0});
}

TEST_F(CommandWalkTest, ConstructionLoadsTheListAndDestructionSavesIt)
{
    makeController();
    // Construction loads the list once and saves nothing; destroying the controller saves it once.
    EXPECT_EQ(list.loads, 1);
    EXPECT_EQ(list.saves, 0);
    controller.reset();
    EXPECT_EQ(list.saves, 1);
}
