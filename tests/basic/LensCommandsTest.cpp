// Lens motion (runs, steps and their direction commands), lens positions with
// their limits, lens type, calibration and the home position.

#include "HandlerBench.h"

#include "platform/qslog/QsLog.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <mutex>

namespace HandlerBench {
namespace {

using Position = std::vector<std::pair<std::string, int>>;

// Builds the row for a Do command that takes no argument: the handler must send control:set with
// the given code, and the value is spliced into the JSON text as it stands, so it must already be
// JSON such as 1, -1, 0 or null. For example, code LMV+HRUN with value -1 gives
// {"code":"LMV+HRUN","value":-1}. The row uses Wait::Callback and Failure::Response, with an empty
// object as the good answer.
Row doRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
          const std::string& value)
{
    // The code goes inside quotes but the value does not, so null stays a JSON null and -1 stays a
    // number rather than becoming the text "-1".
    return Row{fwName(name), std::move(make), "control:set",
               R"({"code":")" + code + R"(","value":)" + value + "}", Wait::Callback, Failure::Response, "{}"};
}

// Builds the row for a Set command. The expected request and answer both hard-code 7, so the make
// passed in must build the command with 7, as every caller in motionRows does with maker<...>(7);
// any other number would send params that no longer match this text.
Row setRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code)
{
    return Row{fwName(name), std::move(make), "control:set", R"({"code":")" + code + R"(","value":7})",
               Wait::Unconditional, Failure::Response, R"({"value":7})"};
}

// Each axis code gets three Do rows with directions 1, -1 and 0. The Run Set for the same axis
// shares that code, so DoLensMoveHorizontalStop and SetLensMoveHorizontalRun both send LMV+HRUN
// and differ only in the value. The Step Sets use the separate ...STP codes.
std::vector<Row> motionRows()
{
    return {
        doRow("DoLensMoveHorizontalStartRight", maker<Fw::DoLensMoveHorizontalStartRight>(), "LMV+HRUN", "1"),
        doRow("DoLensMoveHorizontalStartLeft", maker<Fw::DoLensMoveHorizontalStartLeft>(), "LMV+HRUN", "-1"),
        doRow("DoLensMoveHorizontalStop", maker<Fw::DoLensMoveHorizontalStop>(), "LMV+HRUN", "0"),
        doRow("DoLensMoveVerticalStartUp", maker<Fw::DoLensMoveVerticalStartUp>(), "LMV+VRUN", "1"),
        doRow("DoLensMoveVerticalStartDown", maker<Fw::DoLensMoveVerticalStartDown>(), "LMV+VRUN", "-1"),
        doRow("DoLensMoveVerticalStop", maker<Fw::DoLensMoveVerticalStop>(), "LMV+VRUN", "0"),
        doRow("DoLensFocusStartPositive", maker<Fw::DoLensFocusStartPositive>(), "LMV+FRUN", "1"),
        doRow("DoLensFocusStartNegative", maker<Fw::DoLensFocusStartNegative>(), "LMV+FRUN", "-1"),
        doRow("DoLensFocusStop", maker<Fw::DoLensFocusStop>(), "LMV+FRUN", "0"),
        doRow("DoLensZoomStartPositive", maker<Fw::DoLensZoomStartPositive>(), "LMV+ZRUN", "1"),
        doRow("DoLensZoomStartNegative", maker<Fw::DoLensZoomStartNegative>(), "LMV+ZRUN", "-1"),
        doRow("DoLensZoomStop", maker<Fw::DoLensZoomStop>(), "LMV+ZRUN", "0"),
        setRow("SetLensMoveHorizontalRun", maker<Fw::SetLensMoveHorizontalRun>(7), "LMV+HRUN"),
        setRow("SetLensMoveVerticalRun", maker<Fw::SetLensMoveVerticalRun>(7), "LMV+VRUN"),
        setRow("SetLensMoveFocusRun", maker<Fw::SetLensMoveFocusRun>(7), "LMV+FRUN"),
        setRow("SetLensMoveZoomRun", maker<Fw::SetLensMoveZoomRun>(7), "LMV+ZRUN"),
        setRow("SetLensMoveHorizontalStep", maker<Fw::SetLensMoveHorizontalStep>(7), "LMV+HSTP"),
        setRow("SetLensMoveVerticalStep", maker<Fw::SetLensMoveVerticalStep>(7), "LMV+VSTP"),
        setRow("SetLensMoveFocusStep", maker<Fw::SetLensMoveFocusStep>(7), "LMV+FSTP"),
        setRow("SetLensMoveZoomStep", maker<Fw::SetLensMoveZoomStep>(7), "LMV+ZSTP"),
    };
}

