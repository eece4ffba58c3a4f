// The walks on the thread pool: the power command with its pause between
// projectors, cancelled from the scene or cut short by shutdown, and the
// interrogation that asks every checked projector at once. The list is only
// ever called on the GUI thread.

#include "app/status/ToastType.h"
#include "app/tasks/TaskSleep.h"
#include "tests/controller/WalkTest.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using Toast = RecordingList::Toast;

namespace {

class PowerWalkTest : public WalkTest {
protected:
    // count projectors in standby, each a checked row with a connected wrapper.
    void addProjectors(int count, const QString& powerColour = StatusColour::Standby)
    {
        for (int i = 0; i < count; ++i)
            addRow(projectorOnFreeAddress(), powerColour);
    }

    void makeController(int powerOnDelaySeconds)
    {
        WalkTest::makeController(powerOnDelaySeconds);
        stateChanges = std::make_unique<QSignalSpy>(controller.get(), &DeviceListController::delayedCommandStateChanged);
    }

    size_t powerCommands(size_t index) const { return requestCount(*projectors[index], "control:set", "PWR"); }
    // When the projector read its power command. Pauses are measured from
    // before the walk starts to these: a command is read after it was sent,
    // so a bound from the start holds however late a busy machine delivers
    // a command or this thread notices it, where the time between two
    // readings does not (the first may be read late, the second at once).
    std::chrono::steady_clock::time_point powerCommandReceivedAt(size_t index) const
    {
        for (const auto& request : projectors[index]->requests("control:set"))
            if (request.code == "PWR")
                return request.receivedAt;
        return {};
    }
    static qint64 msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    }

    // Lets go of the controller on this thread; true when that ended the
    // walk's pause. Should the close still wait after a limit only a hang
    // reaches, the program's closing is announced, which ends every pause,
    // so that the test ends and tells; the next test starts open again.
    bool closeEndsThePause()
    {
        std::mutex mutex;
        std::condition_variable closed;
        bool done = false;
        bool hung = false;
        std::thread watch([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (closed.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
                return;
            hung = true;
            lock.unlock();
            TaskSleep::announceClosing();
        });
        controller.reset();
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        closed.notify_one();
        watch.join();
        if (hung)
            TaskSleep::resetClosingForTesting();
        return !hung;
    }

    bool walkEnded()
    {
        return waitUntil([&] { return !list.progressValues.empty() && list.progressValues.back() == 0
                                      && list.progressValues.size() > 1; });
    }

    std::unique_ptr<QSignalSpy> stateChanges;
};

} // namespace

TEST_F(PowerWalkTest, PowerOnPausesTheDelayBetweenProjectors)
{
    addProjectors(3);
    makeController(1);
    const auto started = std::chrono::steady_clock::now();
    controller->setPower(true);
    EXPECT_EQ(controller->getDelayedCommandState(), DeviceListController::running);

    ASSERT_TRUE(waitUntil([&] { return powerCommands(1) == 1; }, 5000));
    EXPECT_EQ(powerCommands(2), 0u);
    EXPECT_EQ(controller->getDelayedCommandState(), DeviceListController::running);
    ASSERT_TRUE(waitUntil([&] { return powerCommands(2) == 1; }, 5000));
    // Each further one goes out after another pause (a timer may end a pause
    // a little early). That the first goes out at once, before any pause,
    // shows the walk with pauses of 30 s below.
    EXPECT_GE(msBetween(started, powerCommandReceivedAt(1)), 900);
    EXPECT_GE(msBetween(started, powerCommandReceivedAt(2)), 1900);

    ASSERT_TRUE(walkEnded());
    EXPECT_EQ(controller->getDelayedCommandState(), DeviceListController::finished);
    EXPECT_EQ(stateChanges->count(), 2);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 3 Projectors", ToastType::Success}}));
    EXPECT_EQ(list.progressMaxima, std::vector<int>{3});
    EXPECT_EQ(list.progressValues, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(list.callsFromOtherThreads, 0);
}

TEST_F(PowerWalkTest, NoPauseWithoutDelayOrWhenSwitchingOff)
{
    struct Case {
        int delay;
        bool on;
        const char* colour;
    } cases[] = {{0, true, "standby"}, {30, false, "on"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        addProjectors(3, c.on ? StatusColour::Standby : StatusColour::Ok);
        makeController(c.delay);
        controller->setPower(c.on);
        // A single pause of 30 s would outlast the wait.
        ASSERT_TRUE(walkEnded());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(waitUntil([&] { return powerCommands(projectors.size() - 1 - i) == 1; }));
        EXPECT_EQ(stateChanges->count(), 0);
        EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 3 Projectors", ToastType::Success}}));
        controller.reset();
        list.dropRows();
        list.toasts.clear();
        list.progressValues.clear();
    }
}

// Of four projectors that take the power command, two never answer it:
// after the walk's own toast, one more says so, and the log names them.
TEST_F(PowerWalkTest, CommandsThatGotNoAnswerAreToldByASecondToast)
{
    addProjectors(4);
    projectors[1]->on("control:set", "PWR", Reply::silent());
    projectors[3]->on("control:set", "PWR", Reply::silent());
    makeController(0);
    controller->setPower(true);
    ASSERT_TRUE(waitUntil([&] { return list.toasts.size() >= 2; },
                          int(DravoCommandWrapper::SOCKET_RESPONSE_TIMEOUT_MS) + 15000));
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 4 Projectors", ToastType::Success},
                                               {"Power: no answer from 2 Projectors", ToastType::Warning}}));
    const std::vector<QString> named = log.containing("Power command got no answer from ");
    ASSERT_EQ(named.size(), 1u);
    for (size_t i = 0; i < projectors.size(); ++i)
        EXPECT_EQ(named.front().contains(projectors[i]->address()), i == 1 || i == 3) << i;
    // One toast per walk.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(list.toasts.size(), 2u);
}

