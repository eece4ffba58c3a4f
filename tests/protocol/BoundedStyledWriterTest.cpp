// The bounded styled writer writes what the JSON library's styled writer
// writes, byte for byte, for every value that fits its bound (comments and
// text of every kind included, read as a reply is read); past the bound it
// keeps the whole's first bytes and marks the cut with the whole's length,
// which it counts without building the whole.

#include "protocol/BoundedStyledWriter.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <string>

using Tavrenna::Ostrabel::Protocol::BoundedStyledWriter;

namespace {

// A value as a reply's is read: comments kept.
Json::Value read(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text.data(), text.data() + text.size(), value, true))
        throw std::logic_error("bad JSON in test: " + text);
    return value;
}

std::string styled(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

// An array nested depth deep around a short one.
std::string nested(int depth, const std::string& inner)
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

TEST(BoundedStyledWriterTest, WritesWhatTheStyledWriterWrites)
{
    const struct {
        const char* name;
        std::string json;
    } cases[] = {
        {"null", "null"},
        {"numbers", "[0, -1, 4294967295, 18446744073709551615, -9223372036854775808, 0.1, -2.5e-300, 1e300, 3.0]"},
        {"booleans", "{\"a\": true, \"b\": false}"},
        {"an ordinary refusal", R"({"id":7,"jsonrpc":"2.0","error":{"code":-32000,"message":"Not Powered On"}})"},
        {"an ordinary answer", R"({"id":3,"jsonrpc":"2.0","result":{"value":[1,2,3],"name":"Lobby","on":true}})"},
        {"empty containers", R"({"a":[],"b":{},"c":[[],{}],"d":[[]]})"},
        {"objects in arrays", R"([{"a":1},{"b":[1,{"c":null}]}])"},
        {"24 values on one line", "[" + std::string("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1") + "]"},
        {"25 values, one a line", "[" + std::string("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1") + "]"},
        {"a line of 73", R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"])"},
        {"a line of 74", R"(["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"])"},
        {"escapes", R"(["quote \" backslash \\ slash / \b\f\n\r\t", "\u0001\u001f\u007f"])"},
        {"UTF-8 of two, three and four bytes", "[\"caf\xC3\xA9\", \"\xE2\x80\xA6\", \"\xF0\x9F\x98\x80\"]"},
        {"bytes that are not UTF-8",
         "[\"\x80\", \"\xBF\x41\", \"a\xC3\", \"\xE2\x80\", \"\xED\xA0\x80\", \"\xC0\x80\", \"\xF8\xFF\", \"\xE2\x41\x42\"]"},
        {"a NUL in a text and in a name", "{\"a\\u0000b\": \"x\\u0000y\"}"},
        {"comments", "// before\n{ /* in */ \"a\": 1, // after a\n \"b\": [1, // one\n 2] } // end\n"},
        {"a comment in an array", "[ // a comment\n 1, 2 ]"},
        {"comments of several lines", "{\n// one\n// two\n\"a\": 1 }"},
        {"a long text", "{\"m\":\"" + std::string(1500, 'x') + "\"}"},
        {"deep", nested(20, "1,\"two\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value value = read(c.json);
        EXPECT_EQ(BoundedStyledWriter::write(value), styled(value));
    }
}

// Past the bound: the whole's beginning, then the mark with the whole's
// length; nothing of the rest.
TEST(BoundedStyledWriterTest, KeepsTheBeginningAndCountsTheWholePastTheBound)
{
    const struct {
        const char* name;
        std::string json;
    } cases[] = {
        {"nested deep", nested(300, "1,2")},
        {"a long message", R"({"error":{"code":1,"message":")" + std::string(100000, 'x') + R"("}})"},
        {"escapes across the bound", "[\"" + std::string(5000, '\x01') + "\"]"},
        {"many values", "[0" + repeated(",0", 3000) + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value value = read(c.json);
        const std::string whole = styled(value);
        ASSERT_GT(whole.size(), BoundedStyledWriter::BOUND);
        const std::string text = BoundedStyledWriter::write(value);
        EXPECT_EQ(text, whole.substr(0, BoundedStyledWriter::BOUND) + "\xE2\x80\xA6 [cut: "
                            + std::to_string(whole.size()) + " bytes in all]\n");
    }
}

// The case that styles to hundreds of MB: a reply of 256 KB, 990 deep,
// many arrays side by side. Its text is the bound and the mark.
TEST(BoundedStyledWriterTest, ADeepReplyOfAQuarterMegabyteStylesToTheBound)
{
    std::string data;
    while (data.size() < 256 * 1024)
        data += nested(990, "0") + ",";
    data.pop_back();
    const std::string reply = R"({"id":1,"jsonrpc":"2.0","error":{"code":1,"message":"Not Powered On","data":[)" + data
        + "]}}";
    const std::string text = BoundedStyledWriter::write(read(reply));
    EXPECT_LT(text.size(), BoundedStyledWriter::BOUND + 64);
    EXPECT_EQ(text.rfind("{\n   \"error\" : {\n      \"code\" : 1,\n      \"data\" : [\n", 0), 0u) << text.substr(0, 200);
    // Each of the 990 levels of each array indents its lines by three more
    // blanks: the whole would be hundreds of MB.
    const auto at = text.find("\xE2\x80\xA6 [cut: ", BoundedStyledWriter::BOUND);
    ASSERT_EQ(at, BoundedStyledWriter::BOUND);
    EXPECT_GT(std::stoull(text.substr(at + 9)), 300000000ull);
}
