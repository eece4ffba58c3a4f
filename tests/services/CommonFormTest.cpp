// What every service handler shares, shown over the fake projector: the three
// wait forms while the projector holds its answer, the result test when only
// one callback is given, and the returned command.

#include "ServiceRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace HandlerBench {
namespace {

using Belvane::Testing::Reply;
using namespace std::chrono_literals;

struct WaitCase {
    std::string label;
    std::function<std::shared_ptr<Fw::Cmd>()> make;
    std::string method;
    Calls calls;
    bool waits; // for the held answer
};

// The handler runs on a thread of its own; the projector holds its answer
// until the check is done.
TEST(ServiceCommonForm, GuardedFormReturnsWhileTheAnswerIsHeldOthersWait)
{
    const std::vector<WaitCase> cases = {
        {"immediate, no callbacks", maker<Dravo::GetAlarms>(), "status:getAlarms", Calls::None, true},
        {"immediate set, no callbacks", maker<Dravo::SetTestPattern>(4), "control:set", Calls::None, true},
        {"valid-only, no callbacks", maker<Dravo::GetTestPattern>(), "control:get", Calls::None, true},
        {"guarded, no callbacks", maker<Dravo::RunFuncMacro>(std::vector<int>{1}), "key:runFuncMacro", Calls::None,
         false},
        {"guarded watch, no callbacks", watchMaker<Dravo::WatchStatusAlarms>("DravoDevice_WatchStatusAlarms"),
         "status:addListener", Calls::None, false},
        {"guarded, failure callback", maker<Dravo::RunFuncMacro>(std::vector<int>{1}), "key:runFuncMacro",
         Calls::FailureOnly, true},
        {"guarded watch, success callback", watchMaker<Dravo::WatchKeys>("DravoDevice_WatchKeys"), "key:addListener",
         Calls::SuccessOnly, true},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.label);
        Bench bench(Over::Projector);
        bench.projector->setDefaultReply(Reply::hold(Reply::result(parse(R"({"value":1})"))));
        auto cmd = c.make();
        std::future<Outcome> call = std::async(std::launch::async, [&bench, cmd, &c] { return bench.run(cmd, c.calls); });
        ASSERT_TRUE(bench.projector->waitForHeld(1, 5000)) << "the request reached the projector";
        EXPECT_EQ(bench.projector->requests().back().method, c.method);
        if (c.waits) {
            EXPECT_EQ(call.wait_for(300ms), std::future_status::timeout) << "the handler waits for the answer";
            bench.projector->releaseAllHeld();
            ASSERT_EQ(call.wait_for(5s), std::future_status::ready);
            const Outcome outcome = call.get();
            EXPECT_TRUE(outcome.waited);
            EXPECT_EQ(outcome.returned, cmd);
        } else {
            ASSERT_EQ(call.wait_for(5s), std::future_status::ready) << "the handler returns without the answer";
            const Outcome outcome = call.get();
            EXPECT_FALSE(outcome.waited);
            EXPECT_EQ(outcome.returned, cmd);
            EXPECT_EQ(bench.projector->heldIds().size(), 1u) << "the answer was still held";
            bench.projector->releaseAllHeld();
        }
    }
}

// With only a success callback, an answer without "result" is reported to
// nobody: never as success, also for the test-pattern setters.
TEST(ServiceCommonForm, FailedAnswerWithOnlyASuccessCallbackCallsNothing)
{
    const std::vector<std::function<std::shared_ptr<Fw::Cmd>()>> makers = {
        maker<Dravo::SetTestPattern>(3),
        maker<Dravo::SetDsIlluminatorEnableIR>(true),
        maker<Dravo::SetKey>(90),
        maker<Dravo::GetAlarms>(),
        maker<Dravo::DoUpgradeReboot>(),
        watchMaker<Dravo::WatchTestPatternList>("ITPList"),
    };
    Bench bench(Over::Projector);
    bench.comm->replyError();
    for (const auto& make : makers) {
        auto cmd = make();
        SCOPED_TRACE(Fw::dynamicTypeName(*cmd));
        const Outcome quiet = bench.run(cmd, Calls::SuccessOnly);
        EXPECT_TRUE(quiet.waited);
        EXPECT_EQ(quiet.successes + quiet.failures, 0);
        const Outcome reported = bench.run(make(), Calls::Both);
        EXPECT_EQ(reported.successes, 0);
        EXPECT_EQ(reported.failures, 1);
        EXPECT_EQ(reported.failureKind, "response");
    }
}

// The failure's third text is the whole answer as the styled writer writes
// it, "error" included.
TEST(ServiceCommonForm, FailureTextsHoldTheClassTheRequestAndTheWholeAnswer)
{
    Bench bench(Over::Projector);
    bench.comm->reply(parse(R"({"error":{"code":-32601,"message":"Method not found","data":[1,2]}})"));
    const Outcome outcome = bench.run(std::make_shared<Dravo::GetUpgradeVersion>());
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::DravoDevice::GetUpgradeVersion");
    EXPECT_EQ(outcome.failureRequest, outcome.request().text);
    EXPECT_NE(outcome.failureRequest.find(R"("params":{"name":"TPC"})"), std::string::npos);
    EXPECT_EQ(outcome.failureResponse, styled(outcome.answer));
    EXPECT_NE(outcome.failureResponse.find("\"message\" : \"Method not found\""), std::string::npos)
        << outcome.failureResponse;
    EXPECT_NE(outcome.failureResponse.find("\n   \"error\" : {"), std::string::npos) << outcome.failureResponse;

    // A framework class is named in the framework's namespace.
    const Outcome test = bench.run(std::make_shared<Fw::GetTestList>());
    EXPECT_EQ(test.failureTypeName, "class Tavrenna::Ostrabel::Device::GetTestList");
}

} // namespace
} // namespace HandlerBench
