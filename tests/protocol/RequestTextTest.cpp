/*
 * Tests the request text that JsonProtocolHandler builds, its response parsing, and the handler
 * shared through Marshelm. Each request is compared byte for byte with an expected document:
 * compact, with keys in byte order, followed by a line feed and a NUL. It is then parsed back to
 * confirm the round trip. Ids start at 1 for each handler, rise by one per request, and stay
 * unique when many threads build requests on one handler. The Marshelm tests check that instance()
 * yields one object, and that copies and assignments share its handler while a newly constructed
 * Marshelm gets its own. The response tests cover texts that are accepted and texts that throw
 * with the full text in the message.
 */
#include "protocol/JsonProtocolHandler.h"
#include "protocol/Marshelm.h"
#include "protocol/ParseExceptions.h"
#include "protocol/TavrennaPlainWriter.h"

#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Tavrenna::Ostrabel::Protocol::Marshelm;
using Tavrenna::Ostrabel::Protocol::Exceptions::ParseException;
using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
using ProtocolTestSupport::J;

namespace {

// The wire form: the document, a line feed and a NUL.
std::string wire(const std::string& json)
{
    std::string text = json;
    // The line feed follows the closing brace and the NUL is the last byte, so a request is two
    // bytes longer than its JSON. For example, {} becomes 4 bytes.
    text += '\n';
    text += '\0';
    return text;
}

} // namespace

TEST(RequestText, FirstRequestOfAHandlerIsExactlyTheDocumentLineFeedAndNul)
{
    JsonProtocolHandler handler;
    // Pre-filled so the test shows that the request replaces the old contents instead of being
    // appended to them.
    std::string request = "left over from before";
    // A new handler's first id is 1, and a request built without params carries an empty array.
    EXPECT_EQ(handler.getRequestString(request, "removeAllListeners"), 1);
    const std::string expected = wire(R"({"id":1,"jsonrpc":"2.0","method":"removeAllListeners","params":[]})");
    EXPECT_EQ(request, expected);
    EXPECT_EQ(request.size(), std::string(R"({"id":1,"jsonrpc":"2.0","method":"removeAllListeners","params":[]})").size() + 2);
    ASSERT_GE(request.size(), 3u);
    EXPECT_EQ(request[request.size() - 3], '}');
    EXPECT_EQ(request[request.size() - 2], '\n');
    EXPECT_EQ(request[request.size() - 1], '\0');
}

