// Test patterns by control code: queries, the pattern list, the installed
// setters and the watches.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// Builds a control:get row whose parameters are only the code; for example, "ITP+CODR" gives
// {"code":"ITP+CODR"}. The row waits for a valid future, counts an error answer as a response
// failure, and always stores the reader's text.
Row controlGetRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
                  const Reader& stored, const std::string& okResult, const std::string& okStored)
{
    Row row{dravoName(name), std::move(make), "control:get", R"({"code":")" + code + R"("})", Wait::ValidFuture,
            Failure::Response, okResult};
    row.store = Store::Always;
    row.stored = stored;
    row.okStored = okStored;
    return row;
}

// The value is pasted into the JSON text as given, so "5" goes out as the number 5 and "true" as a
// boolean: {"code":"ILE+IRON","value":true}. Every set expects "{}" as its answer and waits
// unconditionally.
Row controlSetRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
                  const std::string& value)
{
    return setRow(dravoName(name), std::move(make), "control:set",
                  R"({"code":")" + code + R"(","value":)" + value + "}", Wait::Unconditional, "{}");
}

// Builds a control:addListener row with sendNow true. A refusal is a watch failure unless the
// caller passes another Failure.
Row listenRow(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
              Failure failure = Failure::Watch)
{
    return watchRow(dravoName(name), std::move(make), "control:addListener",
                    R"({"code":")" + code + R"(","sendNow":true})", failure);
}

// Both SetTestPattern and SetDsInternalTestPattern send the code ITP, and they differ only in the
// value. The name given to watchMaker is not the code that is sent: the "ITPEnabled" and "ITPList"
// watches both send "ITP".
std::vector<Row> testPatternRows()
{
    return {
        controlGetRow("GetTestPattern", maker<Dravo::GetTestPattern>(), "ITP", resultOf<Dravo::GetTestPattern>(),
                      R"({"value":5})", "5"),
        getRow<Dravo::GetTestPatternList>(dravoName("GetTestPatternList"), "control:getProperties", R"({"code":"ITP"})",
                                          Wait::Unconditional,
                                          R"({"list":[{"idx":1,"text":"Grid","icon":"grid","hint":"Lines"},{"idx":2}]})",
                                          "[(1 Grid grid Lines),(2   )]"),
        controlGetRow("GetColorCodeRedItp", maker<Dravo::GetColorCodeRedItp>(), "ITP+CODR",
                      resultOf<Dravo::GetColorCodeRedItp>(), R"({"value":255})", "255"),
        controlGetRow("GetColorCodeGrnItp", maker<Dravo::GetColorCodeGrnItp>(), "ITP+CODG",
                      resultOf<Dravo::GetColorCodeGrnItp>(), R"({"value":128})", "128"),
        controlGetRow("GetColorCodeBluItp", maker<Dravo::GetColorCodeBluItp>(), "ITP+CODB",
                      resultOf<Dravo::GetColorCodeBluItp>(), R"({"value":0})", "0"),
        controlGetRow("GetColorCodeItpApply", maker<Dravo::GetColorCodeItpApply>(), "ITP+CODE",
                      resultOf<Dravo::GetColorCodeItpApply>(), R"({"value":true})", "true"),
        controlSetRow("SetTestPattern", maker<Dravo::SetTestPattern>(5), "ITP", "5"),
        controlSetRow("SetDsInternalTestPattern", maker<Dravo::SetDsInternalTestPattern>(6), "ITP", "6"),
        controlSetRow("SetEngineTestPattern", maker<Dravo::SetEngineTestPattern>(2), "ETP", "2"),
        controlSetRow("SetDsEngineTestPatternPremod", maker<Dravo::SetDsEngineTestPatternPremod>(3), "ETP+PREM", "3"),
        controlSetRow("SetDsEngineTestPatternPrime", maker<Dravo::SetDsEngineTestPatternPrime>(4), "ETP+PRIM", "4"),
        controlSetRow("SetZUVEngineTestPatternPremodRed", maker<Dravo::SetZUVEngineTestPatternPremodRed>(7),
                      "ETP+PRER", "7"),
        controlSetRow("SetZUVEngineTestPatternPremodGreen", maker<Dravo::SetZUVEngineTestPatternPremodGreen>(8),
                      "ETP+PREG", "8"),
        controlSetRow("SetZUVEngineTestPatternPremodBlue", maker<Dravo::SetZUVEngineTestPatternPremodBlue>(9),
                      "ETP+PREB", "9"),
        controlSetRow("SetDsIlluminatorEnable", maker<Dravo::SetDsIlluminatorEnable>(1), "ILE", "1"),
        controlSetRow("SetDsIlluminatorEnableIR", maker<Dravo::SetDsIlluminatorEnableIR>(true), "ILE+IRON", "true"),
        listenRow("WatchTestPattern", watchMaker<Dravo::WatchTestPattern>("ITP"), "ITP"),
        listenRow("WatchTestPatternEnabled", watchMaker<Dravo::WatchTestPatternEnabled>("ITPEnabled"), "ITP"),
        // Registered through the installer: a refused registration is a
        // response failure, not a watch failure.
        listenRow("WatchTestPatternList", watchMaker<Dravo::WatchTestPatternList>("ITPList"), "ITP",
                  Failure::Response),
        listenRow("WatchEngineTestPattern", watchMaker<Dravo::WatchEngineTestPattern>("ETP"), "ETP"),
        listenRow("WatchColorCodeRedItp", watchMaker<Dravo::WatchColorCodeRedItp>("ITP+CODR"), "ITP+CODR"),
        listenRow("WatchColorCodeGrnItp", watchMaker<Dravo::WatchColorCodeGrnItp>("ITP+CODG"), "ITP+CODG"),
        listenRow("WatchColorCodeBluItp", watchMaker<Dravo::WatchColorCodeBluItp>("ITP+CODB"), "ITP+CODB"),
        listenRow("WatchColorCodeItpApply", watchMaker<Dravo::WatchColorCodeItpApply>("ITP+CODE"), "ITP+CODE"),
    };
}