TEST_F(PowerWalkTest, CancelDuringAPauseLetsThePauseRunOutAndSendsNoMore)
{
    addProjectors(3);
    makeController(1);
    const auto started = std::chrono::steady_clock::now();
    controller->setPower(true);
    ASSERT_TRUE(waitUntil([&] { return powerCommands(1) == 1; }, 5000));
    // Two rows are done once the walk has come to the third one's pause; a
    // cancel that came sooner would end the walk before that pause begins.
    ASSERT_TRUE(waitUntil([&] { return controller->getPowerWalkDone() == 2; }, 5000));
    controller->setDelayedCommandState(DeviceListController::canceled);
    ASSERT_TRUE(walkEnded());
    // The pause after the second projector, like the one before it, ran out
    // before the walk ended.
    EXPECT_GE(msBetween(started, std::chrono::steady_clock::now()), 1900);
    EXPECT_EQ(controller->getDelayedCommandState(), DeviceListController::finished);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(powerCommands(2), 0u);
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 2 Projectors", ToastType::Success}}));
}

// Power off while a power-on walk pauses (6 projectors, 4 s apart, after the
// second): the power-on walk ends first, as Cancel power ends it, and sends
// nothing more; then the two projectors it switched on are switched off. The
// count and Cancel power stay until the last walk has ended.
TEST_F(PowerWalkTest, APowerCommandDuringAPowerWalkEndsThatWalkFirst)
{
    addProjectors(6);
    makeController(4);
    struct Count {
        int total;
        int done;
        bool on;
        DeviceListController::DelayedCommandState state;
        bool operator==(const Count& other) const
        {
            return total == other.total && done == other.done && on == other.on && state == other.state;
        }
    };
    std::vector<Count> counts;
    QObject::connect(controller.get(), &DeviceListController::powerWalkChanged, [&] {
        counts.push_back({controller->getPowerWalkTotal(), controller->getPowerWalkDone(), controller->getPowerWalkOn(),
                          controller->getDelayedCommandState()});
    });
    controller->setPower(true);
    ASSERT_TRUE(waitUntil([&] { return powerCommands(1) == 1; }, 30000));
    // The list shows the two warming up.
    for (int row : {0, 1})
        list.item(row, 0)->setData(StatusColour::Warmup, IDeviceListModel::role_PowerColour);
    const size_t countsBefore = counts.size();
    controller->setPower(false);

    ASSERT_TRUE(waitUntil([&] { return list.toasts.size() >= 3 && controller->getPowerWalkTotal() == 0; }, 30000));
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 2 Projectors", ToastType::Success},
                                               {"Power Command Sent To 2 Projectors", ToastType::Success},
                                               {"Power Already OFF On 4 Projectors", ToastType::Info}}));
    const auto wanted = [&](size_t index) {
        std::vector<bool> values;
        for (const auto& request : projectors[index]->requests("control:set"))
            if (request.code == "PWR")
                values.push_back(request.message["params"]["value"].asBool());
        return values;
    };
    for (size_t i = 0; i < projectors.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(waitUntil([&] { return powerCommands(i) == (i < 2 ? 2u : 0u); }));
        EXPECT_EQ(wanted(i), i < 2 ? (std::vector<bool>{true, false}) : std::vector<bool>{});
    }
    // From the power off on, the count is the power-off walk's, and Cancel
    // power stays offered until it has ended.
    const std::vector<Count> tail(counts.begin() + std::min(countsBefore, counts.size()), counts.end());
    EXPECT_TRUE(tail == (std::vector<Count>{{2, 0, false, DeviceListController::running},
                                            {2, 1, false, DeviceListController::running},
                                            {0, 0, false, DeviceListController::running}}))
        << tail.size() << " changes";
    EXPECT_EQ(controller->getDelayedCommandState(), DeviceListController::finished);
    EXPECT_EQ(list.progressValues.back(), 0);
}

