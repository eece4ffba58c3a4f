// The command wrapper's commands and queries: the exact requests each one
// sends, what a refusal leaves, what happens without a device, and the
// blocking queries of the upgrade and interrogation monitors.

#include "ProjectorTestSupport.h"

#include "tests/support/LogCapture.h"

#include <QDate>
#include <QTime>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using Belvane::Testing::Reply;
using namespace ProjectorTest;

namespace {

using Process = Tavrenna::DravoDevice::DravoProcessState;

// The projector echoes what it is told to set; a closed shutter reads 0.
void answerSets(Belvane::Testing::FakeProjector& projector)
{
    // By default every control:set answers with the value it was sent.
    projector.on("control:set", Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        result["value"] = request["params"]["value"];
        return result;
    }));
    // Registered for the SHU code only, so shutter requests get this answer and not the general
    // echo above.
    projector.on("control:set", "SHU", Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        result["value"] = request["params"]["value"].asBool() ? 0 : 1;
        return result;
    }));
    // Fixed answers so every other command and query in the tests gets a reply.
    projector.on("key:injectVirtualKey", Reply::result(true));
    projector.on("status:getItem", Reply::result(json(R"([{"idx":0,"value":"1.0"}])")));
    projector.on("installer:reboot", Reply::result(true));
    projector.on("installer:cancel", Reply::result(0));
}

class WrapperCommands : public WrapperTest {
protected:
    // The answers are in place before the connection, because the connected wrapper asks for the
    // version with status:getItem on its own.
    void SetUp() override
    {
        answerSets(*projector);
        connectWrapper();
    }

    // Leaves out status:getItem and the watches' listener requests, so a case sees only what its
    // own command sent.
    std::vector<Request> commandRequests() const
    {
        return requestsOf({"control:set", "key:injectVirtualKey", "installer:reboot", "installer:cancel",
                           "system:getCooldownTime", "installer:getUploadPath", "interrogator:getDownloadPath",
                           "installer:getStatus", "interrogator:getStatus", "interrogator:start"});
    }

    bool waitForCommandRequests(size_t count)
    {
        // At least count, so a test that wants to rule out extras waits a little longer and then
        // compares.
        return waitUntil([&] { return commandRequests().size() >= count; }, 10000);
    }
};

// Waits out a request that is never answered.
class WrapperClockTimeOut : public WrapperCommands {};

// Never connected: every command meets a wrapper with no device. setUrl gives the address its logs
// name.
class WrapperWithoutDevice : public ::testing::Test {
protected:
    DravoCommandWrapper wrapper;
    void SetUp() override { wrapper.setUrl(QStringLiteral("10.1.1.5")); }
};

// How many seconds after 03:04:05 the time of a TMD+TIME request is.
int secondsAfterFive(const Request& time)
{
    // Example: a time value of "03:04:12" gives 7. A value that does not parse gives an invalid
    // QTime.
    return QTime(3, 4, 5).secsTo(QTime::fromString(QString::fromStdString(time.params["value"].asString()),
                                                   QStringLiteral("hh:mm:ss")));
}

struct CommandCase {
    const char* name;
    std::function<bool(DravoCommandWrapper&)> run;
    std::vector<Request> requests;
};

} // namespace

