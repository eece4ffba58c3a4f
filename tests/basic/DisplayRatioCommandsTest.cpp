// Aspect ratio: the read by position, the write with its error mapping, the
// list and the two watches.

#include "HandlerBench.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// Rows for the handler table checks; each names the class, builds a command, and gives the
// expected method, params, wait rule, failure mapping and the result used as the good answer.
std::vector<Row> aspectRows()
{
    // The read sends its code as a one-element array, not as an object with "code" the way the
    // list and the watches do.
    Row get{dravoName("GetAspectRatio"), maker<Dravo::GetAspectRatio>(), "control:get", R"(["SZP"])",
            Wait::Callback, Failure::Response, R"({"value":2})"};
    // Always: the value is stored whenever the handler waits for the answer, so with only a
    // failure callback the checks still expect "2"; with no callbacks this Callback-wait row does
    // not wait, and the reader shows "-".
    get.store = Store::Always;
    get.stored = resultOf<Dravo::GetAspectRatio>();
    // The "value" member of the good answer {"value":2}.
    get.okStored = "2";

    Row list{dravoName("GetAspectRatioList"), maker<Dravo::GetAspectRatioList>(), "control:getProperties",
             R"({"code":"SZP"})", Wait::Callback, Failure::Response,
             R"({"list":[{"idx":0,"icon":"i43","text":"4:3","hint":"Classic"},{"idx":1,"text":"16:9"}]})"};
    // WithSuccess: the list is stored only when a success callback is given; without one the
    // checks expect "-".
    list.store = Store::WithSuccess;
    list.stored = resultOf<Dravo::GetAspectRatioList>();
    // Each entry renders as idx, icon, text and hint; the second lacks icon and hint, so "(1 " +
    // "" + " 16:9 " + "" + ")" gives "(1  16:9 )".
    list.okStored = "[(0 i43 4:3 Classic),(1  16:9 )]";

    Row watch{dravoName("WatchAspectRatio"), watchMaker<Dravo::WatchAspectRatio>("SZP"), "control:addListener",
              R"({"code":"SZP","sendNow":true})", Wait::Callback, Failure::Watch, "{}"};
    // Lets checkTestedCast run this handler with a command of another class and expect nothing
    // sent and no callback.
    watch.testedCast = true;
    // Built with "SZPEnabled", yet it registers with the same params as the value watch, code
    // "SZP".
    Row enabled{dravoName("WatchAspectRatioEnabled"), watchMaker<Dravo::WatchAspectRatioEnabled>("SZPEnabled"),
                "control:addListener", R"({"code":"SZP","sendNow":true})", Wait::Callback, Failure::Watch, "{}"};
    enabled.testedCast = true;

    // An error answer to the set maps to not-available rather than to a response failure.
    return {
        get,
        Row{dravoName("SetAspectRatio"), maker<Dravo::SetAspectRatio>(1), "control:set", R"({"code":"SZP","value":1})",
            Wait::Callback, Failure::NotAvailable, "{}"},
        watch,
        enabled,
        list,
    };
}

HANDLER_TABLE_TESTS(AspectRatioTable, aspectRows)

TEST(AspectRatioCommands, GetSendsTheCodeAsAnArray)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"value":2})"));
    const Outcome outcome = bench.run(std::make_shared<Dravo::GetAspectRatio>());
    // The match needs "params" right after "method" and closing the object, as the compact request
    // text has it.
    EXPECT_NE(outcome.request().text.find(R"("method":"control:get","params":["SZP"]})"), std::string::npos)
        << outcome.request().text;
}

TEST(AspectRatioCommands, GetReadsValueOfAnObjectOrNullResultOnly)
{
    // An object or null result succeeds, storing "value" or 0 when it is absent; a number, string,
    // boolean or array stores nothing and calls no callback.
    checkShapes<Dravo::GetAspectRatio>({
        {R"({"value":2})", "2", 1},
        {R"({})", "0", 1},
        {R"(null)", "0", 1},
        {R"(2)", "-", 0},
        {R"("2")", "-", 0},
        {R"(true)", "-", 0},
        {R"([2])", "-", 0},
    });
    Bench bench;
    // A value that is not a number makes the handler throw out of run instead of calling a failure
    // callback.
    bench.comm->replyResult(parse(R"({"value":"wide"})"));
    EXPECT_THROW(bench.run(std::make_shared<Dravo::GetAspectRatio>()), std::runtime_error);
}

TEST(AspectRatioCommands, SetMapsOnlyAnErrorWithMessage)
{
    struct Case {
        std::string answer;
        int successes;
        int failures;
        std::string kind;
    };
    // Only an "error" object with a "message" gives the not-available failure; an error without
    // one, no result or error at all, or a string error calls neither callback.
    const std::vector<Case> cases = {
        {R"({"result":{}})", 1, 0, ""},
        {R"({"error":{"code":-32000,"message":"Not in this mode"}})", 0, 1, "notAvailable"},
        {R"({"error":{"code":-32000}})", 0, 0, ""},
        {R"({"error":{}})", 0, 0, ""},
        {R"({"jsonrpc":"2.0"})", 0, 0, ""},
        // The connection's own error text (a failed write, a lost connection)
        // is an "error" without "message" too.
        {R"({"error":"connection lost"})", 0, 0, ""},
    };
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // The whole message is given, not wrapped in "result"; the communicator adds "id" and
        // "jsonrpc" when they are missing.
        bench.comm->reply(parse(c.answer));
        auto cmd = std::make_shared<Dravo::SetAspectRatio>(1);
        const Outcome outcome = bench.run(cmd);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_EQ(outcome.failureKind, c.kind);
        if (c.failures) {
            EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::DravoDevice::SetAspectRatio");
        }
        // The device's message itself is not passed on.
        EXPECT_EQ(outcome.failureWhat.find("Not in this mode"), std::string::npos);
    }
}

TEST(AspectRatioCommands, ListShapes)
{
    // An entry given as an array renders with idx 0 and empty texts; a null list is an empty
    // success, while a missing list or one of another type stores nothing and calls no callback.
    checkShapes<Dravo::GetAspectRatioList>({
        {R"({"list":[{"idx":0,"icon":"i43","text":"4:3","hint":"Classic"},{"idx":1,"text":"16:9"}]})",
         "[(0 i43 4:3 Classic),(1  16:9 )]", 1},
        {R"({"list":[[3,"x"]]})", "[(0   )]", 1}, // an array entry has empty texts
        {R"({"list":[]})", "[]", 1},
        {R"({"list":null})", "[]", 1},
        {R"({})", "-", 0},
        {R"({"list":{"idx":0}})", "-", 0},
        {R"({"list":"4:3"})", "-", 0},
        {R"(null)", "-", 0},
        {R"(5)", "-", 0},
    });
}

TEST(AspectRatioCommands, BothWatchesSendTheSameParams)
{
    Bench bench;
    // One canned answer serves both runs, since the clear before each run keeps it.
    bench.comm->replyResult(Json::Value(true));
    const Outcome value = bench.run(std::make_shared<Dravo::WatchAspectRatio>("SZP", true));
    const Outcome enabled = bench.run(std::make_shared<Dravo::WatchAspectRatioEnabled>("SZPEnabled", true));
    EXPECT_EQ(value.params(), parse(R"({"code":"SZP","sendNow":true})"));
    EXPECT_EQ(value.params(), enabled.params());
}

} // namespace
} // namespace HandlerBench