// Hands the motion rows to the shared table-test macro under the suite name LensMotionTable.
HANDLER_TABLE_TESTS(LensMotionTable, motionRows)

template <typename C>
Row getPosition(const std::string& name, const std::string& code)
{
    // Position reads send control:getProperties rather than control:get, and the answer carries
    // value, min and max. With Store::Always the row also checks the stored text, and okStored is
    // built from the same three numbers: 10, -100 and 100 become [value=10,min=-100,max=100].
    Row row{fwName(name), maker<C>(), "control:getProperties", R"({"code":")" + code + R"("})",
            Wait::Unconditional, Failure::Response, R"({"value":10,"min":-100,"max":100})"};
    row.store = Store::Always;
    row.stored = resultOf<C>();
    row.okStored = "[value=10,min=-100,max=100]";
    return row;
}

// Same shape as setRow but with 500. Callers must build the command with 500, for example
// maker<Fw::SetLensFocus>(500), or the expected params would not match.
Row setPosition(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code)
{
    return Row{fwName(name), std::move(make), "control:set", R"({"code":")" + code + R"(","value":500})",
               Wait::Unconditional, Failure::Response, R"({"value":500})"};
}

// Listener rows send control:addListener with sendNow true and use Failure::Watch. The code given
// here is what the request must carry, which need not be the text passed to watchMaker: the
// Enabled watches get "LHOEnabled" and similar, yet their request still carries the plain "LHO".
Row watchRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
             bool testedCast = true)
{
    Row row{fwName(name), std::move(make), "control:addListener", R"({"code":")" + code + R"(","sendNow":true})",
            Wait::Callback, Failure::Watch, "{}"};
    // In positionRows only WatchResetToHomePosition passes false here.
    row.testedCast = testedCast;
    return row;
}

std::vector<Row> positionRows()
{
    // The lens type is read with control:get on UHC+ENAB and uses Failure::Never. Both stored
    // texts are checked: 'UHC' after the good answer {"value":true}, and 'HC' on the failure path.
    Row lensType{fwName("GetLensType"), maker<Fw::GetLensType>(), "control:get", R"({"code":"UHC+ENAB"})",
                 Wait::Unconditional, Failure::Never, R"({"value":true})"};
    lensType.store = Store::Always;
    lensType.stored = resultOf<Fw::GetLensType>();
    lensType.okStored = "'UHC'";
    lensType.failStored = "'HC'";
    // Each of the four axes (horizontal, vertical, focus, zoom) adds a read, a write, a watch and
    // an Enabled watch. The calibration and home rows follow, and the home Do and its watch share
    // the code LCB+HOME.
    return {
        lensType,
        getPosition<Fw::GetLensHorizontalPosition>("GetLensHorizontalPosition", "LHO"),
        setPosition("SetLensHorizontalPosition", maker<Fw::SetLensHorizontalPosition>(500), "LHO"),
        watchRow("WatchLensHorizontalPosition", watchMaker<Fw::WatchLensHorizontalPosition>("LHO"), "LHO"),
        watchRow("WatchLensHorizontalPositionEnabled", watchMaker<Fw::WatchLensHorizontalPositionEnabled>("LHOEnabled"),
                 "LHO"),
        getPosition<Fw::GetLensVerticalPosition>("GetLensVerticalPosition", "LVO"),
        setPosition("SetLensVerticalPosition", maker<Fw::SetLensVerticalPosition>(500), "LVO"),
        watchRow("WatchLensVerticalPosition", watchMaker<Fw::WatchLensVerticalPosition>("LVO"), "LVO"),
        watchRow("WatchLensVerticalPositionEnabled", watchMaker<Fw::WatchLensVerticalPositionEnabled>("LVOEnabled"),
                 "LVO"),
        getPosition<Fw::GetLensFocus>("GetLensFocus", "FCS"),
        setPosition("SetLensFocus", maker<Fw::SetLensFocus>(500), "FCS"),
        watchRow("WatchLensFocus", watchMaker<Fw::WatchLensFocus>("FCS"), "FCS"),
        watchRow("WatchLensFocusEnabled", watchMaker<Fw::WatchLensFocusEnabled>("FCSEnabled"), "FCS"),
        getPosition<Fw::GetLensZoom>("GetLensZoom", "ZOM"),
        setPosition("SetLensZoom", maker<Fw::SetLensZoom>(500), "ZOM"),
        watchRow("WatchLensZoom", watchMaker<Fw::WatchLensZoom>("ZOM"), "ZOM"),
        watchRow("WatchLensZoomEnabled", watchMaker<Fw::WatchLensZoomEnabled>("ZOMEnabled"), "ZOM"),
        doRow("DoCalibrateLens", maker<Fw::DoCalibrateLens>(), "LCB", "null"),
        watchRow("WatchResetToHomePosition", watchMaker<Fw::WatchResetToHomePosition>("LCB+HOMEEnabled"), "LCB+HOME",
                 false),
        doRow("DoResetToHomePosition", maker<Fw::DoResetToHomePosition>(), "LCB+HOME", "null"),
    };
}

