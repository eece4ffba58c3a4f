/*
 * Tests the two tables the connection keeps. PendingRequestTable maps a request id to its command
 * and to the promise a caller waits on. RegisteredWatchList holds watch commands and picks those
 * whose matcher accepts an incoming message. The table tests check that a duplicate id is refused,
 * that removing an unfinished entry breaks its promise, that take gives an entry to one caller
 * only under contention, and that takeAll returns entries in ascending id order. The list tests
 * check that adding is idempotent, that null is ignored, and that a matcher that throws counts as
 * not matching.
 */
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/PendingRequestTable.h"
#include "dravo/connection/RegisteredWatchList.h"
#include "tests/connection/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Tavrenna::DravoDevice;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;

TEST(PendingRequestTable, DuplicateIdIsRefusedAndTheFirstEntryStays)
{
    PendingRequestTable table;
    std::promise<Json::Value> p1, p2, p1again;
    auto f1 = p1.get_future();
    auto cmd = std::make_shared<ConnectionTest::PlainCmd>();
    // The future f1 is taken before p1 is handed over, and it is later fulfilled through the
    // stored entry, which shows the table holds that promise.
    EXPECT_TRUE(table.add(1, cmd, p1, {}));
    EXPECT_TRUE(table.add(2, cmd, p2, {}));
    // Adding id 1 again returns false and must not replace the stored entry, so size stays at 2.
    EXPECT_FALSE(table.add(1, cmd, p1again, {}));
    EXPECT_EQ(table.size(), 2);

    auto entry = table.find(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->cmd, cmd);
    entry->promise.set_value(Json::Value(7));
    EXPECT_EQ(f1.get().asInt(), 7) << "the first entry's promise is the one kept";

    table.remove(1);
    EXPECT_FALSE(table.find(1));
    // Once an entry is removed, neither lookup nor take finds id 1 any more.
    EXPECT_FALSE(table.take(1));
}

TEST(PendingRequestTable, RemovingAnUncompletedEntryBreaksItsPromise)
{
    PendingRequestTable table;
    std::promise<Json::Value> p;
    auto f = p.get_future();
    table.add(3, std::make_shared<ConnectionTest::PlainCmd>(), p, {});
    // remove drops the entry without setting a value, so the promise stores broken_promise in its
    // shared state and f.get() rethrows it as std::future_error.
    table.remove(3);
    try {
        f.get();
        FAIL() << "no error";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

TEST(PendingRequestTable, TakeHandsOneEntryToExactlyOneOfManyCallers)
{
    // Fifty rounds give the four threads repeated chances to race on take(9); a table that handed
    // one entry to two callers would show more than one winner in some round.
    for (int round = 0; round < 50; ++round) {
        PendingRequestTable table;
        std::promise<Json::Value> p;
        auto f = p.get_future();
        table.add(9, std::make_shared<ConnectionTest::PlainCmd>(), p, {});
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                if (auto e = table.take(9)) {
                    ++winners;
                    e->promise.set_value(Json::Value(1));
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(winners.load(), 1);
        // Exactly one winner set the value, so get returns instead of throwing broken_promise.
        EXPECT_NO_THROW(f.get());
    }
}

TEST(PendingRequestTable, TakeAllEmptiesTheTable)
{
    PendingRequestTable table;
    std::promise<Json::Value> a, b;
    table.add(5, std::make_shared<ConnectionTest::PlainCmd>(), a, {});
    table.add(4, std::make_shared<ConnectionTest::PlainCmd>(), b, {});
    // The entries were added as 5 and then 4, yet they come back sorted as 4 and 5, and the table
    // is left empty.
    const auto all = table.takeAll();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, 4);
    EXPECT_EQ(all[1].first, 5);
    EXPECT_EQ(table.size(), 0);
}

namespace {
std::shared_ptr<WatchCmd<int>> watchForCode(const std::string& code)
{
    // The watch's value callback ignores its argument, and the matcher accepts only messages whose
    // code equals code; the reference dynamic_cast throws std::bad_cast for any other message
    // type.
    return std::make_shared<WatchCmd<int>>(code, false, [](int) {}, [code](const IWatchCandidateMsg& m) {
        return dynamic_cast<const DravoWatchCandidateMsg&>(m).getCode() == code;
    });
}
Json::Value notification(const std::string& code)
{
    Json::Value m;
    // Builds the shape DravoWatchCandidateMsg is made from here: a method name and params.code,
    // which the matcher reads back through getCode.
    m["method"] = "control:notify";
    m["params"]["code"] = code;
    return m;
}
} // namespace

TEST(RegisteredWatchList, AddTwiceRemoveOnceLeavesItUnregistered)
{
    RegisteredWatchList list;
    auto w = watchForCode("PWR");
    list.add(w);
    // The second add of the same pointer is ignored, so a single remove unregisters it.
    list.add(w);
    EXPECT_EQ(list.size(), 1);
    EXPECT_TRUE(list.remove(w));
    EXPECT_EQ(list.size(), 0);
    // Null is neither stored nor removable, so remove(nullptr) reports false.
    list.add(nullptr);
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(list.remove(nullptr));
}

TEST(RegisteredWatchList, MatchingReturnsExactlyTheAcceptingWatches)
{
    RegisteredWatchList list;
    // An empty list yields an empty match set.
    EXPECT_TRUE(list.matching(DravoWatchCandidateMsg(notification("PWR"))).empty());
    auto a = watchForCode("PWR");
    // Two distinct watches on the same code must both match, while the SHU watch must not.
    auto b = watchForCode("PWR");
    auto c = watchForCode("SHU");
    // A matcher that throws counts as not matching and hides nothing.
    auto broken = std::make_shared<WatchCmd<int>>("PWR", false, [](int) {}, [](const IWatchCandidateMsg&) -> bool {
        throw std::runtime_error("matcher failed");
    });
    list.add(a);
    list.add(b);
    list.add(c);
    list.add(broken);
    const auto matched = list.matching(DravoWatchCandidateMsg(notification("PWR")));
    // The result is a set of pointers, so the order of registration plays no part in the
    // comparison.
    EXPECT_EQ(matched, (std::set<RegisteredWatchList::WatchPtr>{a, b}));
}
