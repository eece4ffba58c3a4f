// What reading a received text costs, whatever its shape: comments of both
// forms with and without line breaks, runs of white space, long numbers,
// strings full of escapes, many members. Each row is read as the connection
// reads a message, and checks whether it is read or refused as unreadable,
// that no comment is kept (keeping them makes the reader look back over the
// text from each comment, which costs the square of a text padded with
// comments on one line), and the bytes the process built meanwhile against
// what the value bound allows for a text of that length.

#include "protocol/JsonProtocolHandler.h"
#include "protocol/ValueCountScan.h"
#include "tests/support/AllocationCount.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
using Tavrenna::Ostrabel::Protocol::JsonRPC::ValueCountScan;

namespace {

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;

const std::string NOTIFICATION = R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"PWR","value":1}})";

// piece repeated until it holds at least bytes.
std::string repeated(const std::string& piece, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

// Members "k0" … until the object holds at least bytes.
std::string manyMembers(std::size_t bytes)
{
    std::string text = "{";
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ',';
    return text + "\"end\":0}";
}

// Whether a value of the document, or the document itself, kept a comment.
bool keepsAComment(const Json::Value& document)
{
    std::vector<const Json::Value*> open{&document};
    while (!open.empty()) {
        const Json::Value* value = open.back();
        open.pop_back();
        for (auto placement : {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter}) {
            if (value->hasComment(placement))
                return true;
        }
        if (value->isArray() || value->isObject()) {
            for (const Json::Value& child : *value)
                open.push_back(&child);
        }
    }
    return false;
}

} // namespace

TEST(ReadCost, EveryShapeCostsInProportionToItsLengthAndNoCommentIsKept)
{
    const struct Case {
        const char* what;
        std::function<std::string()> text;
        bool read;
    } cases[] = {
        {"empty comments on one line after the value", [] { return NOTIFICATION + repeated("/**/", 256 * KIB); }, true},
        {"comments holding line breaks", [] { return NOTIFICATION + repeated("/*\n*/", MIB); }, true},
        {"line comments", [] { return NOTIFICATION + repeated("//\n", MIB); }, true},
        {"one long comment", [] { return NOTIFICATION + "/*" + std::string(MIB, 'x') + "*/"; }, true},
        {"a comment after the value that never ends", [] { return NOTIFICATION + "/*" + std::string(MIB, 'x'); }, true},
        {"comments between the values", [] { return "[" + repeated("1/**/,", 256 * KIB) + "1]"; }, true},
        {"white space", [] { return "{\"a\":1" + std::string(MIB, ' ') + "}"; }, true},
        {"line breaks", [] { return "{\"a\":1" + std::string(MIB, '\n') + "}"; }, true},
        {"a long integer", [] { return "{\"a\":" + std::string(MIB, '9') + "}"; }, false},
        {"a long fraction", [] { return "{\"a\":0." + std::string(MIB, '1') + "}"; }, true},
        {"a long exponent", [] { return "{\"a\":1e" + std::string(MIB, '1') + "}"; }, false},
        {"escapes", [] { return "{\"a\":\"" + repeated("\\n\\\"\\\\", MIB) + "\"}"; }, true},
        {"code point escapes", [] { return "{\"a\":\"" + repeated("\\u00e9", MIB) + "\"}"; }, true},
        {"surrogate pair escapes", [] { return "{\"a\":\"" + repeated("\\ud83d\\ude00", MIB) + "\"}"; }, true},
        {"many members", [] { return manyMembers(MIB); }, true},
        {"one member again and again", [] { return "{" + repeated("\"k\":1,", 256 * KIB) + "\"z\":1}"; }, true},
        {"more values than its length allows", [] { return "[" + repeated("1,", MIB) + "1]"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.text();
        Json::Value document;
        bool read;
        std::size_t built;
        {
            AllocationCount::Scope scope;
            read = JsonProtocolHandler::tryParseResponse(text.data(), text.size(), document);
            built = scope.bytes();
        }
        EXPECT_EQ(read, c.read);
        EXPECT_FALSE(keepsAComment(document));
        // What the values of a text of that length may take, and the reader's
        // own copies of a number or a string: a few times the text.
        EXPECT_LE(built, ValueCountScan::COST_MULTIPLE * text.size()
                             + ValueCountScan::ALLOWED_VALUES * ValueCountScan::VALUE_COST)
            << text.size() << " bytes read";
    }
}
