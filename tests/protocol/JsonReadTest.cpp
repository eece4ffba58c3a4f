/*
 * Checks each JsonRead helper against a table of JSON texts. Each row parses its text with J, runs
 * the read chosen by the Read enum through outcome, and compares the result, rendered as text,
 * with an expected string. A read that throws std::runtime_error becomes "!" followed by its
 * message, so refusals and values are compared the same way. Further tests cover values built in
 * code, member lookup on values that are not objects, and element lookup past an array's end or on
 * anything that is not an array.
 */
#include "protocol/JsonRead.h"

#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using ProtocolTestSupport::J;

namespace {

// One enumerator for each JsonRead function that outcome can call; a table row picks one, and
// readName names it for the trace.
enum class Read { Int, UInt, String, Bool, Float, Double, ConvertibleToInt, ConvertibleToUInt, IsArray, Size };

// Feeds only SCOPED_TRACE, so a failing row shows which read it ran; the final "?" is reached only
// by a value outside the enumerators.
const char* readName(Read r)
{
    switch (r) {
    case Read::Int: return "asInt";
    case Read::UInt: return "asUInt";
    case Read::String: return "asString";
    case Read::Bool: return "asBool";
    case Read::Float: return "asFloat";
    case Read::Double: return "asDouble";
    case Read::ConvertibleToInt: return "isConvertibleToInt";
    case Read::ConvertibleToUInt: return "isConvertibleToUInt";
    case Read::IsArray: return "isArray";
    case Read::Size: return "size";
    }
    return "?";
}

// Prints a real with 17 significant digits, enough to tell any two doubles apart, so real rows
// compare exactly: -2.9 read as double prints as -2.8999999999999999, and an infinite result
// prints as "inf", as the 1e300 float row expects.
std::string number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The outcome of one read as text: the value, or "!" and the failure text.
std::string outcome(const Json::Value& value, Read read)
{
    // Only std::runtime_error is caught, so a read that throws any other type escapes the loop and
    // gtest reports the test as failed instead of comparing the row.
    try {
        switch (read) {
        case Read::Int: return std::to_string(JsonRead::asInt(value));
        case Read::UInt: return std::to_string(JsonRead::asUInt(value));
        case Read::String: return "'" + JsonRead::asString(value) + "'";
        case Read::Bool: return JsonRead::asBool(value) ? "true" : "false";
        case Read::Float: return number(JsonRead::asFloat(value));
        case Read::Double: return number(JsonRead::asDouble(value));
        case Read::ConvertibleToInt: return JsonRead::isConvertibleToInt(value) ? "true" : "false";
        case Read::ConvertibleToUInt: return JsonRead::isConvertibleToUInt(value) ? "true" : "false";
        case Read::IsArray: return JsonRead::isArray(value) ? "true" : "false";
        case Read::Size: return std::to_string(JsonRead::size(value));
        }
    } catch (const std::runtime_error& e) {
        return std::string("!") + e.what();
    }
    // Reached only when read is outside the enumerators, since every case of the switch returns.
    return "?";
}

// One table row: the JSON text, the read to run on it, and the expected outcome text, which is
// either a value or one of the "!" failure strings below.
struct Row {
    const char* json;
    Read read;
    std::string expected;
};

// Failure texts carry the "!" prefix that outcome adds, so each one must equal the thrown
// exception's what() exactly.
const std::string INT_RANGE = "!unsigned integer out of signed int range";
const std::string REAL_RANGE = "!Real out of signed integer range";
const std::string NOT_INT = "!Type is not convertible to int";
const std::string NOT_UINT = "!Type is not convertible to uint";
const std::string NOT_STRING = "!Type is not convertible to string";
const std::string NOT_FLOAT = "!Type is not convertible to float";
const std::string NOT_DOUBLE = "!Type is not convertible to double";

} // namespace

