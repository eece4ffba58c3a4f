// Service commands executed through the framework's execute operation on a
// device connected to the fake projector: an upgrade and an interrogation as
// the application drives them, the reads it makes, and notifications reaching
// their watches.

#include "HandlerBench.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace HandlerBench {
namespace {

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::methodIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::Received;
using CommandEndToEnd::waitUntil;

class ServiceEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    ServiceEndToEnd() : ConnectedDeviceTest(141) {}
};

TEST_F(ServiceEndToEnd, UpgradeIsFollowedCancelledAndRebooted)
{
    // Each test connects first, then scripts the fake projector's answers and executes commands.
    connect();
    projector.on("installer:getUploadPath", Reply::result("/upload/firmware"));
    // The counter is held by a shared_ptr so the reply lambda keeps it alive. It is atomic because
    // the reply may run on another thread. fetch_add returns the value before the add, so
    // successive status answers report overall 0, 50 and 100. Those give state 1, 1, 0 and
    // timeRemaining (100-0)/10 = 10, then 5, then 0.
    auto progress = std::make_shared<std::atomic<int>>(0);
    projector.on("installer:getStatus", Reply::resultOf([progress](const Json::Value&) {
                     const int overall = progress->fetch_add(50);
                     Json::Value state(Json::objectValue);
                     state["state"] = overall < 100 ? 1 : 0;
                     state["overall"] = overall;
                     state["timeRemaining"] = (100 - overall) / 10;
                     state["task"] = 2;
                     state["taskName"] = "Flashing";
                     return state;
                 }));
    auto cancels = std::make_shared<std::atomic<int>>(0);
    // Each cancel is answered with the counter's value before its increment: 0, then 1, then 2.
    projector.on("installer:cancel", Reply::resultOf([cancels](const Json::Value&) { return Json::Value(cancels->fetch_add(1)); }));
    projector.on("installer:reboot", Reply::result(0));

    auto uploadPath = std::make_shared<Dravo::GetUpgradeUploadPath>();
    EXPECT_EQ(execute(uploadPath).successes(), 1);
    EXPECT_EQ(uploadPath->getResult(), "/upload/firmware");
    // paramsOf reads the params of the request sent under that method. The upload path goes out as
    // an empty object, while reboot sends an empty array.
    EXPECT_EQ(paramsOf("installer:getUploadPath"), Json::Value(Json::objectValue));

    std::vector<int> seen;
    for (int pass = 0; pass < 3; ++pass) {
        auto status = std::make_shared<Dravo::GetUpgradeStatus>();
        EXPECT_EQ(execute(status).successes(), 1);
        ASSERT_TRUE(status->isResultSet());
        // Each pass executes a fresh command, so each one makes a new getStatus request and
        // advances the counter.
        seen.push_back(status->getResult().overall);
        EXPECT_EQ(status->getResult().taskName, "Flashing");
        EXPECT_EQ(status->getResult().state, pass < 2 ? 1 : 0);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 50, 100}));

    // Cancel answered 0, 1, then 2: two successes, then no callback at all;
    // the execution still completes.
    std::vector<int> outcomes;
    for (int pass = 0; pass < 3; ++pass) {
        const Callbacks cancelled = execute(std::make_shared<Dravo::DoUpgradeCancel>());
        // Encodes each outcome as successes*10 + failures, so that one vector compares both
        // counts: 10 is one success and no failure, 0 is neither callback.
        outcomes.push_back(cancelled.successes() * 10 + cancelled.failures());
    }
    EXPECT_EQ(outcomes, (std::vector<int>{10, 10, 0}));

    EXPECT_EQ(execute(std::make_shared<Dravo::DoUpgradeReboot>()).successes(), 1);
    EXPECT_EQ(paramsOf("installer:reboot"), Json::Value(Json::arrayValue));
}

TEST_F(ServiceEndToEnd, InterrogationIsStartedFollowedAndItsPathRead)
{
    connect();
    projector.on("interrogator:start", Reply::result(0));
    projector.on("interrogator:getStatus", Reply::result(parse(R"({"state":1,"overall":60,"taskName":"Logs"})")));
    projector.on("interrogator:getDownloadPath", Reply::result("/download/interrogation.tgz"));

    auto start = std::make_shared<Dravo::GetInterrogatorStart>();
    EXPECT_EQ(execute(start).successes(), 1);
    // A start answered with 0 reads as true.
    EXPECT_TRUE(start->getResult());
    auto status = std::make_shared<Dravo::GetInterrogatorStatus>();
    EXPECT_EQ(execute(status).successes(), 1);
    // timeRemaining and task are absent from the answer and render as left0 and task0.
    EXPECT_EQ(render(status->getResult()), "(state1 overall60 left0 task0 Logs)");
    auto path = std::make_shared<Dravo::GetInterrogatorPath>();
    EXPECT_EQ(execute(path).successes(), 1);
    EXPECT_EQ(path->getResult(), "/download/interrogation.tgz");
    EXPECT_EQ(paramsOf("interrogator:start"), Json::Value(Json::arrayValue));
}