// Registers the table tests for testPatternRows with Over::Projector.
HANDLER_TABLE_TESTS_OVER(TestPatternTable, testPatternRows, Over::Projector)

// "value" of an object "result", 0 (false) when absent; a "result" that is no
// object has nothing to read and is reported as failure.
TEST(TestPatternCommands, QueryAnswerShapes)
{
    // An empty object, a null "result" and a null "value" all store 0 with success. A bare 5 or
    // "5" stores nothing; the fourth field of 1 marks these as failures, per the comment above. A
    // text value raises the int conversion message.
    checkShapes<Dravo::GetTestPattern>({
        {R"({"value":5})", "5", 1},
        {"{}", "0", 1},
        {"null", "0", 1},
        {R"({"value":null})", "0", 1},
        {"5", "-", 0, 1},
        {R"("5")", "-", 0, 1},
        {R"({"value":"five"})", "-", 0, 0, "Type is not convertible to int"},
    });
    // The flag is read from "value" as a conversion: absent gives false and 1 gives true. An array
    // "result" is a failure.
    checkShapes<Dravo::GetColorCodeItpApply>({
        {"{}", "false", 1},
        {R"({"value":1})", "true", 1},
        {"[true]", "-", 0, 1},
    });
    // The list sits under "list". An object without it, or with an empty list, stores "[]". An
    // array "result" is a failure.
    checkShapes<Dravo::GetTestPatternList>({
        {"{}", "[]", 1},
        {R"({"list":[]})", "[]", 1},
        {"[1]", "-", 0, 1},
    });
}

TEST(TestPatternCommands, ValuesGoOutWithTheirJsonType)
{
    // One bench and one "{}" reply serve all three runs below.
    Bench bench(Over::Projector);
    bench.comm->replyResult(parse("{}"));
    // The boolean constructor argument goes out as a JSON boolean, and the integer one as an
    // integral. A matching text alone would not pass these type checks.
    EXPECT_TRUE(bench.run(std::make_shared<Dravo::SetDsIlluminatorEnableIR>(true)).params()["value"].isBool());
    EXPECT_TRUE(bench.run(std::make_shared<Dravo::SetDsIlluminatorEnable>(1)).params()["value"].isIntegral());
    // Built with false, the watch sends sendNow false, so the flag is passed through and not fixed
    // at true.
    const Outcome watch = bench.run(std::make_shared<Dravo::WatchTestPattern>("ITP", false));
    EXPECT_EQ(watch.params(), parse(R"({"code":"ITP","sendNow":false})"));
}

// A refused registration: the installed list watch and a directly registered
// watch report different exceptions.
TEST(TestPatternCommands, RefusedWatchesReportTheirOwnException)
{
    Bench bench(Over::Projector);
    // Every run on this bench gets an error answer.
    bench.comm->replyError();
    const Outcome list = bench.run(std::make_shared<Dravo::WatchTestPatternList>("ITPList", true));
    // The installed list watch reports a "response" failure, and the directly registered watch
    // below reports a "watch" failure. Each names its own command class as failureTypeName.
    EXPECT_EQ(list.failureKind, "response");
    EXPECT_EQ(list.failureTypeName, dravoName("WatchTestPatternList"));
    const Outcome pattern = bench.run(std::make_shared<Dravo::WatchTestPattern>("ITP", true));
    EXPECT_EQ(pattern.failureKind, "watch");
    EXPECT_EQ(pattern.failureTypeName, dravoName("WatchTestPattern"));
}

} // namespace
} // namespace HandlerBench