TEST(JsonRead, ReadRules)
{
    using R = Read;
    // Within each group, reals truncate toward zero (2.9 gives 2, -2.9 gives -2), but a fractional
    // real past the 32-bit range fails even when its truncation would fit: 2147483647.5 is
    // refused, though 2147483647.0 passes. Text holding digits such as "12" is still not an
    // integer, and asString refuses every number while turning booleans into 'true' and 'false'
    // and null into ''. Float rows build their expectation with number(-2.9f), so the widened
    // single-precision value is what gets compared.
    const std::vector<Row> rows = {
        // integer
        {"0", R::Int, "0"},
        {"2147483647", R::Int, "2147483647"},
        {"-2147483648", R::Int, "-2147483648"},
        {"2147483648", R::Int, INT_RANGE},
        {"-2147483649", R::Int, INT_RANGE},
        {"18446744073709551615", R::Int, INT_RANGE},
        {"2147483647.0", R::Int, "2147483647"},
        {"2147483647.5", R::Int, REAL_RANGE},
        {"-2147483648.0", R::Int, "-2147483648"},
        {"-2147483648.5", R::Int, REAL_RANGE},
        {"2.9", R::Int, "2"},
        {"-2.9", R::Int, "-2"},
        {"1e300", R::Int, REAL_RANGE},
        {"true", R::Int, "1"},
        {"false", R::Int, "0"},
        {"null", R::Int, "0"},
        {"\"x\"", R::Int, NOT_INT},
        {"\"12\"", R::Int, NOT_INT},
        {"[]", R::Int, NOT_INT},
        {"{}", R::Int, NOT_INT},
        // unsigned integer
        {"4294967295", R::UInt, "4294967295"},
        {"2147483648", R::UInt, "2147483648"},
        {"4294967296", R::UInt, "!unsigned integer out of UInt range"},
        {"-1", R::UInt, "!Negative integer can not be converted to unsigned integer"},
        {"-2147483649", R::UInt, "!Negative integer can not be converted to unsigned integer"},
        {"4294967295.0", R::UInt, "4294967295"},
        {"4294967295.5", R::UInt, "!Real out of unsigned integer range"},
        {"-0.5", R::UInt, "!Real out of unsigned integer range"},
        {"2.9", R::UInt, "2"},
        {"true", R::UInt, "1"},
        {"null", R::UInt, "0"},
        {"\"x\"", R::UInt, NOT_UINT},
        {"[]", R::UInt, NOT_UINT},
        {"{}", R::UInt, NOT_UINT},
        // text
        {"\"x\"", R::String, "'x'"},
        {"\"\"", R::String, "''"},
        {"null", R::String, "''"},
        {"true", R::String, "'true'"},
        {"false", R::String, "'false'"},
        {"2147483647", R::String, NOT_STRING},
        {"2147483648", R::String, NOT_STRING},
        {"-2147483649", R::String, NOT_STRING},
        {"-2.9", R::String, NOT_STRING},
        {"[]", R::String, NOT_STRING},
        {"{}", R::String, NOT_STRING},
        // boolean
        {"null", R::Bool, "false"},
        {"0", R::Bool, "false"},
        {"2147483647", R::Bool, "true"},
        {"2147483648", R::Bool, "true"},
        {"-2147483649", R::Bool, "true"},
        {"0.0", R::Bool, "false"},
        {"-2.9", R::Bool, "true"},
        {"true", R::Bool, "true"},
        {"false", R::Bool, "false"},
        {"\"x\"", R::Bool, "true"},
        {"\"\"", R::Bool, "false"},
        {"\"false\"", R::Bool, "true"},
        {"[]", R::Bool, "false"},
        {"[0]", R::Bool, "true"},
        {"{}", R::Bool, "false"},
        {"{\"a\":null}", R::Bool, "true"},
        // real, single precision
        {"2147483647", R::Float, "2147483648"},
        {"2147483648", R::Float, "2147483648"},
        {"-2147483649", R::Float, "-2147483648"},
        {"2147483647.5", R::Float, "2147483648"},
        {"-2.9", R::Float, number(-2.9f)},
        {"0.1", R::Float, number(0.1f)},
        {"1e300", R::Float, "inf"},
        {"true", R::Float, "1"},
        {"null", R::Float, "0"},
        {"\"x\"", R::Float, NOT_FLOAT},
        {"[]", R::Float, NOT_FLOAT},
        {"{}", R::Float, NOT_FLOAT},
        // real, double precision
        {"2147483648", R::Double, "2147483648"},
        {"-2.9", R::Double, "-2.8999999999999999"},
        {"false", R::Double, "0"},
        {"null", R::Double, "0"},
        {"\"x\"", R::Double, NOT_DOUBLE},
        {"[]", R::Double, NOT_DOUBLE},
        {"{}", R::Double, NOT_DOUBLE},
        // int-convertible test: a whole number read as signed passes even
        // beyond the 32-bit range, where the integer read then fails
        {"null", R::ConvertibleToInt, "true"},
        {"2147483647", R::ConvertibleToInt, "true"},
        {"2147483648", R::ConvertibleToInt, "false"},
        {"-2147483649", R::ConvertibleToInt, "true"},
        {"2147483647.5", R::ConvertibleToInt, "false"},
        {"-2147483648.0", R::ConvertibleToInt, "true"},
        {"-2.9", R::ConvertibleToInt, "true"},
        {"1e10", R::ConvertibleToInt, "false"},
        {"true", R::ConvertibleToInt, "true"},
        {"\"x\"", R::ConvertibleToInt, "false"},
        {"\"1\"", R::ConvertibleToInt, "false"},
        {"[]", R::ConvertibleToInt, "false"},
        {"{}", R::ConvertibleToInt, "false"},
        // uint-convertible test
        {"null", R::ConvertibleToUInt, "true"},
        {"4294967295", R::ConvertibleToUInt, "true"},
        {"4294967296", R::ConvertibleToUInt, "false"},
        {"-1", R::ConvertibleToUInt, "false"},
        {"2.9", R::ConvertibleToUInt, "true"},
        {"-0.5", R::ConvertibleToUInt, "false"},
        {"true", R::ConvertibleToUInt, "true"},
        {"\"1\"", R::ConvertibleToUInt, "false"},
        {"[]", R::ConvertibleToUInt, "false"},
        // array test
        {"[]", R::IsArray, "true"},
        {"null", R::IsArray, "true"},
        {"{}", R::IsArray, "false"},
        {"\"x\"", R::IsArray, "false"},
        {"0", R::IsArray, "false"},
        // size
        {"[1,2,3]", R::Size, "3"},
        {"[]", R::Size, "0"},
        {"{\"a\":1,\"b\":null}", R::Size, "2"},
        {"null", R::Size, "0"},
        {"\"abc\"", R::Size, "0"},
        {"2147483648", R::Size, "0"},
        {"true", R::Size, "0"},
    };
    // Every row is checked even after a mismatch, because EXPECT_EQ does not stop the loop; the
    // trace names the read and its text.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(readName(row.read)) + " of " + row.json);
        // J throws std::logic_error on a text it cannot parse. outcome does not catch that, so a
        // malformed row text fails the whole test.
        EXPECT_EQ(outcome(J(row.json), row.read), row.expected);
    }
}