// Hands the lens type, position, calibration and home rows to the table-test macro under the suite
// name LensPositionTable.
HANDLER_TABLE_TESTS(LensPositionTable, positionRows)

// ---- echo checks ----

struct Echo {
    // The value the command is constructed with; it must also appear as "value" in the request
    // params.
    int sent;
    std::string result; // the answer's "result"
    // The number of success callbacks expected: 1 when the echo matches sent, 0 when it does not.
    int successes;
};

// Runs a fresh C for each case on one shared Bench, replying with the case's result each time. A
// mismatched echo must give neither a success nor a failure: failures stays 0 in every case while
// successes follows the case. For example, sent 5 with {"value":4} expects waited true, 0
// successes and 0 failures.
template <typename C>
void checkEcho(const std::vector<Echo>& cases)
{
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(Fw::typeName<C>() + " " + std::to_string(c.sent) + " <- " + c.result);
        // The reply is set before each run, so every case gets its own answer even though the
        // Bench is reused.
        bench.comm->replyResult(parse(c.result));
        const Outcome outcome = bench.run(std::make_shared<C>(c.sent));
        EXPECT_TRUE(outcome.waited);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, 0);
        // Checks that the request carried the constructor argument as the integer "value",
        // whatever the answer held.
        EXPECT_EQ(outcome.params()["value"], Json::Value(c.sent));
    }
}

// The run and step Sets and the position Sets confirm only the value sent,
// read from "value" inside "result" (absent and a null result count as 0).
const std::vector<Echo> valueEchoes = {
    {5, R"({"value":5})", 1},
    {5, R"({"value":4})", 0},
    {500, R"({"value":499})", 0},
    {500, R"({})", 0},
    {0, R"({})", 1},
    {0, R"(null)", 1},
    {-3, R"({"value":-3})", 1},
    {1, R"({"value":true})", 1}, // a boolean echo counts as 0 or 1
    {0, R"({"value":false})", 1},
    {2, R"({"value":2.9})", 1}, // a real is cut toward zero
    {2147483647, R"({"value":2147483647})", 1},
};

// All eight run and step Sets are held to the same echo table, so a change to how one of them
// reads its echo shows up here.
TEST(LensEchoChecks, RunAndStepSetsConfirmTheValueSent)
{
    checkEcho<Fw::SetLensMoveHorizontalRun>(valueEchoes);
    checkEcho<Fw::SetLensMoveVerticalRun>(valueEchoes);
    checkEcho<Fw::SetLensMoveFocusRun>(valueEchoes);
    checkEcho<Fw::SetLensMoveZoomRun>(valueEchoes);
    checkEcho<Fw::SetLensMoveHorizontalStep>(valueEchoes);
    checkEcho<Fw::SetLensMoveVerticalStep>(valueEchoes);
    checkEcho<Fw::SetLensMoveFocusStep>(valueEchoes);
    checkEcho<Fw::SetLensMoveZoomStep>(valueEchoes);
}

// A result that is itself the number, or true for 1, is also accepted as the echo; "8" for 7 still
// gives no success. Only the focus and zoom run classes are checked in this bare form.
TEST(LensEchoChecks, FocusAndZoomRunsAlsoTakeTheEchoAsTheResultItself)
{
    const std::vector<Echo> bare = {
        {7, "7", 1},
        {7, "8", 0},
        {0, "0", 1},
        {1, "true", 1},
    };
    checkEcho<Fw::SetLensMoveFocusRun>(bare);
    checkEcho<Fw::SetLensMoveZoomRun>(bare);
}

TEST(LensEchoChecks, PositionSetsConfirmTheValueSent)
{
    checkEcho<Fw::SetLensHorizontalPosition>(valueEchoes);
    checkEcho<Fw::SetLensVerticalPosition>(valueEchoes);
    checkEcho<Fw::SetLensFocus>(valueEchoes);
    checkEcho<Fw::SetLensZoom>(valueEchoes);
}