TEST_F(WrapperCommands, SendTheirExactRequestsInOrder)
{
    // A leap day two seconds before midnight: the date and the time go out as two control:set
    // requests, formatted yyyy/MM/dd and hh:mm:ss.
    const QDateTime leapEve(QDate(2024, 2, 29), QTime(23, 59, 58));
    const CommandCase cases[] = {
        {"setShutter(true)", [](DravoCommandWrapper& w) { return w.setShutter(true); },
         {{"control:set", json(R"({"code":"SHU","value":true})")}}},
        {"setShutter(false)", [](DravoCommandWrapper& w) { return w.setShutter(false); },
         {{"control:set", json(R"({"code":"SHU","value":false})")}}},
        {"setPower(true)", [](DravoCommandWrapper& w) { return w.setPower(true); },
         {{"control:set", json(R"({"code":"PWR","value":true})")}}},
        {"setPower(false)", [](DravoCommandWrapper& w) { return w.setPower(false); },
         {{"control:set", json(R"({"code":"PWR","value":false})")}}},
        {"setColourEnable(3)", [](DravoCommandWrapper& w) { return w.setColourEnable(3); },
         {{"control:set", json(R"({"code":"CLE","value":3})")}}},
        {"setTime(2024-02-29 23:59:58)", [&](DravoCommandWrapper& w) { return w.setTime(leapEve); },
         {{"control:set", json(R"({"code":"TMD+DATE","value":"2024/02/29"})")},
          {"control:set", json(R"({"code":"TMD+TIME","value":"23:59:58"})")}}},
        {"setTestPattern(7)", [](DravoCommandWrapper& w) { return w.setTestPattern(7); },
         {{"control:set", json(R"({"code":"ITP","value":7})")}}},
        {"showID()", [](DravoCommandWrapper& w) { return w.showID(); },
         {{"key:injectVirtualKey", json(R"({"keyCode":90})")},
          {"key:injectVirtualKey", json(R"({"keyCode":80})")},
          {"key:injectVirtualKey", json(R"({"keyCode":90})")},
          {"key:injectVirtualKey", json(R"({"keyCode":80})")}}},
        {"reboot()", [](DravoCommandWrapper& w) { return w.reboot(); }, {{"installer:reboot", json("[]")}}},
        {"cancelUpgradeCommand()", [](DravoCommandWrapper& w) { return w.cancelUpgradeCommand(); },
         {{"installer:cancel", json("[]")}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Recordings are cleared per case, so each comparison starts from nothing.
        projector->clearRecordings();
        LogCapture capture;
        // true only says the command was handed over; the wait below checks what reached the
        // projector.
        EXPECT_TRUE(c.run(*wrapper));
        ASSERT_TRUE(waitForCommandRequests(c.requests.size()));
        // 50 ms more so a stray extra request would show in the comparison.
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(commandRequests(), c.requests);
        EXPECT_TRUE(capture.containing("DravoCommandWrapper failure").empty());
    }
}

TEST_F(WrapperCommands, ARefusalIsReportedAndTheHandOverStillCounts)
{
    // Both refusals are answered at once, yet both calls still return true.
    projector->on("control:set", "SHU", Reply::error(-32000, "shutter jammed"));
    projector->on("control:set", "PWR", Reply::error(-32000, "no power today"));
    LogCapture capture;
    EXPECT_TRUE(wrapper->setShutter(true));
    EXPECT_TRUE(wrapper->setPower(false));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !capture.containing("DravoCommandWrapper failure: Projector " + address + ", exception: ")
                        .empty();
        },
        10000));
    ASSERT_TRUE(waitForCommandRequests(2));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(capture.containing("shutter jammed", QsLogging::ErrorLevel).size(), 1u);
    // The shutter's refusal is logged once at error level; the power's is not logged at all.
    EXPECT_TRUE(capture.containing("no power today").empty()); // SetPower never reports
}

// The time waits for the date, and is read when it goes out: a slow date
// does not leave the projector's clock behind.
TEST_F(WrapperCommands, DateAndTimeGoOutInOrderEvenWhenTheDateIsSlowOrRefused)
{
    // The date's answer is withheld until releaseAllHeld, and it is then a refusal.
    projector->on("control:set", "TMD+DATE", Reply::hold(Reply::error(-32000, "no date")));
    LogCapture capture;
    QElapsedTimer sinceCall;
    sinceCall.start();
    EXPECT_TRUE(wrapper->setTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5))));
    ASSERT_TRUE(projector->waitForHeld(1, 10000));
    // Two seconds pass before the release, so a time read at the call would be two seconds behind
    // the one that goes out.
    waitUntil([&] { return sinceCall.elapsed() >= 2000; }, 5000);
    EXPECT_EQ(commandRequests().size(), 1u); // the time waits for the date
    projector->releaseAllHeld();
    ASSERT_TRUE(waitForCommandRequests(2));
    const qint64 wholeWait = sinceCall.elapsed();
    const Request time = commandRequests()[1];
    EXPECT_EQ(time.params["code"].asString(), "TMD+TIME");
    // The call was at 03:04:05 and the release at least 2 s later, so a time taken when it is sent
    // reads at least 03:04:07.
    EXPECT_GE(secondsAfterFive(time), 2) << time.params["value"].asString();
    // One second is added to the upper bound for the rounding to whole seconds.
    EXPECT_LE(secondsAfterFive(time), wholeWait / 1000 + 1) << time.params["value"].asString();
    EXPECT_TRUE(waitUntil([&] { return !capture.containing("no date", QsLogging::ErrorLevel).empty(); }, 5000));
}