TEST(RequestText, ParamsAreWrittenCompactlyWithKeysInByteOrder)
{
    struct Case {
        const char* name;
        Json::Value params;
        std::string method;
        std::string expectedJson; // for id 1
    };
    // Keys are inserted as "value" then "code", yet the expected text puts "code" first, so the
    // output order follows the key bytes and not insertion order.
    Json::Value codeLast(Json::objectValue);
    codeLast["value"] = 1;
    codeLast["code"] = "SHU";
    Json::Value nested(Json::objectValue);
    // The keys "B", "_", "a" and "b" are expected in that order, which is plain byte order where
    // uppercase letters and the underscore come before lowercase ones.
    nested["b"] = J(R"({"z":[1,2.5,{"y":null,"x":false}],"a":""})");
    nested["B"] = -3;
    nested["a"] = J("[]");
    nested["_"] = J("{}");
    Json::Value text(Json::objectValue);
    text["name"] = "Gr\xC3\xBC\xC3\x9F" "e \"x\" \\ \t\n\x01";
    Json::Value big(Json::objectValue);
    // The largest unsigned and the smallest signed 64-bit values must be written as whole
    // integers, with no rounding.
    big["u"] = Json::Value(Json::UInt64(18446744073709551615ull));
    big["i"] = Json::Value(Json::Int64(-9223372036854775807LL - 1));

    const std::vector<Case> cases = {
        {"null params", Json::Value(), "m", R"({"id":1,"jsonrpc":"2.0","method":"m","params":null})"},
        {"empty array", J("[]"), "m", R"({"id":1,"jsonrpc":"2.0","method":"m","params":[]})"},
        {"empty object", J("{}"), "m", R"({"id":1,"jsonrpc":"2.0","method":"m","params":{}})"},
        {"code before value", codeLast, "control:set",
            R"({"id":1,"jsonrpc":"2.0","method":"control:set","params":{"code":"SHU","value":1}})"},
        {"nested keys in byte order", nested, "m",
            R"({"id":1,"jsonrpc":"2.0","method":"m","params":{"B":-3,"_":{},"a":[],"b":{"a":"","z":[1,2.5,{"x":false,"y":null}]}}})"},
        {"text as UTF-8 bytes, quotes and controls escaped", text, "m",
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":{\"name\":\"Gr\xC3\xBC\xC3\x9F" "e \\\"x\\\" \\\\ \\t\\n\\u0001\"}}"},
        {"64-bit integers whole", big, "m",
            R"({"id":1,"jsonrpc":"2.0","method":"m","params":{"i":-9223372036854775808,"u":18446744073709551615}})"},
        {"scalar params", Json::Value(7), "a\"b", R"({"id":1,"jsonrpc":"2.0","method":"a\"b","params":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh handler for each case, so every expected text has id 1.
        JsonProtocolHandler handler;
        std::string request;
        EXPECT_EQ(handler.buildJsonRequest(request, c.method, c.params), 1);
        EXPECT_EQ(request, wire(c.expectedJson));
        // The reader on the other side gets back what was sent.
        const Json::Value back = handler.parseResponseString(request.substr(0, request.size() - 1));
        // Only the NUL is cut before parsing and the line feed stays. Getting params back equal to
        // the input shows that escapes and 64-bit values survive the round trip.
        EXPECT_EQ(back["params"], c.params);
        EXPECT_EQ(back["method"].asString(), c.method);
    }
}

TEST(RequestText, PlainWriterWritesTheSameDocumentWithoutLineFeed)
{
    JsonProtocolHandler handler;
    std::string request;
    handler.buildJsonRequest(request, "control:get", J(R"({"code":"SHU","modifier":null,"list":[1,"\u00e9"]})"));
    // The request is parsed with its line feed and NUL still attached.
    const Json::Value document = handler.parseResponseString(request);

    Json::TavrennaPlainWriter plain;
    // Calling write() through the base Writer reference checks the override that callers reach
    // polymorphically.
    Json::Writer& writer = plain;
    // Dropping the last two bytes removes the line feed and the NUL, so the plain writer's output
    // must equal the request body exactly.
    EXPECT_EQ(writer.write(document), request.substr(0, request.size() - 2));
    EXPECT_EQ(writer.write(Json::Value("x")), "\"x\"");
}

TEST(RequestText, IdsCountUpFromOneAndNeverRepeatAcrossThreads)
{
    JsonProtocolHandler handler;
    std::string request;
    EXPECT_EQ(JsonProtocolHandler::FIRST_JSON_REQUEST_ID, 1);
    EXPECT_EQ(handler.getRequestString(request, "a"), 1);
    EXPECT_EQ(handler.getRequestString(request, "b"), 2);
    EXPECT_NE(request.find(R"("id":2,)"), std::string::npos);

    // Eight threads each build 2000 requests, giving 16000 in total on the one handler after the
    // two requests above.
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::vector<std::pair<int, std::string>>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread writes only its own made[t], so the result vectors need no lock and only the
        // handler is shared.
        workers.emplace_back([&handler, &made, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string text;
                const int id = handler.buildJsonRequest(text, "control:get", Json::Value(i));
                made[t].emplace_back(id, std::move(text));
            }
        });
    }
    for (auto& w : workers)
        w.join();

    std::set<int> ids;
    for (const auto& list : made) {
        for (const auto& [id, text] : list) {
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
            // Each text carries the id that its build returned.
            EXPECT_EQ(handler.parseResponseString(text)["id"].asInt(), id);
        }
    }
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(threads * perThread));
    // The two earlier requests took ids 1 and 2. Since there are 16000 distinct ids, a minimum of
    // 3 and a maximum of 2 + 16000 = 16002 prove the range is filled with no gaps.
    EXPECT_EQ(*ids.begin(), 3);
    EXPECT_EQ(*ids.rbegin(), 2 + threads * perThread);
}