// Values built in code rather than parsed: an unsigned kind small enough
// for int, and text with an embedded NUL.
TEST(JsonRead, ValuesBuiltInCode)
{
    // A UInt holding 5 reads as an int because its value fits. A UInt holding 2147483648 is a
    // whole number but still not convertible to int.
    EXPECT_EQ(outcome(Json::Value(Json::UInt(5)), Read::Int), "5");
    EXPECT_EQ(outcome(Json::Value(Json::UInt(5)), Read::ConvertibleToInt), "true");
    EXPECT_EQ(outcome(Json::Value(Json::UInt(2147483648u)), Read::ConvertibleToInt), "false");
    // An Int64 of -1 is refused by asUInt with the same negative-integer message that a parsed -1
    // gets.
    EXPECT_EQ(outcome(Json::Value(Json::Int64(-1)), Read::UInt), "!Negative integer can not be converted to unsigned integer");
    // Both strings are built with an explicit length of 3, so the NUL stays inside; asString must
    // return all three bytes rather than stop at the NUL.
    EXPECT_EQ(JsonRead::asString(Json::Value(std::string("a\0b", 3))), std::string("a\0b", 3));
}

TEST(JsonRead, MemberAccessNeverThrowsOnValuesThatAreNoObject)
{
    // The fallback is a string, so a lookup that falls back shows as "default" and cannot be
    // mistaken for a member that holds null.
    const Json::Value fallback("default");
    // isMember says whether the key is present, member is the JSON text member must return (null
    // when absent), and got is the JSON text get must return with the fallback.
    struct Case {
        const char* json;
        const char* key;
        bool isMember;
        const char* member; // JSON text of the member, of get's result
        const char* got;
    };
    // A member holding null is present: isMember is true and get returns null, not the fallback. A
    // missing key, and every value that is not an object (arrays included), gives the fallback.
    // The empty key is an ordinary key when the object has it.
    const std::vector<Case> cases = {
        {"{\"a\":1}", "a", true, "1", "1"},
        {"{\"a\":null}", "a", true, "null", "null"},
        {"{\"a\":1}", "b", false, "null", "\"default\""},
        {"{}", "", false, "null", "\"default\""},
        {"{\"\":2}", "", true, "2", "2"},
        {"null", "a", false, "null", "\"default\""},
        {"5", "a", false, "null", "\"default\""},
        {"\"a\"", "a", false, "null", "\"default\""},
        {"true", "a", false, "null", "\"default\""},
        {"[1,2]", "0", false, "null", "\"default\""},
        {"[{\"a\":1}]", "a", false, "null", "\"default\""},
    };
    // Every lookup runs once with a C string key and once with a std::string key, so both
    // overloads must give the same answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json) + " [" + c.key + "]");
        const Json::Value value = J(c.json);
        const std::string key = c.key;
        EXPECT_EQ(JsonRead::isMember(value, c.key), c.isMember);
        EXPECT_EQ(JsonRead::isMember(value, key), c.isMember);
        EXPECT_EQ(JsonRead::member(value, c.key), J(c.member));
        EXPECT_EQ(JsonRead::member(value, key), J(c.member));
        // find returns a pointer only for a present member, and the pointer is dereferenced only
        // when it is not null.
        const Json::Value* found = JsonRead::find(value, c.key);
        EXPECT_EQ(found != nullptr, c.isMember);
        if (found)
            EXPECT_EQ(*found, J(c.member));
        EXPECT_EQ(JsonRead::get(value, c.key, fallback), J(c.got));
        EXPECT_EQ(JsonRead::get(value, key, fallback), J(c.got));
    }

    // A key with an embedded NUL is a key of its own.
    Json::Value object(Json::objectValue);
    // The key is built with length 3 so it keeps its NUL; lookups by "a" must therefore not match
    // it.
    object[std::string("a\0b", 3)] = 7;
    EXPECT_TRUE(JsonRead::isMember(object, std::string("a\0b", 3)));
    EXPECT_FALSE(JsonRead::isMember(object, "a"));
    EXPECT_EQ(JsonRead::member(object, std::string("a\0b", 3)), Json::Value(7));
}

// element gives null for an index past the end and for every value that is not an array, including
// an object whose only key is "0".
TEST(JsonRead, ElementAccessNeverThrows)
{
    const Json::Value array = J("[10,null,\"x\"]");
    EXPECT_EQ(JsonRead::element(array, 0), Json::Value(10));
    EXPECT_TRUE(JsonRead::element(array, 1).isNull());
    EXPECT_EQ(JsonRead::element(array, 2), Json::Value("x"));
    EXPECT_TRUE(JsonRead::element(array, 3).isNull());
    EXPECT_TRUE(JsonRead::element(J("{\"0\":1}"), 0).isNull());
    EXPECT_TRUE(JsonRead::element(J("\"abc\""), 0).isNull());
    // A default-constructed value is null, and element on it still gives null.
    EXPECT_TRUE(JsonRead::element(Json::Value(), 0).isNull());
    // Reading past the end adds nothing to the array.
    EXPECT_EQ(array.size(), 3u);
}
