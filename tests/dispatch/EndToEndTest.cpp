// Commands executed on a device connected to the fake projector, through the
// framework's asynchronous execute operation.

#include "RowRunner.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <QCoreApplication>
#include <QDate>
#include <QThread>
#include <QTime>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::Received;
using CommandEndToEnd::ready;
using CommandEndToEnd::waitUntil;
using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

// Runs commands on a device connected to the scripted projector of ConnectedDeviceTest, which
// supplies projector, device and communicator. Its connect() scripts every addListener to succeed,
// so watches register without each test doing so; a test that needs another reply scripts one for
// its code after connect().
class DispatchEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    // Each fixture passes the octet to ConnectedDeviceTest; 121 unless given.
    explicit DispatchEndToEnd(int octet = 121) : ConnectedDeviceTest(octet) {}

    void connect(unsigned int socketResponseTimeoutMs = 10000)
    {
        projector.on("control:addListener", Reply::result(true));
        // The response time-out is passed through: 10 s unless a test shortens it, as the
        // silent-projector test does with 1500 ms.
        ConnectedDeviceTest::connect(socketResponseTimeoutMs);
    }

    // Answers "control:set" of the code with the value it was sent.
    void echo(const std::string& code)
    {
        // The reply is computed per request: params.value comes back as {"value": ...}, the echo a
        // set command compares against.
        projector.on("control:set", code, Reply::resultOf([](const Json::Value& request) {
                         return object({{"value", request["params"]["value"]}});
                     }));
    }
};

} // namespace

TEST_F(DispatchEndToEnd, SetShutterThenItsNotificationReachesTheWatch)
{
    connect();
    Received<bool> closed;
    auto watch = std::make_shared<Fw::WatchShutter>(std::string("SHU"), true, closed.listener(), codeIs("SHU"));
    Callbacks watchCallbacks;
    // The last execAsync argument is the framework time-out in seconds; ready() waits up to 10000
    // ms for the returned future.
    ASSERT_TRUE(ready(device->execAsync(watch, watchCallbacks.both(), 30), 10000));
    EXPECT_EQ(watchCallbacks.successes(), 1);
    auto listen = projector.waitForRequest("control:addListener", 5000);
    ASSERT_TRUE(listen);
    // The watch's second constructor argument reaches the request as sendNow.
    EXPECT_EQ(compact(listen->message["params"]), R"({"code":"SHU","sendNow":true})");

    // SetShutter(true) counts as a success only when the reported value is 0.
    projector.on("control:set", "SHU", Reply::result(object({{"value", 0}})));
    Callbacks set;
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Fw::SetShutter>(true), set.both(), 30), 10000));
    EXPECT_EQ(set.successes(), 1);
    EXPECT_EQ(set.failures(), 0);

    // The notification's "value" becomes the watched flag by the connection's
    // boolean conversion.
    projector.notify("control:notify", object({{"code", "SHU"}, {"value", true}}));
    // Notifications arrive on another thread, so the listener's values are polled.
    ASSERT_TRUE(waitUntil([&] { return !closed.values().empty(); }, 5000));
    EXPECT_EQ(closed.values().back(), true);
    projector.notify("control:notify", object({{"code", "SHU"}, {"value", false}}));
    // Exactly two values show that each notification reached the listener once.
    ASSERT_TRUE(waitUntil([&] { return closed.values().size() == 2; }, 5000));
    EXPECT_EQ(closed.values().back(), false);
}

TEST_F(DispatchEndToEnd, SetDateThenSetTimeAsTheApplicationSendsThem)
{
    connect();
    echo("TMD+DATE");
    echo("TMD+TIME");
    Callbacks date, time;
    Fw::CmdResultCallbacks dateFailureOnly = date.both();
    // Without a success function the date command can only report a failure, and none is expected.
    dateFailureOnly.success = nullptr;
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Fw::SetDate>(QDate(2024, 3, 7)), dateFailureOnly, 30),
                      10000));
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Fw::SetTime>(QTime(9, 5, 0)), time.both(), 30), 10000));
    EXPECT_EQ(date.failures(), 0);
    EXPECT_EQ(time.successes(), 1);
    const auto sets = projector.requests("control:set");
    // Both sets went out, date first, in the order they were executed.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(compact(sets[0].message["params"]), R"({"code":"TMD+DATE","value":"2024/03/07"})");
    EXPECT_EQ(compact(sets[1].message["params"]), R"({"code":"TMD+TIME","value":"09:05:00"})");
}