TEST(Marshelm, ConcurrentFirstCallsGetOneObjectAndOneCounter)
{
    constexpr int threads = 8;
    std::vector<Marshelm*> seen(threads);
    std::vector<int> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&seen, &ids, t] {
            Marshelm& m = Marshelm::instance();
            seen[t] = &m;
            std::string text;
            // Each thread takes one id from the handler it reached. Separate handlers starting at
            // 1 would repeat ids, so distinct ids show a single counter.
            ids[t] = m.getJsonProtocolHandler()->getRequestString(text, "x");
        });
    }
    for (auto& w : workers)
        w.join();
    for (auto* m : seen)
        EXPECT_EQ(m, &Marshelm::instance());
    std::sort(ids.begin(), ids.end());
    // After sorting, unique returns end() only when no two neighbours are equal, which means all
    // eight ids differ.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(Marshelm, HandlerIsSharedByCallsAndCopies)
{
    Marshelm& m = Marshelm::instance();
    const auto first = m.getJsonProtocolHandler();
    const auto second = m.getJsonProtocolHandler();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());

    std::string text;
    const int a = first->getRequestString(text, "x");
    // The second pointer continues the first one's count, so both calls return the same handler
    // object.
    EXPECT_EQ(second->getRequestString(text, "x"), a + 1);

    Marshelm copy(m);
    // Copy construction shares the handler instead of making a new one, and its next id is a + 2.
    EXPECT_EQ(copy.getJsonProtocolHandler().get(), first.get());
    EXPECT_EQ(copy.getJsonProtocolHandler()->getRequestString(text, "x"), a + 2);

    Marshelm separate;
    EXPECT_NE(separate.getJsonProtocolHandler().get(), first.get());
    // A default-constructed Marshelm gets its own handler, which hands out id 1 first.
    EXPECT_EQ(separate.getJsonProtocolHandler()->getRequestString(text, "x"), 1);
    // Assignment replaces that handler with m's, so the count continues at a + 3.
    separate = m;
    EXPECT_EQ(separate.getJsonProtocolHandler().get(), first.get());
    EXPECT_EQ(separate.getJsonProtocolHandler()->getRequestString(text, "x"), a + 3);
}

TEST(ResponseText, ParsesWithOrWithoutTheLineFeedAndWithComments)
{
    JsonProtocolHandler handler;
    const char* texts[] = {
        R"({"id":4,"jsonrpc":"2.0","result":{"value":1}})",
        "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":{\"value\":1}}\n",
        "  // a comment\n{\"id\":4, /* inside */ \"jsonrpc\":\"2.0\",\"result\":{\"value\":1}}\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Json::Value doc = handler.parseResponseString(text);
        EXPECT_EQ(doc["id"].asInt(), 4);
        EXPECT_EQ(doc["result"]["value"].asInt(), 1);
    }
}

TEST(ResponseText, TextThatIsNoDocumentThrowsParseExceptionWithTheText)
{
    const std::string prefix = "An error occurred while parsing: JsonProtocolHandler failed to parse: ";
    JsonProtocolHandler handler;
    // Builds "[1" followed by 300000 copies of ",1" and a closing "]": 600003 bytes holding 300001
    // numbers inside one array.
    std::string ones = "[1";
    for (int i = 0; i < 300000; ++i)
        ones += ",1";
    ones += ']';
    const std::vector<std::string> bad = {
        "",
        "{\"id\":",
        "not json",
        std::string(100000, '['), // deeper than the reader goes
        ones, // more values than its length allows
    };
    // Every text must throw, including the empty one, and the message must end with the whole
    // input, however long it is.
    for (const auto& text : bad) {
        SCOPED_TRACE(text.substr(0, 20));
        try {
            handler.parseResponseString(text);
            ADD_FAILURE() << "parsed";
        } catch (const ParseException& e) {
            // what() is read as a C string here, which is enough because none of these inputs
            // contains a NUL.
            EXPECT_EQ(std::string(e.what()), prefix + text);
        }
    }
}
