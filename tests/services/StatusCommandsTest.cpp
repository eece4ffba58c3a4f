// Status groups, alarms and items, and the three status watches.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// The second group carries only "group", so its stored form reads "(SYS   s0 items0)": absent name
// and icon become empty text and the absent status becomes 0.
const char* kGroups = R"([{"group":"COOL","name":"Cooling","icon":"fan","status":2},{"group":"SYS"}])";
// Shared by the alarm list and the item list. The second entry has only idx 4 and is stored as "(4
// = s0 )", with empty desc, value and group and status 0.
const char* kItems = R"([{"idx":3,"desc":"Fan 1","value":"Stopped","status":2,"group":"COOL"},{"idx":4}])";

// The four queries send "[]" or positional parameters such as ["VERS",0] and wait unconditionally.
// The three watches all register through "status:addListener" and differ only in notifyMethod. The
// item watch is built with its notify method and the flag true, while the other two take only
// their name.
std::vector<Row> statusRows()
{
    return {
        getRow<Dravo::GetStatusGroups>(dravoName("GetStatusGroups"), "status:getGroups", "[]", Wait::Unconditional,
                                       kGroups, "[(COOL Cooling fan s2 items0),(SYS   s0 items0)]"),
        getRow<Dravo::GetAlarms>(dravoName("GetAlarms"), "status:getAlarms", "[]", Wait::Unconditional, kItems,
                                 "[(3 Fan 1=Stopped s2 COOL),(4 = s0 )]"),
        getRow<Dravo::StatusItemsCmd>(dravoName("StatusItemsCmd"), maker<Dravo::StatusItemsCmd>(std::string("FAN")),
                                      "status:getItems", R"(["FAN"])", Wait::Unconditional, kItems,
                                      "[(3 Fan 1=Stopped s2 COOL),(4 = s0 )]"),
        getRow<Dravo::StatusItemCmd>(dravoName("StatusItemCmd"), maker<Dravo::StatusItemCmd>(std::string("VERS"), 0),
                                     "status:getItem", R"(["VERS",0])", Wait::Unconditional,
                                     R"([{"idx":0,"desc":"Software","value":"4.2.1","status":0,"group":"SYS"}])",
                                     "(0 Software=4.2.1 s0 SYS)"),
        watchRow(dravoName("WatchStatusGroups"), watchMaker<Dravo::WatchStatusGroups>("DravoDevice_WatchStatusGroups"),
                 "status:addListener", R"({"notifyMethod":"status:notifyGroupSummary","sendNow":true})"),
        watchRow(dravoName("WatchStatusItems"),
                 maker<Dravo::WatchStatusItems>(std::string("status:notifyItems"),
                                                std::string("DravoDevice_WatchStatusItems"), true),
                 "status:addListener", R"({"notifyMethod":"status:notifyItems","sendNow":true})"),
        watchRow(dravoName("WatchStatusAlarms"), watchMaker<Dravo::WatchStatusAlarms>("DravoDevice_WatchStatusAlarms"),
                 "status:addListener", R"({"notifyMethod":"status:notifyAlarms","sendNow":true})"),
    };
}

// Registers the table tests for statusRows with Over::Projector. The other command files use the
// same macro with their own row lists.
HANDLER_TABLE_TESTS_OVER(StatusTable, statusRows, Over::Projector)

// A list "result": an array or null is the list; anything else stores
// nothing, and only the group list then stays silent.
TEST(StatusCommands, ListAnswerShapes)
{
    // For groups, "[]" and "null" each store an empty list and count 1. An object, a string or a
    // number stores "-" and counts 0. A member of the wrong type, such as a text status or a
    // numeric group, stores nothing and reports the conversion message.
    checkShapes<Dravo::GetStatusGroups>({
        {"[]", "[]", 1},
        {"null", "[]", 1},
        {"{}", "-", 0},
        {R"("groups")", "-", 0},
        {"7", "-", 0},
        {R"([{"group":"SYS","status":"high"}])", "-", 0, 0, "Type is not convertible to int"},
        {R"([{"group":7}])", "-", 0, 0, "Type is not convertible to string"},
    });
    // For alarms, a non-list answer such as "{}" or "true" stores nothing but still counts 1. This
    // is where the alarm list differs from the group list.
    checkShapes<Dravo::GetAlarms>({
        {"[]", "[]", 1},
        {"null", "[]", 1},
        {"{}", "-", 1},
        {"true", "-", 1},
        {R"([{"desc":["x"]}])", "-", 0, 0, "Type is not convertible to string"},
    });
    // StatusItemsCmd needs its "FAN" argument, so this uses the overload that takes an explicit
    // maker and reader instead of checkShapes<C>.
    checkShapes([] { return std::make_shared<Dravo::StatusItemsCmd>("FAN"); }, resultOf<Dravo::StatusItemsCmd>(),
                {
                    {"[]", "[]", 1},
                    {R"({"idx":1})", "-", 1},
                    {R"([{"idx":"one"}])", "-", 0, 0, "Type is not convertible to int"},
                });
}

// One item: only an array of exactly one element is stored; success is
// reported in every case.
TEST(StatusCommands, OneItemAnswerShapes)
{
    // The only row with a stored item is the one-element array. Its absent idx, desc, status and
    // group read as 0, empty, s0 and empty.
    checkShapes([] { return std::make_shared<Dravo::StatusItemCmd>("VERS", 0); }, resultOf<Dravo::StatusItemCmd>(),
                {
                    {R"([{"value":"4.2.1"}])", "(0 =4.2.1 s0 )", 1},
                    {R"([{"value":"4.2.1"},{"value":"4.2.2"}])", "-", 1},
                    {"[]", "-", 1},
                    {"null", "-", 1},
                    {R"({"value":"4.2.1"})", "-", 1},
                    {R"("4.2.1")", "-", 1},
                    {R"([{"status":"bad"}])", "-", 0, 0, "Type is not convertible to int"},
                });

    // Success without a stored item: the result getter says so.
    Bench bench;
    // A two-element array is answered, so the command succeeds, but nothing is stored.
    bench.comm->replyResult(parse(R"([{"value":"a"},{"value":"b"}])"));
    auto item = std::make_shared<Dravo::StatusItemCmd>("VERS", 0);
    EXPECT_EQ(bench.run(item).successes, 1);
    // With one success and no result set, getResult throws CmdResultNotAvailableException rather
    // than handing back a default item.
    EXPECT_FALSE(item->isResultSet());
    EXPECT_THROW(item->getResult(), Fw::Exceptions::CmdResultNotAvailableException);
}

TEST(StatusCommands, WatchesSendTheirFlagAsABoolean)
{
    Bench bench;
    // The watch is built directly with false, so the flag is checked with both values: the table
    // rows cover true.
    auto alarms = std::make_shared<Dravo::WatchStatusAlarms>("DravoDevice_WatchStatusAlarms", false);
    const Outcome outcome = bench.run(alarms, Calls::None);
    EXPECT_EQ(outcome.params(), parse(R"({"notifyMethod":"status:notifyAlarms","sendNow":false})"));
    // isBool pins the JSON type of the flag, in addition to the whole-object comparison above.
    EXPECT_TRUE(outcome.params()["sendNow"].isBool());
}

} // namespace
} // namespace HandlerBench
