// Active input, signal list and port configuration.

#include "HandlerBench.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// Builds a row for a watch. Each watch expects the same request shape, control:addListener with
// its code and sendNow true. It waits through the callback, fails with the watch exception and
// takes an empty object as its successful result.
Row watchRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
             bool testedCast = true)
{
    Row row{dravoName(name), std::move(make), "control:addListener", R"({"code":")" + code + R"(","sendNow":true})",
            Wait::Callback, Failure::Watch, "{}"};
    // Defaults to true; only the port configuration list watch passes false, so that row is not
    // held to the rule that a command of another class is sent back untouched.
    row.testedCast = testedCast;
    return row;
}

std::vector<Row> inputRows()
{
    // GetInput is the only row here that waits whenever its future is valid and stores
    // unconditionally; a result of {"value":5} leaves 5 stored.
    Row getInput{dravoName("GetInput"), maker<Dravo::GetInput>(), "control:get", R"({"code":"SIN"})",
                 Wait::ValidFuture, Failure::Response, R"({"value":5})"};
    getInput.store = Store::Always;
    getInput.stored = resultOf<Dravo::GetInput>();
    getInput.okStored = "5";

    // The successful answer mixes both list item forms, a [idx,text] array and an {"idx","text"}
    // object, and both render as (idx text).
    Row signalRow{dravoName("GetSignalList"), maker<Dravo::GetSignalList>(), "control:getProperties",
                R"({"code":"SIN"})", Wait::Callback, Failure::Response,
                R"({"list":[[1,"A"],{"idx":2,"text":"B"}]})"};
    signalRow.store = Store::WithSuccess;
    signalRow.stored = resultOf<Dravo::GetSignalList>();
    signalRow.okStored = "[(1 A),(2 B)]";

    // Port items carry idx, text, icon and hint; the second item lacks icon and hint, which render
    // as empty fields, hence the two trailing spaces in okStored.
    Row ports{dravoName("GetPortConfigurationList"), maker<Dravo::GetPortConfigurationList>(), "control:getProperties",
              R"({"code":"SIN+PORT"})", Wait::Callback, Failure::Response,
              R"({"list":[{"idx":1,"text":"Single","icon":"p1","hint":"One port"},{"idx":2,"text":"Dual"}]})"};
    ports.store = Store::WithSuccess;
    ports.stored = resultOf<Dravo::GetPortConfigurationList>();
    ports.okStored = "[(1 Single p1 One port),(2 Dual  )]";

    // The watch key passed to watchMaker differs from the code sent: "ActiveSIN", "SINEnabled" and
    // "SIN" all send code "SIN".
    return {
        getInput,
        watchRow("WatchInput", watchMaker<Dravo::WatchInput>("ActiveSIN"), "SIN"),
        watchRow("WatchInputEnabled", watchMaker<Dravo::WatchInputEnabled>("SINEnabled"), "SIN"),
        ports,
        watchRow("WatchPortConfigurationList", watchMaker<Dravo::WatchPortConfigurationList>("SIN+PORTList"),
                 "SIN+PORT", false),
        Row{dravoName("SetPortConfiguration"), maker<Dravo::SetPortConfiguration>(2), "control:set",
            R"({"code":"SIN+PORT","value":2})", Wait::Callback, Failure::Response, "{}"},
        watchRow("WatchPortConfiguration", watchMaker<Dravo::WatchPortConfiguration>("SIN+PORT"), "SIN+PORT"),
        watchRow("WatchPortConfigurationEnabled", watchMaker<Dravo::WatchPortConfigurationEnabled>("SIN+PORTEnabled"),
                 "SIN+PORT"),
        signalRow,
        watchRow("WatchSignalList", watchMaker<Dravo::WatchSignalList>("SIN"), "SIN"),
        Row{dravoName("SetSignal"), maker<Dravo::SetSignal>(3), "control:set", R"({"code":"SIN","value":3})",
            Wait::Callback, Failure::Response, "{}"},
    };
}

// Expands into the six table tests over inputRows, answered by the script.
HANDLER_TABLE_TESTS(InputTable, inputRows)

TEST(InputCommands, GetInputValue)
{
    // A missing value or a null result stores 0, 2.7 is truncated to 2, and true stores 1; each
    // case calls success once.
    checkShapes<Dravo::GetInput>({
        {R"({"value":5})", "5", 1},
        {R"({})", "0", 1},
        {R"({"value":2.7})", "2", 1},
        {R"({"value":true})", "1", 1},
        {R"(null)", "0", 1},
    });
    Bench bench;
    // A string value is not converted: the handler throws std::runtime_error out of run.
    bench.comm->replyResult(parse(R"({"value":"5"})"));
    EXPECT_THROW(bench.run(std::make_shared<Dravo::GetInput>()), std::runtime_error);
}