TEST_F(DispatchEndToEnd, SetColorEnableWithItsWatch)
{
    connect();
    Received<int> values;
    auto watch = std::make_shared<Dv::WatchColorEnable>(std::string("CLE"), true, values.listener(), codeIs("CLE"));
    Callbacks watchCallbacks;
    ASSERT_TRUE(ready(device->execAsync(watch, watchCallbacks.both(), 30), 10000));
    EXPECT_EQ(watchCallbacks.successes(), 1);

    projector.on("control:set", "CLE", Reply::resultOf([this](const Json::Value& request) {
                     // The projector reports the new value as it applies it.
                     projector.notify("control:notify", object({{"code", "CLE"}, {"value", request["params"]["value"]}}));
                     return Json::Value(Json::objectValue);
                 }));
    Callbacks set;
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Dv::SetColorEnable>(2), set.both(), 30), 10000));
    EXPECT_EQ(set.successes(), 1);
    ASSERT_TRUE(waitUntil([&] { return !values.values().empty(); }, 5000));
    EXPECT_EQ(values.values().back(), 2);
}

TEST_F(DispatchEndToEnd, CommandsWaitingAtOnceGetTheirOwnAnswers)
{
    connect();
    // Both replies are held, so neither command completes until releaseHeld.
    projector.on("control:get", "PWR", Reply::hold(Reply::result(object({{"value", 11}}))));
    projector.on("control:get", "SHU", Reply::hold(Reply::result(object({{"value", 1}}))));
    auto power = std::make_shared<Dv::GetPower>();
    auto shutter = std::make_shared<Fw::GetShutter>();
    Callbacks powerCallbacks, shutterCallbacks;
    // Neither future is waited on yet, so both executions run at the same time.
    auto powerDone = device->execAsync(power, powerCallbacks.both(), 30);
    auto shutterDone = device->execAsync(shutter, shutterCallbacks.both(), 30);
    // Both wait for their answers at the same time.
    ASSERT_TRUE(waitUntil([&] { return communicator->pendingRequests()->size() == 2; }, 5000));
    // The connection writes one request after the other: the second goes out
    // once bytes have come back for the first, here a notification.
    ASSERT_TRUE(projector.waitForHeld(1, 5000));
    // No watch in this test listens for this code; it only puts bytes on the line.
    projector.notify("control:notify", object({{"code", "LOC+TEMP"}, {"value", 1}}));
    ASSERT_TRUE(projector.waitForHeld(2, 5000));
    auto held = projector.heldIds();
    ASSERT_EQ(held.size(), 2u);
    // Answered in the other order, in one write.
    projector.releaseHeld({held[1], held[0]}, true);
    ASSERT_TRUE(ready(powerDone, 10000));
    ASSERT_TRUE(ready(shutterDone, 10000));
    EXPECT_EQ(power->getResult(), 11);
    // A reported 1 means the shutter is open.
    EXPECT_EQ(shutter->getResult(), false);
    EXPECT_EQ(powerCallbacks.successes() + shutterCallbacks.successes(), 2);
}

TEST_F(DispatchEndToEnd, ASilentProjectorEndsInTheFailureCallbackWithinTheTimeOut)
{
    // The framework's time-out (1 s) ends the execution; the connection's
    // response time-out (1.5 s) then completes the request that never got its
    // answer, so the waiting handler returns and nothing stays pending.
    connect(1500);
    // The projector never answers this set.
    projector.on("control:set", "SHU", Reply::silent());
    Callbacks callbacks;
    // A framework time-out of 1 s.
    auto done = device->execAsync(std::make_shared<Fw::SetShutter>(true), callbacks.both(), 1);
    ASSERT_TRUE(waitUntil([&] { return callbacks.failures() == 1; }, 20000));
    // The framework's time-out came first: the connection's would have ended
    // the request with an error response instead.
    EXPECT_EQ(callbacks.failureType(), Fw::typeName<Ex::CmdTimeOutException>());
    EXPECT_TRUE(ready(done, 10000));
    EXPECT_TRUE(waitUntil([&] { return communicator->pendingRequests()->size() == 0; }, 10000));
    EXPECT_EQ(callbacks.successes(), 0);
    EXPECT_EQ(callbacks.failures(), 1);
}