TEST_F(ServiceEndToEnd, VersionCoolDownAndKeyCommands)
{
    connect();
    projector.on("status:getItem", Reply::result(parse(
                                       R"([{"idx":0,"desc":"Software","value":"4.2.1","status":0,"group":"SYS"}])")));
    projector.on("system:getCooldownTime", Reply::result(parse(R"({"sec":95})")));
    projector.on("key:injectVirtualKey", Reply::result(0));

    // The two constructor arguments go out as a positional array, ["VERS",0]. The answer is an
    // array holding one item, whose value field is read.
    auto version = std::make_shared<Dravo::StatusItemCmd>("VERS", 0);
    EXPECT_EQ(execute(version).successes(), 1);
    EXPECT_EQ(version->getResult().value, "4.2.1");
    EXPECT_EQ(paramsOf("status:getItem"), parse(R"(["VERS",0])"));

    auto coolDown = std::make_shared<Dravo::GetSystemCooldownTime>();
    EXPECT_EQ(execute(coolDown).successes(), 1);
    // The {"sec":95} object is reduced to the plain number 95.
    EXPECT_EQ(coolDown->getResult(), 95);

    EXPECT_EQ(execute(std::make_shared<Dravo::SetKey>(90)).successes(), 1);
    EXPECT_EQ(paramsOf("key:injectVirtualKey"), parse(R"({"keyCode":90})"));
}

TEST_F(ServiceEndToEnd, AlarmAndKeyNotificationsReachTheirListeners)
{
    connect();
    projector.on("status:addListener", Reply::result(true));
    projector.on("key:addListener", Reply::result(true));

    // Received collects what its listener is handed. Notifications arrive asynchronously, so the
    // checks below poll with waitUntil before reading values().
    Received<std::vector<Dravo::StatusItem>> alarms;
    // Name, enable flag, listener and a filter on the notification method. Adding the listener
    // sends that method as notifyMethod, with sendNow true.
    auto alarmWatch = std::make_shared<Dravo::WatchStatusAlarms>("DravoDevice_WatchStatusAlarms", true,
                                                                 alarms.listener(), methodIs("status:notifyAlarms"));
    EXPECT_EQ(execute(alarmWatch).successes(), 1);
    EXPECT_EQ(paramsOf("status:addListener"), parse(R"({"notifyMethod":"status:notifyAlarms","sendNow":true})"));

    Received<Dravo::KeyInfo> keys;
    auto keyWatch = std::make_shared<Dravo::WatchKeys>("DravoDevice_WatchKeys", true, keys.listener(),
                                                       methodIs("key:notifyKeyPress"));
    EXPECT_EQ(execute(keyWatch).successes(), 1);
    EXPECT_EQ(paramsOf("key:addListener"), Json::Value(Json::arrayValue));

    projector.notify("status:notifyAlarms",
                     parse(R"([{"idx":58,"desc":"Shutter","value":"Fault","status":2,"group":"SYST"},{"idx":3}])"));
    // Polls with a limit of 5000, so a notification that never arrives fails the test instead of
    // hanging it.
    ASSERT_TRUE(waitUntil([&] { return alarms.values().size() == 1; }, 5000));
    EXPECT_EQ(render(alarms.values().back()), "[(58 Shutter=Fault s2 SYST),(3 = s0 )]");

    projector.notify("key:notifyKeyPress", parse(R"({"keyCode":90,"keyCodeExt":5,"keypad":1})"));
    projector.notify("key:notifyKeyPress", parse(R"({"keyCode":80,"keyCodeExt":5,"keypad":2})"));
    ASSERT_TRUE(waitUntil([&] { return keys.values().size() == 2; }, 5000));
    const std::vector<Dravo::KeyInfo> pressed = keys.values();
    EXPECT_EQ(pressed[0].keyCode, 90);
    EXPECT_EQ(pressed[0].extendedKeyCode, 5);
    // Both presses send keyCodeExt 5. Only the first, with keypad 1, keeps extendedKeyCode 5 and
    // isExtended. The second, with keypad 2, reads as 0 and not extended.
    EXPECT_TRUE(pressed[0].isExtended);
    EXPECT_EQ(pressed[1].keyCode, 80);
    EXPECT_EQ(pressed[1].extendedKeyCode, 0);
    EXPECT_FALSE(pressed[1].isExtended);
    EXPECT_EQ(pressed[1].keypad, 2);
    // The two key notifications did not reach the alarm watch.
    EXPECT_EQ(alarms.values().size(), 1u) << "a key press is not an alarm";
}