TEST_F(PowerWalkTest, ShutdownDuringAPauseEndsTheWalkAtOnceWithoutToasts)
{
    addProjectors(2);
    // The longest pause an operator can set: a close that waited for it
    // would hang.
    makeController(PreferencesModel::POWER_ON_DELAY_MAX);
    controller->setPower(true);
    // The first goes out at once, before the pause.
    ASSERT_TRUE(waitUntil([&] { return powerCommands(0) == 1; }, 15000));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(closeEndsThePause()) << "the close waited for the walk's pause";
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(powerCommands(1), 0u);
    EXPECT_TRUE(list.toasts.empty());
    EXPECT_EQ(list.saves, 1);
}

// The window closes (the program announces its closing) while the walk
// pauses, before the controller goes: the pause ends and nothing more is
// sent. The closing is for the whole process; the next test of the same
// process starts open again.
TEST_F(PowerWalkTest, ClosingTheWindowDuringAPauseSendsNothingMore)
{
    addProjectors(3);
    makeController(2);
    controller->setPower(true);
    ASSERT_TRUE(waitUntil([&] { return powerCommands(0) == 1; }, 5000));
    waitUntil([] { return false; }, 300); // in the pause before the second
    ASSERT_EQ(powerCommands(1), 0u);
    TaskSleep::announceClosing();
    // Longer than the pauses before the second and the third projector.
    waitUntil([] { return false; }, 4500);
    EXPECT_EQ(powerCommands(1), 0u);
    EXPECT_EQ(powerCommands(2), 0u);
    EXPECT_TRUE(list.toasts.empty());
}

TEST_F(PowerWalkTest, RowsAlreadyOnFaultyOrUnreachableAreNotSwitched)
{
    addProjectors(1, StatusColour::Warmup);
    addProjectors(1, StatusColour::Error);
    addProjectors(1, StatusColour::Standby);
    auto unconnected = std::make_shared<DravoCommandWrapper>();
    unconnected->setUrl(QStringLiteral("127.0.0.250"));
    wrappers.push_back(unconnected);
    list.addRow("10.0.0.9", true, unconnected, StatusColour::Standby);
    list.addRow("10.0.0.10", true, nullptr, StatusColour::Standby);
    makeController(1);
    // The count line holds only the row the walk sends to.
    std::vector<int> totals;
    QObject::connect(controller.get(), &DeviceListController::powerWalkChanged,
                     [&] { totals.push_back(controller->getPowerWalkTotal()); });

    controller->setPower(true);
    ASSERT_TRUE(walkEnded());
    waitUntil([&] { return !totals.empty() && totals.back() == 0; });
    EXPECT_EQ(totals, (std::vector<int>{1, 0}));
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Command Sent To 1 Projector", ToastType::Success},
                                               {"Power Command Rejected By 3 Projectors", ToastType::Warning},
                                               {"Power Already ON On 1 Projector", ToastType::Info}}));
    EXPECT_EQ(log.containing("1 projector was already ON", QsLogging::WarnLevel).size(), 1u);
    const auto fault = log.containing(" command rejected by ", QsLogging::WarnLevel);
    ASSERT_EQ(fault.size(), 2u);
    EXPECT_TRUE(fault[0].contains(projectors[1]->address()));
    EXPECT_TRUE(fault[0].contains(": Power Fault Detected"));
    EXPECT_TRUE(log.containing("10.0.0.9")[0].contains(": Not Connected"));
    EXPECT_EQ(log.containing("Power Command: null DravoCommandWrapper for ", QsLogging::ErrorLevel).size(), 1u);
    EXPECT_EQ(powerCommands(0), 0u);
    EXPECT_TRUE(waitUntil([&] { return powerCommands(2) == 1; }));
}

