// The scan made of a received text before it is parsed: the values it counts
// (an upper bound of what the reader makes) and the top-level id it reads
// without parsing, across strings, escapes, comments and nesting, what it
// reads of a top-level error: its code and the literal of its message,
// whether the top level has a result, and which bound a text with too many
// values passes.

#include "protocol/ValueCountScan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Tavrenna::Ostrabel::Protocol::JsonRPC::ValueCountScan;

TEST(ValueCountScan, CountsValuesAndReadsOnlyAPlainTopLevelId)
{
    const struct Case {
        const char* text;
        std::size_t values;
        std::optional<int> id;
    } cases[] = {
        {R"({"id":5,"result":true})", 5, 5},
        {R"({"result":{"id":3},"id":-7})", 7, -7},
        {R"({"a":[1,22,[]],"b":{}})", 8, std::nullopt},
        {R"([{"id":5}])", 4, std::nullopt},
        {R"({"id":5,"id":"x"})", 5, std::nullopt},  // the reader keeps the last
        {R"({"id":"5","id":6})", 5, 6},
        {R"({"id":5.0})", 3, std::nullopt},
        {R"({"id":1e3})", 3, std::nullopt},
        {R"({"id":2147483647})", 3, 2147483647},
        {R"({"id":-2147483648})", 3, -2147483647 - 1},
        {R"({"id":2147483648})", 3, std::nullopt},
        {R"({"id":[7]})", 4, std::nullopt},
        {R"({"idx":4})", 3, std::nullopt},
        {R"({"\u0069d":4})", 3, std::nullopt},
        {R"({"a":"\\","id":4})", 5, 4},        // an escaped backslash ends no string
        {R"({"a":"x\"id\":9 [[["})", 3, std::nullopt},
        {"{ \"id\" :\n 8 , \"r\" : [ ] }", 5, 8},
        {"{/* \"id\":1 [[ */\"id\":2 // \"id\":3 [[\n}", 3, 2},
        {R"({"id":4}{"id":9})", 6, 4},         // what follows the first value
        {R"("unterminated [[[)", 1, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const ValueCountScan scan(text.data(), text.size());
        EXPECT_EQ(scan.values(), c.values);
        EXPECT_EQ(scan.id(), c.id);
        EXPECT_EQ(scan.bytes(), text.size());
    }
}

TEST(ValueCountScan, ReadsTheTopLevelErrorsCodeAndMessage)
{
    const struct Case {
        const char* text;
        bool hasError;
        std::optional<int> code;
        const char* message; // the literal, quotes included
    } cases[] = {
        {R"({"id":1,"error":{"code":1,"data":[[[]]],"message":"Not Powered On"}})", true, 1, R"("Not Powered On")"},
        {R"({"error":{"message":"a \"quoted\" \\ text","code":-3},"id":2})", true, -3,
         R"("a \"quoted\" \\ text")"},
        {R"({"error":"Busy","id":3})", true, std::nullopt, R"("Busy")"},
        {R"({"error":{"code":7,"data":{"message":"inner"}}})", true, 7, ""},
        {R"({"error":{"code":"7","message":5}})", true, std::nullopt, ""},
        {R"({"error":{"message":"first"},"error":{"code":2}})", true, 2, ""}, // the reader keeps the last
        // Only an object or a text is an error: null (beside a result, the
        // success of JSON-RPC 1.0) or any other value is none.
        {R"({"error":null})", false, std::nullopt, ""},
        {R"({"result":0,"error":null,"id":5})", false, std::nullopt, ""},
        {R"({"error":{"code":1,"message":"first"},"error":null})", false, std::nullopt, ""},
        {R"({"error":5})", false, std::nullopt, ""},
        {R"({"error":[{"message":"x"}]})", false, std::nullopt, ""},
        {R"({"error":true})", false, std::nullopt, ""},
        {R"({"result":{"error":{"code":1,"message":"nested"}}})", false, std::nullopt, ""},
        {R"([{"error":{"code":1,"message":"in an array"}}])", false, std::nullopt, ""},
        {R"({"error":{"code":1,"message":"unterminated)", true, 1, ""},
        {R"({"id":4,"result":true})", false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const ValueCountScan scan(text.data(), text.size());
        EXPECT_EQ(scan.hasError(), c.hasError);
        EXPECT_EQ(scan.errorCode(), c.code);
        EXPECT_EQ(std::string(scan.errorMessage()), c.message);
    }
}

// Whether the top-level object has a "result", of any value and wherever it
// stands: an answer with a result is an answer, whatever error it carries.
TEST(ValueCountScan, ReadsWhetherTheTopLevelObjectHasAResult)
{
    const struct Case {
        const char* text;
        bool hasResult;
    } cases[] = {
        {R"({"id":1,"result":[0,0]})", true},
        {R"({"error":{"code":7,"message":"Busy"},"result":0})", true},
        {R"({"result":{},"error":"Busy"})", true},
        {R"({"result":null,"id":1})", true},
        {R"({ "result" : "x" , "error" : {} })", true},
        {R"({"result":1,"result":2})", true},
        {R"({"id":1,"error":{"result":0}})", false},
        {R"({"id":1,"value":{"result":0}})", false},
        {R"({"id":1,"note":""result":0"})", false},
        {R"({"id":1,"resulting":0})", false},
        {R"([{"result":0}])", false},
        {R"({"id":4}{"result":0})", false}, // what follows the first value
        {R"({/* "result":0 */"id":1})", false},
        {R"({"error":"x"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const ValueCountScan scan(text.data(), text.size());
        EXPECT_EQ(scan.hasResult(), c.hasResult);
    }
}

// A text with too many values is told by its length and the bound it passed:
// the values its length allows or, where that is more, the most any message
// may make.
TEST(ValueCountScan, SaysWhichBoundATextWithTooManyValuesPasses)
{
    const auto flat = [](const char* value, std::size_t count) {
        std::string text = R"({"id":1,"result":[)";
        for (std::size_t i = 0; i < count; ++i)
            text += i == 0 ? value : std::string(",") + value;
        return text + "]}";
    };
    const struct Case {
        const char* name;
        std::string text;
        const char* said; // empty: the text is read
    } cases[] = {
        {"120,000 zeros", flat("0", 120000),
         "its 240019 bytes would make more than 113539 values, the most their length allows"},
        {"600,000 ones", flat("1", 600000),
         "its 1200019 bytes would make more than 262144 values, the most any message may make"},
        {"40,000 zeros", flat("0", 40000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueCountScan scan(c.text.data(), c.text.size());
        ASSERT_EQ(scan.tooManyValues(), *c.said != '\0');
        if (scan.tooManyValues())
            EXPECT_EQ(scan.tooManyValuesText(), c.said);
    }
}