TEST_F(ServiceEndToEnd, TestPatternIsSetAndBothWatchesFollowIt)
{
    connect();
    // These replies match on both the method and the ITP code.
    projector.on("control:addListener", "ITP", Reply::result(true));
    // control:set answers with the value it was asked to set.
    projector.on("control:set", "ITP", Reply::resultOf([](const Json::Value& request) {
                     Json::Value result(Json::objectValue);
                     result["value"] = request["params"]["value"];
                     return result;
                 }));

    Received<int> patterns;
    Received<std::vector<Dravo::PropertiesItem>> lists;
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchTestPatternList>("ITPList", true, lists.listener(), codeIs("ITP")))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchTestPattern>("ITP", true, patterns.listener(), codeIs("ITP")))
                  .successes(),
              1);
    // Both watches send control:addListener. The index picks one of those two requests; each
    // carries code ITP and sendNow true.
    EXPECT_EQ(paramsOf("control:addListener", 1), parse(R"({"code":"ITP","sendNow":true})"));

    // As the application sends it: a failure callback only.
    Callbacks set;
    // A copy of both callbacks with the success one cleared, so only failures can be counted. 30
    // is the execution's time-out, and ready waits up to 10000 on the returned future.
    Fw::CmdResultCallbacks failureOnly = set.both();
    failureOnly.success = nullptr;
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Dravo::SetTestPattern>(7), failureOnly, 30), 10000));
    EXPECT_EQ(set.failures(), 0);
    EXPECT_EQ(paramsOf("control:set"), parse(R"({"code":"ITP","value":7})"));

    // A notification carrying value goes to the pattern watch, and one carrying list goes to the
    // list watch.
    projector.notify("control:notify", parse(R"({"code":"ITP","value":7})"));
    ASSERT_TRUE(waitUntil([&] { return patterns.values().size() == 1; }, 5000));
    EXPECT_EQ(patterns.values().back(), 7);
    projector.notify("control:notify",
                     parse(R"({"code":"ITP","list":[{"idx":7,"text":"Grid"},{"idx":8,"text":"Ramp"}]})"));
    ASSERT_TRUE(waitUntil([&] { return lists.values().size() == 1; }, 5000));
    EXPECT_EQ(render(lists.values().back()), "[(7 Grid  ),(8 Ramp  )]");
    // Each notification reached only the watch whose member it carries.
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(patterns.values().size(), 1u);
    EXPECT_EQ(lists.values().size(), 1u);
}

// An answer for which the handler calls neither callback still ends the
// execution: the caller's future is ready and no callback comes. A projector
// that never answers is ended by the execution's time-out.
TEST_F(ServiceEndToEnd, NoCallerIsLeftWaiting)
{
    connect();
    // The handler calls neither callback for this empty-object answer.
    projector.on("status:getGroups", Reply::result(Json::Value(Json::objectValue)));
    // silent never answers, so only the time-out can end this execution.
    projector.on("status:getAlarms", Reply::silent());

    auto groups = std::make_shared<Dravo::GetStatusGroups>();
    const Callbacks quiet = execute(groups);
    EXPECT_EQ(quiet.successes() + quiet.failures(), 0);
    EXPECT_FALSE(groups->isResultSet());

    auto alarms = std::make_shared<Dravo::GetAlarms>();
    Callbacks timedOut;
    // A time-out of 1 makes the time-out fire quickly. The failure callback receives a
    // CmdTimeOutException whose text names the command class.
    const auto future = device->execAsync(alarms, timedOut.both(), 1);
    ASSERT_TRUE(ready(future, 10000));
    EXPECT_EQ(timedOut.failures(), 1);
    EXPECT_EQ(timedOut.failureType(), Fw::typeName<Fw::Exceptions::CmdTimeOutException>());
    EXPECT_NE(timedOut.failureWhat().find("GetAlarms"), std::string::npos) << timedOut.failureWhat();
    EXPECT_EQ(timedOut.successes(), 0);
    EXPECT_FALSE(alarms->isResultSet());
}

} // namespace
} // namespace HandlerBench
