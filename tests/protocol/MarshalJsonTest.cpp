/*
 * Tests the MarshalJson registry, which converts between JSON values and C++ values named by a
 * type string and passed as void pointers. convert runs the whole path for one row: fromJson
 * allocates a value of the named type, toJson writes it back as JSON, and destroy frees it under
 * the same name. Any ParseException along the way is recorded by its dynamic type. The matrix
 * compares written-back JSON with sameJson, so integers match by value whether they are stored
 * signed or unsigned. Other tests cover null, the set of registered names, create and destroy,
 * unknown names, the JSON kinds toJson chooses, wide strings, and float round trips through
 * request text.
 */
#include "protocol/MarshalJson.h"
#include "protocol/ParseExceptions.h"
#include "protocol/TavrennaPlainWriter.h"

#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeindex>
#include <vector>

using namespace Tavrenna::Ostrabel::Protocol::Exceptions;
using Tavrenna::Ostrabel::Protocol::JsonRPC::MarshalJson;
using ProtocolTestSupport::J;

namespace {

// The 21 type names the registry must know, spelled exactly as the registry matches them. The
// registration and create tests loop over this list.
const std::vector<std::string> ALL_TYPES = {
    "char", "short", "int", "long long",
    "unsigned char", "unsigned short", "unsigned int", "unsigned long long",
    "float", "double", "bool", "std::string", "std::wstring",
    "std::vector<char>", "std::vector<short>", "std::vector<int>", "std::vector<long long>",
    "std::vector<unsigned char>", "std::vector<unsigned short>", "std::vector<unsigned int>",
    "std::vector<unsigned long long>",
};

// Integers compare by value whether they are held signed or unsigned; every
// other kind compares by kind and value.
bool sameJson(const Json::Value& a, const Json::Value& b)
{
    // The !isBool() test keeps booleans off the integer path, so true never equals the integer 1
    // here; booleans are compared by kind and value below.
    const bool aInt = a.isIntegral() && !a.isBool();
    const bool bInt = b.isIntegral() && !b.isBool();
    // When both values fit Int64 they compare as Int64; otherwise both must fit UInt64. An integer
    // that fits only one of the two is unequal to the other: -1 fits only Int64 and
    // 18446744073709551615 fits only UInt64, so that pair returns false.
    if (aInt && bInt) {
        if (a.isInt64() && b.isInt64())
            return a.asInt64() == b.asInt64();
        if (a.isUInt64() && b.isUInt64())
            return a.asUInt64() == b.asUInt64();
        return false;
    }
    if (a.type() != b.type())
        return false;
    // Arrays are compared element by element through sameJson, so integer elements get the same
    // signed-or-unsigned leniency; every other kind, objects included, falls to the library's ==.
    if (a.isArray()) {
        if (a.size() != b.size())
            return false;
        for (Json::ArrayIndex i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// Used only in failure messages, to print what a conversion gave and what was expected.
std::string show(const Json::Value& v)
{
    return Json::TavrennaPlainWriter().write(v);
}

// exception starts as typeid(void) and changes only when a ParseException is caught, so comparing
// it with typeid(void) tells whether anything was thrown.
struct Outcome {
    bool threw = false;
    std::type_index exception = typeid(void);
    Json::Value value; // the converted value written back as JSON
};

// typeid on the caught reference gives the dynamic type, so a row can demand an exact subclass
// such as ParseToIntException rather than any ParseException. Exceptions that are not
// ParseException propagate out of the test.
Outcome convert(const Json::Value& json, const std::string& type)
{
    Outcome outcome;
    MarshalJson& registry = MarshalJson::instance();
    try {
        void* value = registry.fromJson(json, type);
        outcome.value = registry.toJson(type, value);
        registry.destroy(type, value);
    } catch (const ParseException& e) {
        outcome.threw = true;
        outcome.exception = typeid(e);
    }
    return outcome;
}

// A row whose exception stays typeid(void) must convert and is compared with expected; otherwise
// expected is ignored.
struct Row {
    const char* json;
    const char* type;
    Json::Value expected;                  // used when no exception is expected
    std::type_index exception = typeid(void);
};

Row accept(const char* json, const char* type, Json::Value expected)
{
    return Row{json, type, std::move(expected)};
}

// The exception type is a template argument, so typeid can name it without an object of that type.
template <typename E>
Row reject(const char* json, const char* type)
{
    return Row{json, type, Json::Value(), typeid(E)};
}

Json::Value I(long long v) { return Json::Value(static_cast<Json::Int64>(v)); }
Json::Value U(unsigned long long v) { return Json::Value(static_cast<Json::UInt64>(v)); }
Json::Value D(double v) { return Json::Value(v); }

} // namespace

// Every kind of JSON value against every kind of converter, including the
// narrowing of integers to their type's width.
TEST(MarshalJson, ConversionMatrix)
{
    // int refuses anything outside 32 bits, but the narrower types wrap. "200" as char gives 200 −
    // 256 = -56, "-129" gives -129 + 256 = 127, "300.7" truncates to 300 and then gives 300 − 256
    // = 44, and "70000" as short gives 70000 − 65536 = 4464. Unsigned types wrap the same way
    // ("65536" as unsigned short gives 0) yet still refuse negatives such as "-1". A float keeps
    // 24 bits of significand, so "16777217" becomes 16777216. "1e300" as float becomes infinity
    // rather than being refused.
    const std::vector<Row> rows = {
        // signed integer converters
        accept("5", "int", I(5)),
        accept("-7", "int", I(-7)),
        accept("2147483647", "int", I(2147483647)),
        accept("-2147483648", "int", I(-2147483647LL - 1)),
        reject<ParseToIntException>("2147483648", "int"),
        reject<ParseToIntException>("-2147483649", "int"),
        accept("3.9", "int", I(3)),
        accept("-3.9", "int", I(-3)),
        accept("2147483647.0", "int", I(2147483647)),
        accept("-2147483648.0", "int", I(-2147483647LL - 1)),
        reject<ParseToIntException>("2147483647.5", "int"),
        reject<ParseToIntException>("-2147483648.5", "int"),
        reject<ParseToIntException>("1e10", "int"),
        accept("true", "int", I(1)),
        accept("false", "int", I(0)),
        reject<ParseToIntException>("\"5\"", "int"),
        reject<ParseToIntException>("[1]", "int"),
        reject<ParseToIntException>("{}", "int"),
        accept("200", "char", I(-56)),
        accept("-129", "char", I(127)),
        accept("300.7", "char", I(44)),
        accept("70000", "short", I(4464)),
        accept("-32769", "short", I(32767)),
        reject<ParseToIntException>("\"a\"", "char"),
        reject<ParseToIntException>("[]", "short"),
        // 64-bit signed: the whole 64-bit range, reals too
        accept("9223372036854775807", "long long", I(9223372036854775807LL)),
        accept("-9223372036854775808", "long long", I(-9223372036854775807LL - 1)),
        accept("5000000000", "long long", I(5000000000LL)),
        accept("-5000000000", "long long", I(-5000000000LL)),
        accept("1e15", "long long", I(1000000000000000LL)),
        accept("-2.5", "long long", I(-2)),
        reject<ParseToIntException>("9223372036854775808", "long long"),
        reject<ParseToIntException>("1e19", "long long"),
        reject<ParseToIntException>("\"1\"", "long long"),
        accept("true", "long long", I(1)),
        // unsigned integer converters
        accept("300", "unsigned char", I(44)),
        accept("65536", "unsigned short", I(0)),
        accept("65535.9", "unsigned short", I(65535)),
        accept("4294967295", "unsigned int", U(4294967295u)),
        accept("0", "unsigned int", U(0)),
        reject<ParseToUIntException>("-1", "unsigned int"),
        reject<ParseToUIntException>("-1", "unsigned char"),
        reject<ParseToUIntException>("4294967296", "unsigned int"),
        accept("3.9", "unsigned int", U(3)),
        accept("4294967295.0", "unsigned int", U(4294967295u)),
        reject<ParseToUIntException>("4294967295.5", "unsigned int"),
        reject<ParseToUIntException>("-0.5", "unsigned int"),
        accept("true", "unsigned int", U(1)),
        accept("false", "unsigned char", I(0)),
        reject<ParseToUIntException>("\"1\"", "unsigned int"),
        reject<ParseToUIntException>("[1]", "unsigned short"),
        reject<ParseToUIntException>("{}", "unsigned int"),
        // 64-bit unsigned: the whole 64-bit range
        accept("18446744073709551615", "unsigned long long", U(18446744073709551615ull)),
        accept("5000000000", "unsigned long long", U(5000000000ull)),
        accept("1e19", "unsigned long long", U(10000000000000000000ull)),
        reject<ParseToUIntException>("18446744073709551616", "unsigned long long"),
        reject<ParseToUIntException>("-1", "unsigned long long"),
        reject<ParseToUIntException>("\"1\"", "unsigned long long"),
        // real converters
        accept("5", "double", D(5.0)),
        accept("-3", "double", D(-3.0)),
        accept("18446744073709551615", "double", D(18446744073709551615.0)),
        accept("2.5", "double", D(2.5)),
        accept("true", "double", D(1.0)),
        accept("false", "double", D(0.0)),
        accept("0.1", "float", D(static_cast<double>(0.1f))),
        accept("16777217", "float", D(16777216.0)),
        accept("true", "float", D(1.0)),
        accept("1e300", "float", D(std::numeric_limits<double>::infinity())),
        accept("-1e300", "float", D(-std::numeric_limits<double>::infinity())),
        reject<ParseToRealException>("\"1.5\"", "double"),
        reject<ParseToRealException>("[]", "float"),
        reject<ParseToRealException>("{}", "double"),
        // boolean converter
        accept("0", "bool", Json::Value(false)),
        accept("2", "bool", Json::Value(true)),
        accept("-1", "bool", Json::Value(true)),
        accept("4294967296", "bool", Json::Value(true)),
        accept("0.0", "bool", Json::Value(false)),
        accept("0.5", "bool", Json::Value(true)),
        accept("true", "bool", Json::Value(true)),
        accept("false", "bool", Json::Value(false)),
        reject<ParseToBooleanException>("\"true\"", "bool"),
        reject<ParseToBooleanException>("\"\"", "bool"),
        reject<ParseToBooleanException>("[]", "bool"),
        reject<ParseToBooleanException>("{}", "bool"),
        // string converters: numbers are refused
        accept("\"abc\"", "std::string", Json::Value("abc")),
        accept("\"\"", "std::string", Json::Value("")),
        accept("\"a\\u0000b\"", "std::string", Json::Value(std::string("a\0b", 3))),
        accept("true", "std::string", Json::Value("true")),
        accept("false", "std::string", Json::Value("false")),
        reject<ParseToStringException>("5", "std::string"),
        reject<ParseToStringException>("-5", "std::string"),
        reject<ParseToStringException>("4294967296", "std::string"),
        reject<ParseToStringException>("5.5", "std::string"),
        reject<ParseToStringException>("[]", "std::string"),
        reject<ParseToStringException>("{}", "std::string"),
        accept("\"Gr\\u00fc\\u00dfe \\u20ac \\ud83d\\ude00\"", "std::wstring",
            Json::Value("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80")),
        accept("true", "std::wstring", Json::Value("true")),
        reject<ParseToStringException>("5", "std::wstring"),
        reject<ParseToStringException>("[\"a\"]", "std::wstring"),
        reject<ParseToStringException>("{}", "std::wstring"),
        // vector converters
        accept("[1,2,3]", "std::vector<int>", J("[1,2,3]")),
        accept("[]", "std::vector<int>", J("[]")),
        accept("[200,-129,true]", "std::vector<char>", J("[-56,127,1]")),
        accept("[70000,2.9]", "std::vector<short>", J("[4464,2]")),
        accept("[9223372036854775807,-9223372036854775808]", "std::vector<long long>",
            J("[9223372036854775807,-9223372036854775808]")),
        accept("[300,0,255]", "std::vector<unsigned char>", J("[44,0,255]")),
        accept("[65536,65535]", "std::vector<unsigned short>", J("[0,65535]")),
        accept("[4294967295]", "std::vector<unsigned int>", J("[4294967295]")),
        accept("[18446744073709551615]", "std::vector<unsigned long long>", J("[18446744073709551615]")),
        reject<ParseToIntException>("[1,\"x\"]", "std::vector<int>"),
        reject<ParseToIntException>("[1,[2]]", "std::vector<int>"),
        reject<ParseToIntException>("[2147483648]", "std::vector<int>"),
        reject<ParseToUIntException>("[300,-1]", "std::vector<unsigned char>"),
        reject<ParseToUIntException>("[4294967296]", "std::vector<unsigned int>"),
        // a null element has no value and is refused
        reject<ParseToIntException>("[1,null]", "std::vector<int>"),
        reject<ParseToUIntException>("[null]", "std::vector<unsigned long long>"),
        reject<ParseToVectorException>("{}", "std::vector<int>"),
        reject<ParseToVectorException>("{\"0\":1}", "std::vector<unsigned char>"),
        reject<ParseToVectorException>("\"12\"", "std::vector<char>"),
        reject<ParseToVectorException>("5", "std::vector<long long>"),
        reject<ParseToVectorException>("2.5", "std::vector<short>"),
        reject<ParseToVectorException>("true", "std::vector<unsigned int>"),
    };

    // Each row is traced with its type and text. On a mismatch the message shows what was
    // produced: the written-back value when a throw was expected, or the exception's
    // implementation-defined type name when success was expected.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " from " + row.json);
        const Outcome outcome = convert(J(row.json), row.type);
        // A row that expects an exception passes only if a throw happened and the dynamic type
        // equals the expected one exactly.
        if (row.exception != typeid(void)) {
            EXPECT_TRUE(outcome.threw) << "gave " << show(outcome.value);
            EXPECT_EQ(outcome.exception, row.exception) << outcome.exception.name();
        } else {
            EXPECT_FALSE(outcome.threw) << outcome.exception.name();
            EXPECT_TRUE(sameJson(outcome.value, row.expected))
                << "gave " << show(outcome.value) << ", expected " << show(row.expected);
        }
    }
}

// For every registered name, fromJson of null returns nullptr rather than an allocated default,
// and toJson of nullptr returns null. Nothing is allocated, so nothing is destroyed.
TEST(MarshalJson, NullGivesNoValueForEveryType)
{
    MarshalJson& registry = MarshalJson::instance();
    for (const auto& type : ALL_TYPES) {
        SCOPED_TRACE(type);
        EXPECT_EQ(registry.fromJson(Json::Value(), type), nullptr);
        EXPECT_TRUE(registry.toJson(type, nullptr).isNull());
    }
}

// Names are matched as exact strings. A doubled or trailing space, a short form such as "string"
// or "wstring", a type outside the list such as "long", and a vector of an element type not on the
// list are all unknown.
TEST(MarshalJson, RegistryHoldsExactlyTheTwentyOneNames)
{
    MarshalJson& registry = MarshalJson::instance();
    for (const auto& type : ALL_TYPES)
        EXPECT_TRUE(registry.isRegistered(type)) << type;
    for (const char* type : {"long", "string", "", "Int", "unsigned", "long  long", "std::vector<bool>",
             "std::vector<float>", "std::vector<std::string>", "wstring", "std::string "})
        EXPECT_FALSE(registry.isRegistered(type)) << type;
}

// create must return a non-null pointer to a value-initialised object. toJson of it then gives an
// empty array for vectors, an empty string for the two string types, false for bool, and zero for
// every numeric type; the zero check goes through asDouble so int, uint and real kinds all pass.
TEST(MarshalJson, CreateGivesValueInitialisedValuesAndDestroyFreesThem)
{
    MarshalJson& registry = MarshalJson::instance();
    for (const auto& type : ALL_TYPES) {
        SCOPED_TRACE(type);
        void* value = registry.create(type);
        ASSERT_NE(value, nullptr);
        const Json::Value json = registry.toJson(type, value);
        if (type.rfind("std::vector", 0) == 0)
            EXPECT_TRUE(json.isArray() && json.empty());
        else if (type == "std::string" || type == "std::wstring")
            EXPECT_EQ(json, Json::Value(""));
        else if (type == "bool")
            EXPECT_EQ(json, Json::Value(false));
        else
            EXPECT_EQ(json.asDouble(), 0.0);
        // Freeing the created value, and then calling destroy with nullptr for the same name, must
        // both succeed without throwing.
        registry.destroy(type, value);
        registry.destroy(type, nullptr);
    }
}

TEST(MarshalJson, UnknownNamesThrowWithTheName)
{
    // The expected message ends with the name between "( " and " )", so for the empty name it ends
    // "(  )".
    MarshalJson& registry = MarshalJson::instance();
    const std::string prefix = "An error occurred while parsing: The type to be parsed is unknown. Type: ( ";
    // create with the empty name returns nullptr without throwing, while destroy with the same
    // name throws; create("long") throws as well.
    EXPECT_EQ(registry.create(""), nullptr);
    try {
        registry.destroy("", nullptr);
        ADD_FAILURE() << "destroy of the empty name did not throw";
    } catch (const UnknownTypeParseException& e) {
        EXPECT_EQ(std::string(e.what()), prefix + " )");
    }
    try {
        registry.create("long");
        ADD_FAILURE();
    } catch (const UnknownTypeParseException& e) {
        EXPECT_EQ(std::string(e.what()), prefix + "long )");
    }
    // The address of an int is passed under the unknown name "string"; the call must throw for the
    // name whatever the pointer points to.
    int five = 5;
    EXPECT_THROW(registry.toJson("string", &five), UnknownTypeParseException);
    EXPECT_THROW(registry.fromJson(Json::Value(), "long"), UnknownTypeParseException);
    EXPECT_THROW(registry.fromJson(Json::Value(5), "Int"), UnknownTypeParseException);
    EXPECT_THROW(registry.destroy("string", nullptr), UnknownTypeParseException);
}

TEST(MarshalJson, ToJsonGivesTheDocumentedKinds)
{
    // Each case passes the address of a local value and checks both the JSON kind and the value
    // toJson returns. char, int and unsigned short come back as intValue, long long comes back as
    // an Int64 intValue even at its minimum, unsigned int and unsigned long long come back as
    // uintValue, and float is widened to double as realValue.
    MarshalJson& registry = MarshalJson::instance();
    const int five = 5;
    const char c = -56;
    const unsigned short us = 65535;
    const unsigned int ui = 4294967295u;
    const long long ll = std::numeric_limits<long long>::min();
    const unsigned long long ull = std::numeric_limits<unsigned long long>::max();
    const float f = 0.1f;
    const double d = -2.5;
    const bool b = true;
    const std::string empty;
    // Built with length 3 so that the NUL and the final byte both survive; toJson must return a
    // string of exactly those three bytes.
    const std::string bytes("a\0\xff", 3);
    const std::vector<unsigned char> uv = {1, 2, 255};
    const std::vector<long long> lv = {std::numeric_limits<long long>::max()};
    const std::vector<int> none;

    struct Case {
        const char* type;
        const void* value;
        Json::ValueType kind;
        Json::Value expected;
    };
    // The last case passes nullptr for double and expects a null value, the same rule the null
    // test checks for every name.
    const std::vector<Case> cases = {
        {"int", &five, Json::intValue, Json::Value(5)},
        {"char", &c, Json::intValue, Json::Value(-56)},
        {"unsigned short", &us, Json::intValue, Json::Value(65535)},
        {"unsigned int", &ui, Json::uintValue, Json::Value(4294967295u)},
        {"long long", &ll, Json::intValue, Json::Value(Json::Int64(ll))},
        {"unsigned long long", &ull, Json::uintValue, Json::Value(Json::UInt64(ull))},
        {"float", &f, Json::realValue, Json::Value(static_cast<double>(f))},
        {"double", &d, Json::realValue, Json::Value(-2.5)},
        {"bool", &b, Json::booleanValue, Json::Value(true)},
        {"std::string", &empty, Json::stringValue, Json::Value("")},
        {"std::string", &bytes, Json::stringValue, Json::Value(bytes)},
        {"std::vector<int>", &none, Json::arrayValue, Json::Value(Json::arrayValue)},
        {"double", nullptr, Json::nullValue, Json::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Json::Value json = registry.toJson(c.type, c.value);
        EXPECT_EQ(json.type(), c.kind);
        EXPECT_EQ(json, c.expected);
    }

    // Each element of an unsigned char vector comes back as intValue, including 255, so the array
    // equals the one J parses from "[1,2,255]".
    const Json::Value bytesJson = registry.toJson("std::vector<unsigned char>", &uv);
    ASSERT_EQ(bytesJson.size(), 3u);
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        EXPECT_EQ(bytesJson[i].type(), Json::intValue);
    EXPECT_EQ(bytesJson, J("[1,2,255]"));
    // The largest long long survives inside a vector as an Int64 element.
    EXPECT_EQ(registry.toJson("std::vector<long long>", &lv)[0].asInt64(), std::numeric_limits<long long>::max());
}

TEST(MarshalJson, WideStringsAreUtf8OnTheJsonSide)
{
    MarshalJson& registry = MarshalJson::instance();
    // The wide and UTF-8 literals hold the same text in the two encodings. toJson must produce the
    // UTF-8 form, and fromJson must restore the wide form exactly.
    const std::wstring wide = L"Gr\u00fc\u00dfe \u20ac \U0001F600";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";

    EXPECT_EQ(registry.toJson("std::wstring", &wide), Json::Value(utf8));
    // fromJson returns a void pointer. The caller casts it to the type the name stands for and
    // owns the object until destroy is called with the same name.
    auto* back = static_cast<std::wstring*>(registry.fromJson(Json::Value(utf8), "std::wstring"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, wide);
    registry.destroy("std::wstring", back);

    // Text that cannot be converted becomes empty rather than half-converted.
    for (const std::string& bad : {std::string("a\xff"), std::string("\xC3"), std::string("\xC0\xAF"),
             std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80")}) {
        // Even for text that cannot be converted, fromJson returns an allocated, empty wide
        // string, which must be destroyed like any other.
        auto* w = static_cast<std::wstring*>(registry.fromJson(Json::Value(bad), "std::wstring"));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->empty());
        registry.destroy("std::wstring", w);
    }
    // In the other direction, a lone surrogate unit (0xD800), or a unit above the Unicode range
    // (0x110000) after valid text, makes toJson give an empty string rather than a partial one.
    for (const std::wstring& bad : {std::wstring(1, wchar_t(0xD800)), std::wstring(L"a") + wchar_t(0x110000)})
        EXPECT_EQ(registry.toJson("std::wstring", &bad), Json::Value(""));
    // An empty wide string gives an empty JSON string.
    const std::wstring emptyWide;
    EXPECT_EQ(registry.toJson("std::wstring", &emptyWide), Json::Value(""));
}

TEST(MarshalJson, FloatsSurviveTheRoundTripThroughRequestText)
{
    MarshalJson& registry = MarshalJson::instance();
    // Each float is written to text by the plain writer, parsed again with J and converted back,
    // and it must compare equal, so the writer has to print enough digits. The set covers the
    // largest and smallest normal floats, a subnormal (1e-45f), zero, and 16777217.0f, which
    // already rounds to 16777216 as a float literal.
    for (const float f : {0.1f, -1.5f, 1e-30f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, 16777217.0f, 0.0f}) {
        SCOPED_TRACE(f);
        const std::string text = Json::TavrennaPlainWriter().write(registry.toJson("float", &f));
        auto* back = static_cast<float*>(registry.fromJson(J(text), "float"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(*back, f);
        registry.destroy("float", back);
    }
}

TEST(MarshalJson, CopiesShareTheEntriesOfTheRegistry)
{
    // The copy is built from the singleton and is asked directly for a registered name and a
    // conversion.
    MarshalJson copy(MarshalJson::instance());
    EXPECT_TRUE(copy.isRegistered("std::vector<int>"));
    auto* v = static_cast<std::vector<int>*>(copy.fromJson(J("[4,5]"), "std::vector<int>"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, (std::vector<int>{4, 5}));
    // The vector allocated through the copy is freed through the singleton under the same name.
    MarshalJson::instance().destroy("std::vector<int>", v);
}