TEST(InputCommands, GetInputWithoutCallbacksStillWaitsAndStores)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"value":9})"));
    auto cmd = std::make_shared<Dravo::GetInput>();
    // With no callbacks GetInput still takes the answer and stores it, because its future is
    // valid.
    const Outcome outcome = bench.run(cmd, Calls::None);
    EXPECT_TRUE(outcome.waited);
    ASSERT_TRUE(cmd->isResultSet());
    EXPECT_EQ(cmd->getResult(), 9);

    // An error answer calls failure once, naming GetInput's type, and leaves nothing stored.
    bench.comm->replyError();
    auto failed = std::make_shared<Dravo::GetInput>();
    const Outcome error = bench.run(failed);
    EXPECT_EQ(error.failures, 1);
    EXPECT_EQ(error.failureTypeName, "class Tavrenna::DravoDevice::GetInput");
    EXPECT_FALSE(failed->isResultSet());
}

TEST(InputCommands, SignalListShapes)
{
    // A list of the wrong type, or a result without "list", produces no callback and no stored
    // result. Items missing fields fill in 0 and empty text.
    checkShapes<Dravo::GetSignalList>({
        {R"({"list":[[1,"A"],{"idx":2,"text":"B"}]})", "[(1 A),(2 B)]", 1},
        {R"({"list":[[3],{"idx":4},null]})", "[(3 ),(4 ),(0 )]", 1},
        {R"({"list":[]})", "[]", 1},
        {R"({"list":null})", "[]", 1},
        // "result" without "list", or a "list" of the wrong type: no callback, nothing stored.
        {R"({})", "-", 0},
        {R"({"value":3})", "-", 0},
        {R"({"list":{"idx":1}})", "-", 0},
        {R"({"list":"A,B"})", "-", 0},
        {R"({"list":7})", "-", 0},
        {R"(null)", "-", 0},
        {R"([1,2])", "-", 0},
    });
}

TEST(InputCommands, PortConfigurationListShapes)
{
    // Unlike the signal list, a result without "list" stores the empty list and still calls
    // success.
    checkShapes<Dravo::GetPortConfigurationList>({
        {R"({"list":[{"idx":4,"text":"Quad"}]})", "[(4 Quad  )]", 1},
        {R"({})", "[]", 1}, // no "list": the empty list
        {R"({"list":null})", "[]", 1},
        {R"({"list":[]})", "[]", 1},
    });
}

TEST(InputCommands, ListReadsWithoutCallbacksSendAndReturn)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"list":[[1,"A"]]})"));
    auto signalList = std::make_shared<Dravo::GetSignalList>();
    // These reads wait only through a callback, so with none they send one request, never take the
    // answer and store nothing.
    Outcome outcome = bench.run(signalList, Calls::None);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_FALSE(outcome.waited);
    EXPECT_FALSE(signalList->isResultSet());

    auto ports = std::make_shared<Dravo::GetPortConfigurationList>();
    outcome = bench.run(ports, Calls::None);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_FALSE(outcome.waited);
    EXPECT_FALSE(ports->isResultSet());
}

// Everything after the id: the three watches of "SIN" send the same bytes.
std::string afterId(const std::string& text)
{
    // The text before the first comma carries the id. A text with no comma would make substr throw
    // std::out_of_range.
    return text.substr(text.find(','));
}

TEST(InputCommands, TheThreeSignalWatchesSendTheSameRequest)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    const Outcome input = bench.run(std::make_shared<Dravo::WatchInput>("ActiveSIN", true));
    const Outcome enabled = bench.run(std::make_shared<Dravo::WatchInputEnabled>("SINEnabled", true));
    const Outcome list = bench.run(std::make_shared<Dravo::WatchSignalList>("SIN", true));
    // The expected bytes end in a line feed and then a NUL, the default lineFeedBeforeNul shape.
    std::string expected = R"(,"jsonrpc":"2.0","method":"control:addListener","params":{"code":"SIN","sendNow":true}})";
    expected += '\n';
    expected += '\0';
    EXPECT_EQ(afterId(input.request().text), expected);
    EXPECT_EQ(afterId(input.request().text), afterId(enabled.request().text));
    EXPECT_EQ(afterId(input.request().text), afterId(list.request().text));
    // Identical bytes after the id, yet each request gets its own id.
    EXPECT_NE(input.request().id, enabled.request().id);

    // The flag is the watch's own.
    const Outcome quiet = bench.run(std::make_shared<Dravo::WatchInput>("ActiveSIN", false));
    // Passing false as the watch's second argument sends sendNow false.
    EXPECT_EQ(quiet.params(), parse(R"({"code":"SIN","sendNow":false})"));
}

} // namespace
} // namespace HandlerBench