// A string, an array, an object, or a number above the int range (4294967296 is 2^32) as the echo
// makes the handler throw std::runtime_error. The handler is called straight from the registry
// with two counting callbacks, which shows that neither callback runs before the throw.
TEST(LensEchoChecks, AnEchoThatIsNoIntLeavesTheHandler)
{
    Bench bench;
    for (const std::string result : {R"({"value":"5"})", R"({"value":[5]})", R"({"value":{"v":5}})",
                                     R"({"value":4294967296})"}) {
        SCOPED_TRACE(result);
        bench.comm->replyResult(parse(result));
        int calls = 0;
        // The registry is keyed by the command's type name text, the same key that the registry
        // tests check.
        const auto handler = bench.device->getCmdHandlerMap().findHandler(Fw::typeName<Fw::SetLensMoveVerticalStep>());
        ASSERT_TRUE(handler);
        EXPECT_THROW(handler(std::make_shared<Fw::SetLensMoveVerticalStep>(5),
                             Fw::CmdResultCallbacks([&](std::shared_ptr<Fw::Cmd>) { ++calls; },
                                                    [&](std::shared_ptr<Fw::Cmd>, const std::exception&) { ++calls; })),
                     std::runtime_error);
        EXPECT_EQ(calls, 0);
    }
}

// Direction values must go out as JSON ints: 0 is checked as Json::intValue and not as an unsigned
// or real value. The text search for the left run relies on "code" being written before "value".
TEST(LensMotion, DirectionValuesAreIntegers)
{
    Bench bench;
    bench.comm->replyResult(parse("{}"));
    const Outcome stop = bench.run(std::make_shared<Fw::DoLensZoomStop>());
    ASSERT_TRUE(stop.params()["value"].isInt());
    EXPECT_EQ(stop.params()["value"].type(), Json::intValue);
    EXPECT_NE(stop.request().text.find(R"("value":0})"), std::string::npos) << stop.request().text;
    const Outcome left = bench.run(std::make_shared<Fw::DoLensMoveHorizontalStartLeft>());
    EXPECT_NE(left.request().text.find(R"({"code":"LMV+HRUN","value":-1})"), std::string::npos)
        << left.request().text;
}

// With Calls::None the Do is written once and not waited on, and bench.run returns the same
// command pointer. Because the error reply is never waited for, no failure shows up.
TEST(LensMotion, ADoWithoutCallbacksIsSentAndForgotten)
{
    Bench bench;
    bench.comm->replyError();
    auto cmd = std::make_shared<Fw::DoLensFocusStartPositive>();
    const Outcome outcome = bench.run(cmd, Calls::None);
    EXPECT_EQ(outcome.returned, cmd);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_FALSE(outcome.waited);
}

// ---- positions ----

TEST(LensPositions, TheListHoldsTheMembersThatAreInts)
{
    // The stored list keeps only value, min and max, always in that order whatever the answer's
    // key order. It drops members that are not ints (the text "low", an array, an object,
    // 4294967296), cuts 5.9 to 5 and ignores unknown keys such as step. A null or bare-number
    // result gives []. Every case here expects 1.
    checkShapes<Fw::GetLensZoom>({
        {R"({"value":10,"min":-100,"max":100})", "[value=10,min=-100,max=100]", 1},
        {R"({"max":100,"value":10,"min":-100})", "[value=10,min=-100,max=100]", 1},
        {R"({"max":250})", "[max=250]", 1},
        {R"({"value":10,"min":"low","max":20})", "[value=10,max=20]", 1},
        {R"({"value":5.9})", "[value=5]", 1},
        {R"({"value":4294967296,"min":[1],"max":{}})", "[]", 1},
        {R"({"step":3})", "[]", 1},
        {R"(null)", "[]", 1},
        {R"(17)", "[]", 1},
    });
}

// An error reply gives exactly one failure, reported under the full class name prefixed with
// "class ", and leaves the result unset.
TEST(LensPositions, FailureNamesTheClass)
{
    Bench bench;
    bench.comm->replyError();
    auto cmd = std::make_shared<Fw::GetLensVerticalPosition>();
    const Outcome outcome = bench.run(cmd);
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::Ostrabel::Device::GetLensVerticalPosition");
    EXPECT_FALSE(cmd->isResultSet());
}

