// The fibre video extender: inputs, routes, route setting and reset, the
// watches and the display mode.

#include "HandlerBench.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// The second input has only a port name; the rest render empty and "available" is left out, giving
// "(IN 2   )".
const char* kInputs = R"([{"portName":"IN 1","res":"3840x2160","vFreq":"59.94","signalTypeStr":"HDMI","available":true},
                          {"portName":"IN 2"}])";
const char* kInputsStored = "[(IN 1 3840x2160 59.94 HDMI available),(IN 2   )]";

// Routes B and C lack most members; C is cached but has no selectedInput, and a route without
// inputArray renders as [].
const char* kRoutes =
    R"([{"label":"A","fiberIndex":0,"connected":true,"cached":false,"name":"unit","model":"FX","ip":"10.0.0.8",
         "serial":"S1","selectedInput":2,"inputArray":[{"input":1,"inputLabel":"HDMI"},{"input":2,"inputLabel":"DP"}],
         "insufficientBandwidth":true},
        {"label":"B","fiberIndex":1,"selectedInput":1},
        {"label":"C","fiberIndex":2,"cached":true}])";
// Route A shows each inputArray entry as input:inputLabel; B renders "fiber1", then five spaces
// for four empty texts, before "sel1"; C gives sel0 for its missing selectedInput.
const char* kRoutesStored = "[(A fiber0 connected unit FX 10.0.0.8 S1 sel2 [1:HDMI,2:DP] insufficient),"
                            "(B fiber1     sel1 []),"
                            "(C fiber2 cached     sel0 [])]";

// Watch rows share the same wait, failure mapping and empty good answer, and all are marked for
// the foreign-command check.
Row watchRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& method,
             const std::string& params)
{
    Row row{dravoName(name), std::move(make), method, params, Wait::Callback, Failure::Watch, "{}"};
    row.testedCast = true;
    return row;
}

// The two reads wait unconditionally, so even without callbacks the answer is waited for and
// stored, and a refused request makes the handler throw std::future_error.
std::vector<Row> extenderRows()
{
    Row routes{dravoName("GetDwexRoutes"), maker<Dravo::GetDwexRoutes>(), "extender:getOutputMappings", "[]",
               Wait::Unconditional, Failure::Response, kRoutes};
    routes.store = Store::Always;
    routes.stored = resultOf<Dravo::GetDwexRoutes>();
    routes.okStored = kRoutesStored;
    Row inputs{dravoName("GetDwexInputs"), maker<Dravo::GetDwexInputs>(), "extender:getInputs", "[]",
               Wait::Unconditional, Failure::Response, kInputs};
    inputs.store = Store::Always;
    inputs.stored = resultOf<Dravo::GetDwexInputs>();
    inputs.okStored = kInputsStored;

    return {
        routes,
        Row{dravoName("SetDwexRoutes"), maker<Dravo::SetDwexRoutes>(std::vector<int>{2, 5}),
            "extender:setOutputMapping", R"({"fiberIndex":2,"selectedInput":5})", Wait::Callback, Failure::Response,
            "{}"},
        Row{dravoName("DoDwexResetRoutes"), maker<Dravo::DoDwexResetRoutes>(), "extender:resetOutputMappings", "[]",
            Wait::Callback, Failure::Response, "{}"},
        watchRow("WatchDwexRoutes", watchMaker<Dravo::WatchDwexRoutes>("DravoDevice_WatchDwexRoutes"),
                 "extender:addListener", R"({"notifyMethod":"extender:notifyOutputMappings","sendNow":true})"),
        inputs,
        watchRow("WatchDwexInputs", watchMaker<Dravo::WatchDwexInputs>("DravoDevice_WatchDwexInputs"),
                 "extender:addListener", R"({"notifyMethod":"extender:notifyInputs","sendNow":true})"),
        watchRow("WatchDwexOledDisplayMode", watchMaker<Dravo::WatchDwexOledDisplayMode>("OLD"),
                 "control:addListener", R"({"code":"OLD","sendNow":true})"),
    };
}

HANDLER_TABLE_TESTS(ExtenderTable, extenderRows)

TEST(ExtenderCommands, ListShapes)
{
    // Both reads accept only an array or null, with null storing an empty list; an object, even
    // one holding a list, stores nothing.
    const std::vector<Shape> common = {
        {"[]", "[]", 1},
        {"null", "[]", 1},
        // Any other "result": nothing stored, no callback.
        {"{}", "-", 0},
        {R"({"list":[]})", "-", 0},
        {"3", "-", 0},
        {R"("IN 1")", "-", 0},
        {"true", "-", 0},
    };
    checkShapes<Dravo::GetDwexInputs>(common);
    checkShapes<Dravo::GetDwexRoutes>(common);
    // The full routes answer, read through the same handler.
    checkShapes<Dravo::GetDwexRoutes>({{kRoutes, kRoutesStored, 1}});
}

TEST(ExtenderCommands, RoutesOtherThanTwoElementsGoOutWithNullParams)
{
    struct Case {
        std::vector<int> value;
        std::string params;
    };
    // Any vector that is not exactly two elements long still sends, with null params.
    const std::vector<Case> cases = {
        {{2, 5}, R"({"fiberIndex":2,"selectedInput":5})"},
        {{0, -1}, R"({"fiberIndex":0,"selectedInput":-1})"},
        {{}, "null"},
        {{2}, "null"},
        {{2, 5, 7}, "null"},
    };
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // The device's answer decides the callback.
        bench.comm->replyError();
        const Outcome outcome = bench.run(std::make_shared<Dravo::SetDwexRoutes>(c.value));
        ASSERT_EQ(outcome.sent.size(), 1u);
        EXPECT_EQ(outcome.method(), "extender:setOutputMapping");
        EXPECT_EQ(outcome.request().request["params"], parse(c.params));
        EXPECT_EQ(outcome.failures, 1);
    }
}

TEST(ExtenderCommands, ResetWithoutCallbacksDoesNotWait)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    // Calls::None gives the reset no callbacks; as a Callback-wait command it sends its request
    // but never waits on the answer.
    const Outcome outcome = bench.run(std::make_shared<Dravo::DoDwexResetRoutes>(), Calls::None);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_FALSE(outcome.waited);
}

TEST(ExtenderCommands, DisplayModeRegistrationFailureNamesItsClass)
{
    Bench bench;
    bench.comm->replyError();
    // An error answer to this registration is reported as a watch failure naming the display-mode
    // class.
    const Outcome outcome = bench.run(std::make_shared<Dravo::WatchDwexOledDisplayMode>("OLD", false));
    EXPECT_EQ(outcome.failureKind, "watch");
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::DravoDevice::WatchDwexOledDisplayMode");
}

} // namespace
} // namespace HandlerBench