// The time goes out on the connection the date went out on: a new connection
// in between never gets a time without its date.
TEST_F(WrapperCommands, ANewConnectionWhileTheDateIsUnderWayEndsThePair)
{
    projector->on("control:set", "TMD+DATE", Reply::hold(Reply::error(-32000, "no date")));
    LogCapture capture;
    EXPECT_TRUE(wrapper->setTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5))));
    ASSERT_TRUE(projector->waitForHeld(1, 10000));
    // A reconnection while the date still waits for its answer.
    wrapper->establishConnection(5);
    ASSERT_TRUE(log->waitForCount("connectionStateChanged " + address + " Connected", 2));
    // Released only after the new connection is up, so the date's end is seen on the renewed
    // connection.
    projector->releaseAllHeld();
    const QString renewed = "Projector " + address + ": the connection was renewed after the date was sent";
    EXPECT_TRUE(waitUntil([&] { return !capture.containing(renewed, QsLogging::WarnLevel).empty(); }, 10000));
    // 300 ms more, so a time sent late would be recorded before the check.
    waitUntil([] { return false; }, 300);
    for (const Request& request : commandRequests())
        EXPECT_NE(request.params["code"].asString(), "TMD+TIME");
    // The renewal is warned of once.
    EXPECT_EQ(capture.containing(renewed, QsLogging::WarnLevel).size(), 1u);
}

// However the date's command ends, the time follows it. A date that was
// refused is a warning naming the projector; one answered without its echo
// is taken as set, with one warning naming the projector and its answer.
TEST_F(WrapperCommands, TheTimeFollowsWhateverBecameOfTheDate)
{
    struct Case {
        const char* name;
        Reply dateReply;
        const char* warning; // after "Projector <address>: "; null: none
    };
    // An answer with a value that is not the date that was sent.
    Json::Value otherDate(Json::objectValue);
    otherDate["value"] = "1999/12/31";
    const Case cases[] = {
        {"echo equal", Reply::resultOf([](const Json::Value& request) {
             Json::Value result(Json::objectValue);
             result["value"] = request["params"]["value"];
             return result;
         }),
         nullptr},
        {"echo different", Reply::result(otherDate),
         R"(the date is taken as set, though the answer does not echo it: {"value":"1999/12/31"})"},
        {"echo of another shape", Reply::result(Json::Value(42)),
         "the date is taken as set, though the answer does not echo it: 42"},
        {"error", Reply::error(-32000, "no date today"), "the date was not confirmed ("},
    };
    // The date is answered at once, so the time's send still falls within the second of the call.
    const Request time{"control:set", json(R"({"code":"TMD+TIME","value":"03:04:05"})")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector->clearRecordings();
        // Replaces the date's answer for this case only; the time keeps the general echo.
        projector->on("control:set", "TMD+DATE", c.dateReply);
        LogCapture capture;
        EXPECT_TRUE(wrapper->setTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5))));
        ASSERT_TRUE(waitForCommandRequests(2));
        EXPECT_EQ(commandRequests(),
                  (std::vector<Request>{{"control:set", json(R"({"code":"TMD+DATE","value":"2030/01/02"})")}, time}));
        waitUntil([] { return false; }, 100);
        const QString projectorText = "Projector " + address + ": ";
        // Only warnings of the date, prefixed by the projector, count.
        const auto warnings = capture.containing(projectorText + "the date ", QsLogging::WarnLevel);
        if (!c.warning) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings.front().contains(projectorText + c.warning)) << warnings.front().toStdString();
    }
}