// Collects log lines through a functor destination.
std::mutex g_logMutex;
// Guarded by g_logMutex. Nothing in this file clears it, so logContains also sees lines logged by
// earlier tests in the same process.
std::vector<QString> g_logLines;
// Takes the lock because logContains reads the vector while it polls; the level argument is
// ignored.
void collectLog(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back(message);
}

// Scans for the fragment, then sleeps 2 ms and scans again until timeoutMs has passed. The
// do-while makes at least one scan even with a timeout of 0, and the lock is released before each
// sleep so collectLog is not blocked while this waits.
bool logContains(const QString& fragment, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            for (const auto& line : g_logLines) {
                if (line.contains(fragment)) {
                    return true;
                }
            }
        }
        QThread::msleep(2);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

// Any truthy value (true, 1, "yes") gives "UHC". A falsy, missing or null value inside result
// gives "HC or HB". An answer with no result at all, whether an error object, an empty error or
// neither key, gives "HC", and every case still counts as one success rather than a failure.
TEST(LensType, TextFromTheBooleanValue)
{
    struct Case {
        std::string answer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {R"({"result":{"value":true}})", "UHC"},
        {R"({"result":{"value":1}})", "UHC"},
        {R"({"result":{"value":"yes"}})", "UHC"},
        {R"({"result":{"value":false}})", "HC or HB"},
        {R"({"result":{"value":0}})", "HC or HB"},
        {R"({"result":{}})", "HC or HB"},
        {R"({"result":null})", "HC or HB"},
        {R"({"error":{"code":-32601,"message":"Method not found"}})", "HC"},
        {R"({"error":{}})", "HC"},
        {R"({"jsonrpc":"2.0"})", "HC"},
    };
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        bench.comm->reply(parse(c.answer));
        auto cmd = std::make_shared<Fw::GetLensType>();
        const Outcome outcome = bench.run(cmd);
        EXPECT_EQ(outcome.successes, 1);
        EXPECT_EQ(outcome.failures, 0);
        ASSERT_TRUE(cmd->isResultSet());
        EXPECT_EQ(cmd->getResult(), c.text);
    }
}

TEST(LensType, AnUndeliveredRequestIsAFailureNotAnHcLens)
{
    // The connection completes a request it could not write, or whose
    // connection was lost, with an "error" text of its own.
    Bench bench;
    // Here "error" is a string, not an object. That turns the answer into a response failure,
    // while the error objects in the previous test gave a successful "HC".
    bench.comm->reply(parse(R"({"error":"Connection lost"})"));
    auto cmd = std::make_shared<Fw::GetLensType>();
    const Outcome outcome = bench.run(cmd);
    EXPECT_EQ(outcome.successes, 0);
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureKind, "response");
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::Ostrabel::Device::GetLensType");
    // The failure carries the whole answer in styled form.
    EXPECT_EQ(outcome.failureResponse, styled(outcome.answer));
    EXPECT_FALSE(cmd->isResultSet());
}

// Installs a functor destination and raises the level to Trace, then puts both back at the end.
// The checks use EXPECT rather than ASSERT, so the restoring lines are always reached.
TEST(LensType, AnErrorAnswerIsLoggedAtTraceLevel)
{
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collectLog);
    QsLogging::Logger::instance().addDestination(destination);
    const auto level = QsLogging::Logger::instance().loggingLevel();
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);

    Bench bench;
    bench.comm->replyError();
    bench.run(std::make_shared<Fw::GetLensType>(), Calls::None);
    // Polls for up to 2000 ms and does not rely on the line being there as soon as run returns.
    EXPECT_TRUE(logContains("GetLensType API not implemented on this projector, defaulting to HC", 2000));

    QsLogging::Logger::instance().setLoggingLevel(level);
    QsLogging::Logger::instance().removeDestination(destination);
}

// Calibration and home reset send "value" as an explicit JSON null; an omitted key would not match
// the searched text "value":null.
TEST(LensCalibration, DosSendAnExplicitNull)
{
    Bench bench;
    bench.comm->replyResult(parse("{}"));
    const Outcome calibrate = bench.run(std::make_shared<Fw::DoCalibrateLens>());
    EXPECT_NE(calibrate.request().text.find(R"("params":{"code":"LCB","value":null})"), std::string::npos)
        << calibrate.request().text;
    const Outcome home = bench.run(std::make_shared<Fw::DoResetToHomePosition>());
    EXPECT_NE(home.request().text.find(R"("params":{"code":"LCB+HOME","value":null})"), std::string::npos)
        << home.request().text;
}

} // namespace
} // namespace HandlerBench