TEST_F(PowerWalkTest, APowerCommandThatChangesNothingSaysSo)
{
    addProjectors(3, StatusColour::Standby);
    makeController(0);

    controller->setPower(false);
    ASSERT_TRUE(walkEnded());
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Power Already OFF On 3 Projectors", ToastType::Info}}));
    EXPECT_EQ(log.containing("3 projectors were already OFF", QsLogging::WarnLevel).size(), 1u);
    for (size_t i = 0; i < projectors.size(); ++i)
        EXPECT_EQ(powerCommands(i), 0u) << i;
}

TEST_F(PowerWalkTest, TheSceneSeesHowManyOfTheWalksProjectorsAreDone)
{
    struct Walk {
        int count;
        int done;
        bool on;
        bool operator==(const Walk& other) const
        {
            return count == other.count && done == other.done && on == other.on;
        }
    };
    struct Case {
        const char* name;
        std::vector<QString> colours;
        int delay;
        bool on;
        std::vector<Walk> expected;
    } cases[] = {
        {"on with a pause", {StatusColour::Standby, StatusColour::Standby, StatusColour::Standby}, 1, true,
         {{3, 0, true}, {3, 1, true}, {3, 2, true}, {0, 0, false}}},
        {"off", {StatusColour::Ok, StatusColour::Ok, StatusColour::Ok}, 1, false,
         {{3, 0, false}, {3, 1, false}, {3, 2, false}, {0, 0, false}}},
        // The rows passed over are told by the toasts, not counted.
        {"already on, faulty, switched", {StatusColour::Ok, StatusColour::Error, StatusColour::Standby}, 1, true,
         {{1, 0, true}, {0, 0, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& colour : c.colours)
            addProjectors(1, colour);
        makeController(c.delay);
        std::vector<Walk> seen;
        QObject::connect(controller.get(), &DeviceListController::powerWalkChanged, [&] {
            seen.push_back({controller->getPowerWalkTotal(), controller->getPowerWalkDone(), controller->getPowerWalkOn()});
        });
        controller->setPower(c.on);
        ASSERT_TRUE(walkEnded());
        waitUntil([&] { return !seen.empty() && seen.back().count == 0; });
        EXPECT_TRUE(seen == c.expected) << seen.size() << " changes";
        controller.reset();
        list.dropRows();
        list.toasts.clear();
        list.progressValues.clear();
    }
}

TEST_F(PowerWalkTest, InterrogationWithAPathThatDoesNotExistAsksNobody)
{
    addProjectors(1);
    makeController(0);
    controller->interrogate(QStringLiteral("/nonexistent/belvane/folder"));
    ASSERT_TRUE(waitUntil([&] { return !list.toasts.empty(); }));
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"The specified path is invalid", ToastType::Error}}));
    EXPECT_EQ(log.containing("Interrogate Command: invalid path: ", QsLogging::ErrorLevel).size(), 1u);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(projectors[0]->requests("interrogator:start").size(), 0u);
}

TEST_F(PowerWalkTest, InterrogationAsksEveryProjectorAtOnce)
{
    addProjectors(3);
    // The first holds its answer until the others have been asked.
    projectors[0]->on("interrogator:start", Reply::hold(Reply::result(0)));
    projectors[1]->on("interrogator:start", Reply::result(0));
    projectors[2]->on("interrogator:start", Reply::result(1)); // refused
    makeController(0);
    QTemporaryDir folder;
    controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());

    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));
    ASSERT_TRUE(projectors[1]->waitForRequest("interrogator:start", 10000).has_value());
    ASSERT_TRUE(projectors[2]->waitForRequest("interrogator:start", 10000).has_value());
    EXPECT_TRUE(list.toasts.empty());
    projectors[0]->releaseAllHeld();

    // The projector that answered that it did not start refused it: the
    // program asked all three.
    ASSERT_TRUE(waitUntil([&] { return list.toasts.size() == 2; }, 20000));
    EXPECT_EQ(list.toasts,
              (std::vector<Toast>{{"Interrogate Command Sent To 3 Projectors", ToastType::Success},
                                  {"Interrogate: refused by 1 Projector: Interrogation not started", ToastType::Warning}}));
    const auto refused = log.containing("Interrogate command refused by ", QsLogging::WarnLevel);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].endsWith(projectors[2]->address() + ": Interrogation not started")) << refused[0].toStdString();
    EXPECT_TRUE(log.containing("Interrogate command rejected by ").empty());
    EXPECT_EQ(list.callsFromOtherThreads, 0);
}
