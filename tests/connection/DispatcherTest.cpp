/*
 * Tests IncomingMessageDispatcher over its three shared tables. Responses complete the pending
 * request with their id, notifications reach registered watches through the conversion handler
 * registered under each watch's key, and malformed input never throws out of handle. The fixture
 * builds the pending table, the watch list and the conversion map, hands them to the dispatcher,
 * and lets each test fill them. addPending returns the future of a registered promise, and
 * addWatch registers a WatchCmd<int> that appends to a vector the test owns.
 */
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/IncomingMessageDispatcher.h"
#include "platform/device/Exceptions.h"
#include "tests/connection/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Tavrenna::DravoDevice;
using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;
using Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException;

namespace {

// Dispatcher with its tables, and a conversion table whose handlers are scripted.
struct DispatcherFixture : ::testing::Test {
    std::shared_ptr<PendingRequestTable> pending = std::make_shared<PendingRequestTable>();
    std::shared_ptr<RegisteredWatchList> watches = std::make_shared<RegisteredWatchList>();
    std::shared_ptr<WatchConversionHandlerMap> conversions = std::make_shared<WatchConversionHandlerMap>();
    IncomingMessageDispatcher dispatcher{pending, watches, conversions};

    std::future<Json::Value> addPending(int id)
    {
        std::promise<Json::Value> p;
        auto f = p.get_future();
        pending->add(id, std::make_shared<ConnectionTest::PlainCmd>(), p, {});
        return f;
    }

    // A watch of key, matching every message with "params", recording what it gets.
    std::shared_ptr<WatchCmd<int>> addWatch(const std::string& key, std::vector<int>& received)
    {
        // The listener holds received by reference, so the vector must outlive the watch. Because
        // the match function accepts everything, whether a watch gets a value depends only on its
        // key's conversion.
        auto w = std::make_shared<WatchCmd<int>>(
            key, false, [&received](int v) { received.push_back(v); },
            [](const IWatchCandidateMsg&) { return true; });
        watches->add(w);
        return w;
    }

    // The explicit length keeps every byte of the text, including "\xff\xfe" and the empty string
    // as zero bytes.
    void handle(const std::string& text) { dispatcher.handle(QByteArray(text.data(), int(text.size()))); }
};

bool ready(std::future<Json::Value>& f)
{
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Hands params "value" to a WatchCmd<int>.
void intValue(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& m)
{
    // The reference dynamic_cast throws std::bad_cast for any other message type.
    const Json::Value msg = dynamic_cast<const DravoWatchCandidateMsg&>(m).getMsg();
    std::dynamic_pointer_cast<WatchCmd<int>>(watch)->notify(msg["params"]["value"].asInt());
}

} // namespace

TEST_F(DispatcherFixture, ResponseCompletesItsRequestOnceAndLeavesOthersPending)
{
    auto f5 = addPending(5);
    auto f6 = addPending(6);
    handle(R"({"jsonrpc":"2.0","id":5,"result":17})"
           "\n");
    ASSERT_TRUE(ready(f5));
    EXPECT_EQ(f5.get()["result"].asInt(), 17);
    EXPECT_FALSE(ready(f6));
    // Only request 6 is left in the table.
    EXPECT_EQ(pending->size(), 1);
    // A second response for 5 and one for an unknown id are dropped.
    handle(R"({"id":5,"result":18})");
    // Responses with unknown ids, including a second one for 5, leave the count at 1.
    handle(R"({"id":99,"result":1})");
    EXPECT_EQ(pending->size(), 1);
}

TEST_F(DispatcherFixture, NotificationsReachMatchingWatchesByKey)
{
    conversions->addHandler("PWR", intValue);
    std::vector<int> got, other;
    addWatch("PWR", got);
    addWatch("NOHANDLER", other); // no conversion: nothing delivered, nothing raised
    handle(R"({"method":"control:notify","params":{"code":"PWR","value":11}})");
    // This message carries an id of 0, yet it still reaches the watch, as the expected {11, 1}
    // shows.
    handle(R"({"id":0,"method":"control:notify","params":{"code":"PWR","value":1}})");
    handle(R"({"method":"control:notify"})"); // no params: reaches no watch
    EXPECT_EQ(got, (std::vector<int>{11, 1}));
    EXPECT_TRUE(other.empty());

    // After this, notifications are no longer delivered, while responses still complete.
    dispatcher.stopWatches();
    handle(R"({"method":"control:notify","params":{"code":"PWR","value":3}})");
    EXPECT_EQ(got, (std::vector<int>{11, 1}));
    // Responses still complete after stopWatches.
    auto f = addPending(8);
    handle(R"({"id":8,"result":true})");
    EXPECT_TRUE(ready(f));
}

TEST_F(DispatcherFixture, FinishedWatchIsRemovedWithoutItsConversion)
{
    int calls = 0;
    conversions->addHandler("K", [&calls](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) { ++calls; });
    std::vector<int> got;
    auto w = addWatch("K", got);
    // A watch without a listener is taken out of the list on the next message, before its key's
    // conversion runs, so calls stays 0.
    w->clearListener();
    handle(R"({"method":"m","params":{}})");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(watches->size(), 0);
}

TEST_F(DispatcherFixture, AFailingConversionNeverHidesTheMessageFromOtherWatches)
{
    // Watches are served in the order of their addresses; with ten failing
    // watches, some are served before the good ones.
    conversions->addHandler("PARSE", [](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) {
        throw CmdResponseParseException("Failed to extract value from JSON notification for X.");
    });
    conversions->addHandler("OTHER", [](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) {
        throw std::logic_error("JSON library type error");
    });
    conversions->addHandler("GOOD", intValue);
    std::vector<int> sink, good1, good2;
    for (int i = 0; i < 5; ++i) {
        addWatch("PARSE", sink);
        addWatch("OTHER", sink);
    }
    addWatch("GOOD", good1);
    // Twelve watches are registered in all: 5 PARSE, 5 OTHER and 2 GOOD.
    addWatch("GOOD", good2);
    handle(R"({"method":"m","params":{"value":4}})");
    EXPECT_EQ(good1, (std::vector<int>{4}));
    EXPECT_EQ(good2, (std::vector<int>{4}));
    // Failing conversions, whether they throw CmdResponseParseException or std::logic_error, do
    // not unregister their watches.
    EXPECT_EQ(watches->size(), 12) << "failing watches stay registered";
}

TEST_F(DispatcherFixture, AnythingAPeerSendsIsHandledWithoutEscaping)
{
    conversions->addHandler("PWR", intValue);
    std::vector<int> got;
    addWatch("PWR", got);
    auto f = addPending(3);
    // The inputs include empty and non-JSON text, non-object JSON, ids that are text, an array or
    // out of int range, non-object params, and bytes that are not valid UTF-8.
    for (const char* text : {"", "not json", "{", "[]", "null", "3", R"({"id":"3","result":1})",
                             R"({"id":[3]})", R"({"id":1e30})", R"({"params":5})", "\xff\xfe{}",
                             R"({"id":3.7,"result":"truncated id"})"}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(handle(text));
    }
    // {"id":3.7} reads as id 3 under the device read rules.
    ASSERT_TRUE(ready(f));
    // The result is the 3.7 message's text, not 1, so the earlier {"id":"3"} message did not
    // complete request 3.
    EXPECT_EQ(f.get()["result"].asString(), "truncated id");
}