// The date and the time that go out are of one moment: the time is that of
// its send, and when its send falls on the next day, that day's date goes
// out again before it. The wrapper's clock is one that has moved on by the
// case's milliseconds once the date has gone.
TEST_F(WrapperCommands, TheDateAndTheTimeAreOfTheSameMomentAcrossMidnight)
{
    struct Case {
        const char* name;
        QDateTime called;
        qint64 dateTakesMs;
        std::vector<const char*> dates;
        const char* time;
    };
    // Half a second before midnight, so whether midnight has passed depends on the milliseconds
    // the date takes.
    const QDateTime eve(QDate(2030, 1, 2), QTime(23, 59, 59, 500));
    const QDateTime newYearsEve(QDate(2030, 12, 31), QTime(23, 59, 59, 500));
    const Case cases[] = {
        {"the time still on the day", eve, 300, {"2030/01/02"}, "23:59:59"},
        {"midnight passes during the date", eve, 700, {"2030/01/02", "2030/01/03"}, "00:00:00"},
        {"and the year with it", newYearsEve, 2500, {"2030/12/31", "2031/01/01"}, "00:00:02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector->clearRecordings();
        // Shared so every copy of the clock lambda counts the same reads; atomic so each read
        // counts once from whatever thread makes it.
        auto reads = std::make_shared<std::atomic<int>>(0);
        const qint64 later = c.dateTakesMs;
        // The first read, at the call, gives 1000 and every later one 1000 + dateTakesMs. Trace:
        // with 700, 23:59:59.500 becomes 00:00:00.200, past midnight, so the next day's date goes
        // out again before "00:00:00"; with 300 it is 23:59:59.800 and one date suffices; with
        // 2500 the clock reaches 00:00:02 of the next year.
        wrapper->setSteadyClock([reads, later] { return reads->fetch_add(1) == 0 ? qint64(1000) : 1000 + later; });
        EXPECT_TRUE(wrapper->setTime(c.called));
        std::vector<Request> expected;
        for (const char* date : c.dates) {
            Json::Value params(Json::objectValue);
            params["code"] = "TMD+DATE";
            params["value"] = date;
            expected.push_back({"control:set", params});
        }
        Json::Value time(Json::objectValue);
        time["code"] = "TMD+TIME";
        time["value"] = c.time;
        expected.push_back({"control:set", time});
        ASSERT_TRUE(waitForCommandRequests(expected.size())) << commandRequests().size();
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(commandRequests(), expected);
    }
}

TEST_F(WrapperCommands, SoftwareVersionAndCoolDownTimeComeBackAsSignals)
{
    // A non-ASCII version text must arrive unchanged in the signal.
    projector->on("status:getItem", Reply::result(json(R"([{"idx":0,"value":"5.0 β"}])")));
    projector->on("system:getCooldownTime", Reply::result(json(R"({"sec":42})")));
    wrapper->getSoftwareVersion();
    wrapper->getCoolDownTime();
    EXPECT_TRUE(log->waitFor("softwareChanged " + address + " 5.0 β"));
    EXPECT_TRUE(log->waitFor("coolDownTimeChanged " + address + " 42"));
}

TEST_F(WrapperCommands, ClearingAStatusOfAConnectedWrapperAsksForTheVersionAgain)
{
    projector->on("status:getItem", Reply::result(json(R"([{"idx":0,"value":"5.1"}])")));
    // The one version request of the connection itself.
    ASSERT_TRUE(waitUntil([&] { return requestsOf({"status:getItem"}).size() == 1; }, 5000));
    // Each clear of a connected wrapper sends one more version request.
    wrapper->clearInterrogatorStatus();
    EXPECT_TRUE(waitUntil([&] { return requestsOf({"status:getItem"}).size() == 2; }, 5000));
    wrapper->clearUpgradeStatus();
    EXPECT_TRUE(waitUntil([&] { return requestsOf({"status:getItem"}).size() == 3; }, 5000));
}

TEST_F(WrapperCommands, BlockingQueriesReturnTheAnswerOrPromptlyTheLastProgress)
{
    projector->on("installer:getUploadPath", Reply::result("/upload/fw ü.bin"));
    projector->on("interrogator:getDownloadPath", Reply::result("/diag/pkg.tgz"));
    projector->on("installer:getStatus",
                  Reply::result(json(R"({"state":1,"overall":30,"timeRemaining":150,"task":2,"taskName":"Flash"})")));
    projector->on("interrogator:getStatus", Reply::error(-32000, "busy"));
    projector->on("interrogator:start", Reply::result(1)); // any answer but 0: not started

    // Off the test's thread, as the monitors call them from pool tasks.
    auto onPool = [](auto fn) { return std::async(std::launch::async, fn); };
    // Both paths are asked for at once from two threads, and each gets its own answer.
    auto uploadPath = onPool([&] { return wrapper->getUpgradeUploadPath(); });
    auto downloadPath = onPool([&] { return wrapper->getInterrogatorDownloadPath(); });
    EXPECT_EQ(uploadPath.get().toStdString(), "/upload/fw ü.bin");
    EXPECT_EQ(downloadPath.get().toStdString(), "/diag/pkg.tgz");

    // The fields come from the installer:getStatus answer registered above.
    const Process progress = onPool([&] { return wrapper->getUpgradeProgress(); }).get();
    EXPECT_EQ(progress.state, 1);
    EXPECT_EQ(progress.timeRemaining, 150);
    EXPECT_EQ(progress.taskName, "Flash");

    // A refusal returns with the progress read before, long before the
    // command's time-out would end the wait.
    auto refusedQuery = onPool([&] { return wrapper->getInterrogatorProgress(); });
    // Half the command's time-out is the limit, so a wait for the full time-out would fail here.
    ASSERT_EQ(refusedQuery.wait_for(std::chrono::seconds(DravoCommandWrapper::COMMAND_TIMEOUT_S / 2)),
              std::future_status::ready);
    const Process refused = refusedQuery.get();
    EXPECT_EQ(refused.overall, 30);

    // A projector that will not interrogate: false, and no monitor starts.
    EXPECT_EQ(onPool([&] { return wrapper->interrogateAndDownload(QStringLiteral("/tmp/diag")); }).get(),
              DravoCommandWrapper::InterrogationStart::NotStarted);

    // Clearing resets the progress.
    wrapper->clearUpgradeStatus();
    // A new wrapper without device or connection starts with an empty progress.
    wrapper.reset(new DravoCommandWrapper);
    EXPECT_EQ(wrapper->getUpgradeProgress().taskName, "");
}

TEST_F(WrapperCommands, AQueryStillWaitingWhenTheWrapperGoesReturnsAndItsLateAnswerTouchesNothing)
{
    // Both answers are held so both queries stay blocked on the projector.
    projector->on("installer:getUploadPath", Reply::hold(Reply::result("/late")));
    projector->on("installer:getStatus", Reply::hold(Reply::result(json(R"({"state":2,"taskName":"late"})"))));
    // The threads capture the raw pointer, so resetting the unique_ptr below does not touch what
    // the threads read.
    DravoCommandWrapper* raw = wrapper.get();
    auto path = std::async(std::launch::async, [raw] { return raw->getUpgradeUploadPath(); });
    auto progress = std::async(std::launch::async, [raw] { return raw->getUpgradeProgress(); });
    ASSERT_TRUE(projector->waitForHeld(1, 10000));
    projector->notify("control:notify", json(R"({"code":"ADR","value":1})")); // lets the second request out
    ASSERT_TRUE(projector->waitForHeld(2, 10000));

    // The log goes before the wrapper so the wrapper's teardown signals find no receiver.
    log.reset();
    wrapper.reset();
    // Both return before the connection would give up waiting for the
    // answers (SOCKET_RESPONSE_TIMEOUT_MS).
    const auto limit = std::chrono::milliseconds(DravoCommandWrapper::SOCKET_RESPONSE_TIMEOUT_MS * 8 / 10);
    ASSERT_EQ(path.wait_for(limit), std::future_status::ready);
    ASSERT_EQ(progress.wait_for(limit), std::future_status::ready);
    // An abandoned path query returns an empty text.
    EXPECT_EQ(path.get(), QString());
    // The answers come after everything has gone.
    projector->releaseAllHeld();
    // The late answers arrive and are processed before the fixture tears down, with nothing left
    // to receive them.
    waitUntil([] { return false; }, 200);
}

TEST_F(WrapperWithoutDevice, RefusesEveryCommandWithItsLog)
{
    struct Case {
        const char* text;
        std::function<bool(DravoCommandWrapper&)> run;
    };
    const Case cases[] = {
        {"Unable to set the shutter of ", [](DravoCommandWrapper& w) { return w.setShutter(true); }},
        {"Unable to set the power of ", [](DravoCommandWrapper& w) { return w.setPower(false); }},
        {"Unable to set the testpattern of ", [](DravoCommandWrapper& w) { return w.setTestPattern(1); }},
        {"Unable to set the colourEnable of ", [](DravoCommandWrapper& w) { return w.setColourEnable(1); }},
        {"Unable to set the time of ", [](DravoCommandWrapper& w) { return w.setTime(QDateTime::currentDateTime()); }},
        {"Unable to show ID of ", [](DravoCommandWrapper& w) { return w.showID(); }},
        {"Unable to start reboot of ", [](DravoCommandWrapper& w) { return w.reboot(); }},
        {"Unable to cancel upgrade of ", [](DravoCommandWrapper& w) { return w.cancelUpgradeCommand(); }},
        {"Unable to start interrogation of ",
         [](DravoCommandWrapper& w) {
             // Any result other than NotSent would mean the request went out, so it counts as a
             // failure here.
             return w.interrogateAndDownload(QStringLiteral("/tmp")) != DravoCommandWrapper::InterrogationStart::NotSent;
         }},
        {"Unable to get the software version of ", [](DravoCommandWrapper& w) { w.getSoftwareVersion(); return false; }},
        {"Unable to get the cool down time of ", [](DravoCommandWrapper& w) { w.getCoolDownTime(); return false; }},
        {"Unable to get the upgrade upload path of ",
         [](DravoCommandWrapper& w) { return !w.getUpgradeUploadPath().isEmpty(); }},
        {"Unable to get interrogator download path of ",
         [](DravoCommandWrapper& w) { return !w.getInterrogatorDownloadPath().isEmpty(); }},
        {"Unable to get upgrade progress of ",
         [](DravoCommandWrapper& w) { return w.getUpgradeProgress().state != 0; }},
        {"Unable to get interrogator progress of ",
         [](DravoCommandWrapper& w) { return w.getInterrogatorProgress().state != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture capture;
        // Each command fails or gives an empty result, and leaves one fatal log naming the address
        // set in SetUp.
        EXPECT_FALSE(c.run(wrapper));
        EXPECT_EQ(capture.containing(QString::fromLatin1(c.text) + "10.1.1.5 since the dravoDevice was null",
                                     QsLogging::FatalLevel)
                      .size(),
                  1u);
    }
}

TEST_F(WrapperWithoutDevice, KeepsItsAddressAndClearsToAnEmptyText)
{
    SignalLog log(&wrapper);
    // Setting the same address again keeps it.
    wrapper.setUrl(QStringLiteral("10.1.1.5"));
    EXPECT_EQ(wrapper.getURL(), "10.1.1.5");
    wrapper.clearInterrogatorStatus();
    wrapper.clearUpgradeStatus();
    // Each clear emits softwareChanged with an empty version, so two clears give two lines.
    ASSERT_TRUE(log.waitForCount("softwareChanged", 2, 10000));
    EXPECT_EQ(log.lines(), QStringList({"softwareChanged 10.1.1.5 ", "softwareChanged 10.1.1.5 "}));
    const Process cleared = wrapper.getUpgradeProgress();
    // The cleared progress's numeric fields add up to zero.
    EXPECT_EQ(cleared.state + cleared.overall + cleared.timeRemaining + cleared.task, 0);
    EXPECT_EQ(cleared.taskName, "");
}

TEST(WrapperHeartbeatThread, MissingLeavesOneLogAndNoTimer)
{
    LogCapture capture;
    // A wrapper made without a heartbeat thread logs this once at fatal level.
    DravoCommandWrapper wrapper(nullptr, nullptr);
    EXPECT_EQ(capture.containing("No heartbeat timer thread available for ", QsLogging::FatalLevel).size(), 1u);
}

// A date the projector never answers ends when the connection gives up
// waiting for an answer (10 s) or at the command's time-out (30 s), whichever
// comes first; the time goes out then.
TEST_F(WrapperClockTimeOut, TheTimeFollowsADateThatWasNeverAnswered)
{
    // The date's request is never answered, so only a time-out can end it.
    projector->on("control:set", "TMD+DATE", Reply::silent());
    LogCapture capture;
    QElapsedTimer sinceCall;
    sinceCall.start();
    EXPECT_TRUE(wrapper->setTime(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5))));
    ASSERT_TRUE(projector->waitForRequest("control:set", 10000));
    // The limit leaves ten seconds beyond the command's time-out.
    ASSERT_TRUE(waitUntil([&] { return commandRequests().size() == 2; },
                          (DravoCommandWrapper::COMMAND_TIMEOUT_S + 10) * 1000));
    const qint64 wholeWait = sinceCall.elapsed();
    // The time is that of the moment it goes out, not that of the call.
    const Request time = commandRequests()[1];
    EXPECT_EQ(time.params["code"].asString(), "TMD+TIME");
    // The connection gives up after 10 s, so a time read when it is sent is at least 9 s past
    // 03:04:05 once seconds are rounded.
    EXPECT_GE(secondsAfterFive(time), 9) << time.params["value"].asString();
    EXPECT_LE(secondsAfterFive(time), wholeWait / 1000 + 1) << time.params["value"].asString();
    // The unanswered date is warned of once.
    EXPECT_EQ(capture.containing("Projector " + address + ": the date was not confirmed", QsLogging::WarnLevel).size(),
              1u);
}