TEST_F(DispatchEndToEnd, ALostConnectionReleasesAWaitingHandler)
{
    connect();
    projector.on("control:get", "PWR", Reply::silent());
    Callbacks callbacks;
    auto done = device->execAsync(std::make_shared<Dv::GetPower>(), callbacks.both(), 30);
    ASSERT_TRUE(projector.waitForRequest("control:get", 5000));
    // Closing the projector's side completes the waiting request as a failed response, which the
    // handler reports as CmdResponseIndicatesFailureException.
    projector.closeConnections();
    ASSERT_TRUE(ready(done, 10000));
    EXPECT_EQ(callbacks.failures(), 1);
    EXPECT_EQ(callbacks.failureType(), Fw::typeName<Ex::CmdResponseIndicatesFailureException>());
    // No request stays pending once the connection is gone.
    EXPECT_EQ(communicator->pendingRequests()->size(), 0);
}

TEST_F(DispatchEndToEnd, TwoWatchesOfOneCodeRegisterApartAndEachGetsItsValue)
{
    connect();
    Received<int> states;
    Received<bool> enabled;
    auto power = std::make_shared<Fw::WatchPower>(std::string("PWR"), true, states.listener(), codeIs("PWR"));
    // A second watch on the same code under its own key, registered with sendNow false.
    auto powerEnabled =
        std::make_shared<Fw::WatchPowerEnabled>(std::string("PWREnabled"), false, enabled.listener(), codeIs("PWR"));
    Callbacks first, second;
    ASSERT_TRUE(ready(device->execAsync(power, first.both(), 30), 10000));
    ASSERT_TRUE(ready(device->execAsync(powerEnabled, second.both(), 30), 10000));
    EXPECT_EQ(first.successes() + second.successes(), 2);

    const auto listens = projector.requests("control:addListener");
    ASSERT_EQ(listens.size(), 2u);
    // Distinct ids show two registrations, not one shared by both watches.
    EXPECT_NE(listens[0].id, listens[1].id);
    EXPECT_EQ(compact(listens[0].message["params"]), R"({"code":"PWR","sendNow":true})");
    EXPECT_EQ(compact(listens[1].message["params"]), R"({"code":"PWR","sendNow":false})");

    // One notification carries both fields; each watch takes its own, the state from "value" and
    // the flag from "enabled".
    projector.notify("control:notify", object({{"code", "PWR"}, {"value", 11}, {"enabled", true}}));
    ASSERT_TRUE(waitUntil([&] { return !states.values().empty() && !enabled.values().empty(); }, 5000));
    EXPECT_EQ(states.values().back(), 11);
    EXPECT_EQ(enabled.values().back(), true);
}

TEST_F(DispatchEndToEnd, ANotificationBeforeTheRegistrationAnswerReachesTheWatch)
{
    connect();
    // The projector sends this notification ahead of the registration reply, so the watch must
    // already be listening while its registration is pending.
    projector.on("control:addListener", "CLE",
                 Reply::result(true).withNotificationsBefore(
                     {object({{"jsonrpc", "2.0"}, {"method", "control:notify"},
                              {"params", object({{"code", "CLE"}, {"value", 3}})}})}));
    Received<int> values;
    auto watch = std::make_shared<Dv::WatchColorEnable>(std::string("CLE"), true, values.listener(), codeIs("CLE"));
    Callbacks callbacks;
    ASSERT_TRUE(ready(device->execAsync(watch, callbacks.both(), 30), 10000));
    EXPECT_EQ(callbacks.successes(), 1);
    ASSERT_TRUE(waitUntil([&] { return !values.values().empty(); }, 5000));
    // The early notification is the first value delivered.
    EXPECT_EQ(values.values().front(), 3);
}

TEST_F(DispatchEndToEnd, ARefusedRegistrationIsReportedAndTheWatchStillListens)
{
    connect();
    // Only the SHU registration is refused, with an error reply.
    projector.on("control:addListener", "SHU", Reply::error(-32000, "not now"));
    Received<bool> values;
    auto watch = std::make_shared<Fw::WatchShutter>(std::string("SHU"), false, values.listener(), codeIs("SHU"));
    Callbacks callbacks;
    ASSERT_TRUE(ready(device->execAsync(watch, callbacks.both(), 30), 10000));
    EXPECT_EQ(callbacks.failures(), 1);
    // The refusal reaches the failure callback, yet the watch still receives later notifications.
    EXPECT_EQ(callbacks.failureType(), Fw::typeName<Ex::CmdWatchRegistrationException>());
    projector.notify("control:notify", object({{"code", "SHU"}, {"value", true}}));
    ASSERT_TRUE(waitUntil([&] { return !values.values().empty(); }, 5000));
    EXPECT_TRUE(values.values().front());
}
