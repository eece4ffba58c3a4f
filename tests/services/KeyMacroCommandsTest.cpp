// Injected keys, the key watch, the function macro list and running a macro.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

std::vector<Row> keyRows()
{
    // RunFuncMacro is the only row here that waits with Wait::Callback. The macro list renders
    // each sequence joined by dots, followed by =name.
    return {
        setRow(dravoName("SetKey"), maker<Dravo::SetKey>(90), "key:injectVirtualKey", R"({"keyCode":90})",
               Wait::Unconditional),
        watchRow(dravoName("WatchKeys"), watchMaker<Dravo::WatchKeys>("DravoDevice_WatchKeys"), "key:addListener",
                 "[]"),
        getRow<Dravo::GetFuncMacroList>(dravoName("GetFuncMacroList"), "key:getFuncMacroList", "[]",
                                        Wait::Unconditional,
                                        R"([{"name":"Warm up","seq":[1,2,3]},{"name":"Cool","seq":[4]}])",
                                        "{1.2.3=Warm up,4=Cool}"),
        setRow(dravoName("RunFuncMacro"), maker<Dravo::RunFuncMacro>(std::vector<int>{1, 2, 3}), "key:runFuncMacro",
               R"({"seq":[1,2,3]})", Wait::Callback),
    };
}

HANDLER_TABLE_TESTS_OVER(KeyMacroTable, keyRows, Over::Projector)

TEST(KeyMacroCommands, MacroListAnswerShapes)
{
    // When two entries share a sequence, the first name is kept. Entries lacking a name or a seq
    // are dropped, but an empty seq is kept. null gives an empty map, and an object or a string
    // gives no success.
    checkShapes<Dravo::GetFuncMacroList>({
        {R"([{"name":"First","seq":[1,2]},{"name":"Second","seq":[1,2]}])", "{1.2=First}", 1},
        {R"([{"name":"No keys"},{"seq":[5]},{"name":"Empty","seq":[]}])", "{=Empty}", 1},
        {"null", "{}", 1},
        {"{}", "-", 0},
        {R"("macros")", "-", 0},
        {R"([{"name":"Bad","seq":["one"]}])", "-", 0, 0, "Type is not convertible to int"},
    });
}

TEST(KeyMacroCommands, RequestsAsSent)
{
    Bench bench(Over::Projector);
    bench.comm->replyResult(parse("0"));
    // The sequence goes out compactly, in order; an empty one as [].
    Outcome run = bench.run(std::make_shared<Dravo::RunFuncMacro>(std::vector<int>{1, 2, 3}));
    // Checks the raw request text, not the parsed params, so compact spacing and the order of the
    // sequence are both checked.
    EXPECT_NE(run.request().text.find(R"("params":{"seq":[1,2,3]})"), std::string::npos) << run.request().text;
    run = bench.run(std::make_shared<Dravo::RunFuncMacro>(std::vector<int>{}));
    EXPECT_EQ(run.params(), parse(R"({"seq":[]})"));
    // The key listener sends no params whatever its flag.
    const Outcome watch = bench.run(std::make_shared<Dravo::WatchKeys>("DravoDevice_WatchKeys", false));
    EXPECT_EQ(watch.params(), parse("[]"));
}

} // namespace
} // namespace HandlerBench
