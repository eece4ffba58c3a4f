// The two interrogators: start, status and package path, and the USB store
// path under both names.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// A full status answer, shared by the status rows of both interrogators. The next line is its
// rendering: state, overall, timeRemaining as left, task and taskName.
const char* kProgress = R"({"state":1,"overall":30,"timeRemaining":12,"task":2,"taskName":"Collect"})";
const char* kProgressText = "(state1 overall30 left12 task2 Collect)";

std::vector<Row> interrogationRows()
{
    // Row fields are the registry key, the method sent, the expected params, the wait mode, the
    // projector's answer and the rendered result. A start answered 0 renders true, and 1 renders
    // false. Both store-path classes send the same system:getUsbPath request.
    return {
        getRow<Dravo::GetInterrogatorStart>(dravoName("GetInterrogatorStart"), "interrogator:start", "[]",
                                            Wait::Unconditional, "0", "true"),
        getRow<Dravo::GetWithParameterInterrogatorStart>(
            dravoName("GetWithParameterInterrogatorStart"), maker<Dravo::GetWithParameterInterrogatorStart>(false),
            "interrogator:start", R"({"includeLos":false})", Wait::Unconditional, "1", "false"),
        getRow<Dravo::GetInterrogatorStatus>(dravoName("GetInterrogatorStatus"), "interrogator:getStatus", "[]",
                                             Wait::Unconditional, kProgress, kProgressText),
        getRow<Dravo::GetInterrogatorPath>(dravoName("GetInterrogatorPath"), "interrogator:getDownloadPath", "[]",
                                           Wait::Unconditional, R"("/download/report.tgz")", "'/download/report.tgz'"),
        getRow<Dravo::GetInterrogatorStorePath>(dravoName("GetInterrogatorStorePath"), "system:getUsbPath", "[]",
                                                Wait::Unconditional, R"("/media/usb")", "'/media/usb'"),
        getRow<Dravo::GetSystemInterrogatorStart>(dravoName("GetSystemInterrogatorStart"), "systemInterrogator:start",
                                                  "[]", Wait::Unconditional, "0", "true"),
        getRow<Dravo::GetSystemInterrogatorStatus>(dravoName("GetSystemInterrogatorStatus"),
                                                   "systemInterrogator:getStatus", "[]", Wait::Unconditional,
                                                   kProgress, kProgressText),
        getRow<Dravo::GetSystemInterrogatorPath>(dravoName("GetSystemInterrogatorPath"), "systemInterrogator:getPath",
                                                 "[]", Wait::Unconditional, R"("/system/report.tgz")",
                                                 "'/system/report.tgz'"),
        getRow<Dravo::GetSystemInterrogatorStorePath>(dravoName("GetSystemInterrogatorStorePath"),
                                                      "system:getUsbPath", "[]", Wait::Unconditional,
                                                      R"("/media/usb")", "'/media/usb'"),
    };
}

// Runs the generated table tests for these rows against Over::Projector.
HANDLER_TABLE_TESTS_OVER(InterrogationTable, interrogationRows, Over::Projector)

// Started test: 0 is "started", any other integer is not; both report success.
TEST(InterrogationCommands, StartAnswerShapes)
{
    // Columns are the answer, the rendered result, the success count, the failure count and an
    // expected error text. null reads as 0, so it counts as started. A string or an object is not
    // converted.
    checkShapes<Dravo::GetInterrogatorStart>({
        {"0", "true", 1},
        {"1", "false", 1},
        {"-1", "false", 1},
        {"null", "true", 1},
        {R"("started")", "-", 0, 0, "Type is not convertible to int"},
        {R"({"state":0})", "-", 0, 0, "Type is not convertible to int"},
    });
}

TEST(InterrogationCommands, IncludeLosIsSentOnlyWithTheParameter)
{
    Bench bench(Over::Projector);
    bench.comm->replyResult(parse("0"));
    // includeLos goes out as a JSON boolean, not as 0 or 1.
    const Outcome with = bench.run(std::make_shared<Dravo::GetWithParameterInterrogatorStart>(true));
    EXPECT_EQ(with.params(), parse(R"({"includeLos":true})"));
    EXPECT_TRUE(with.params()["includeLos"].isBool());
    // The same method without the parameter sends an empty array.
    const Outcome without = bench.run(std::make_shared<Dravo::GetInterrogatorStart>());
    EXPECT_EQ(without.method(), "interrogator:start");
    EXPECT_EQ(without.params(), parse("[]"));
}

TEST(InterrogationCommands, StatusAndPathAnswerShapes)
{
    checkShapes<Dravo::GetSystemInterrogatorStatus>({
        {R"({"state":1,"task":3,"taskName":"Collect"})", "(state1 overall0 left0 task3 Collect)", 1},
        {"3", "-", 0, 1}, // not a process state: a failure, never state 0
    });
    checkShapes<Dravo::GetInterrogatorPath>({
        {"null", "''", 1},
        {"5", "-", 0, 0, "Type is not convertible to string"},
        {R"(["a"])", "-", 0, 0, "Type is not convertible to string"},
    });
}

} // namespace
} // namespace HandlerBench
