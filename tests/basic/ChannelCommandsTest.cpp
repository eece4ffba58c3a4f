// Channels: the input list, the active channel, the channel table with its
// edits and deletions, and the channel and thumbnail watches.

#include "HandlerBench.h"

#include "dravo/connection/DravoDeviceExceptions.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace HandlerBench {
namespace {

// The second channel omits name, res, vFreq, locked and signalTypeStr, so its stored form shows
// empty fields for them.
const char* kTwoChannels =
    R"({"list":[{"idx":1,"name":"Main","slot":1,"input":2,"portConfig":1,"signalType":9,"signalTypeStr":"HDMI",
                 "res":"1920x1080","vFreq":"60.00","locked":true,"autoSelect":false},
                {"idx":2,"name":"Side","slot":3,"input":1,"portConfig":8,"signalType":30,"autoSelect":true}]})";
// Each missing text field in the second channel leaves an empty slot, which produces the run of
// spaces, and autoSelect true adds "auto".
const char* kTwoChannelsStored = "[(1 Main slot1 in2 port1 sig9 HDMI 1920x1080 60.00 locked),"
                                 "(2 Side slot3 in1 port8 sig30    auto)]";

// Takes any QVariant, so tests can pass maps, empty values and wrong types to the edit command in
// the same way.
std::shared_ptr<Fw::Cmd> editWith(const QVariant& value)
{
    return std::make_shared<Dravo::SetEditChannel>(value);
}

std::vector<Row> channelRows()
{
    Row inputList{dravoName("GetInputList"), maker<Dravo::GetInputList>(), "control:getProperties",
                  R"({"code":"CHA"})", Wait::Unconditional, Failure::Response,
                  R"({"list":[{"idx":1,"text":"HDMI 1"},{"idx":2,"text":"DP"}]})"};
    inputList.store = Store::Always;
    inputList.stored = resultOf<Dravo::GetInputList>();
    // The stored input list is idx:text pairs in reply order.
    inputList.okStored = "[1:HDMI 1,2:DP]";

    Row channels{dravoName("GetChannelInfo"), maker<Dravo::GetChannelInfo>(), "video:getChannelInfo", "[]",
                 Wait::Unconditional, Failure::Response, kTwoChannels};
    channels.store = Store::Always;
    channels.stored = resultOf<Dravo::GetChannelInfo>();
    channels.okStored = kTwoChannelsStored;

    // Each watch subscribes with sendNow true. Only the thumbnail watch sends notifyMethod as an
    // array, as its params show.
    Row activeWatch{dravoName("WatchActiveChannel"), watchMaker<Dravo::WatchActiveChannel>("CHA"),
                    "control:addListener", R"({"code":"CHA","sendNow":true})", Wait::Callback, Failure::Watch, "{}"};
    activeWatch.testedCast = true;
    Row channelWatch{dravoName("WatchChannelInfo"), watchMaker<Dravo::WatchChannelInfo>("video:notifyChannelInfo"),
                     "video:addListener", R"({"notifyMethod":"video:notifyChannelInfo","sendNow":true})",
                     Wait::Callback, Failure::Watch, "{}"};
    channelWatch.testedCast = true;
    Row thumbnailWatch{dravoName("WatchVideoThumbnailInfo"),
                       watchMaker<Dravo::WatchVideoThumbnailInfo>("video:notifyInputInfo"), "video:addListener",
                       R"({"notifyMethod":["video:notifyInputInfo"],"sendNow":true})", Wait::Callback,
                       Failure::Watch, "{}"};
    thumbnailWatch.testedCast = true;

    return {
        inputList,
        channels,
        channelWatch,
        activeWatch,
        thumbnailWatch,
        Row{dravoName("SetActiveChannel"), maker<Dravo::SetActiveChannel>(4), "control:set",
            R"({"code":"CHA","value":4})", Wait::Callback, Failure::Response, "{}"},
        Row{dravoName("SetEditChannel"), [] { return editWith(QVariantMap{{"idx", 2}, {"locked", true}}); },
            "video:editChannel", R"({"idx":2,"locked":true})", Wait::Callback, Failure::Response, "{}"},
        Row{dravoName("SetDeleteChannel"), maker<Dravo::SetDeleteChannel>(4), "video:deleteChannel", R"({"idx":4})",
            Wait::Callback, Failure::Response, "{}"},
    };
}

HANDLER_TABLE_TESTS(ChannelTable, channelRows)

TEST(ChannelCommands, EditSendsTheKeysOfTheMapInNameOrder)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    // The keys are given out of order and include an unknown "colour" key. The request text must
    // list only the known keys, sorted by name, keep "ü" in UTF-8, and leave out colour.
    const QVariantMap all{{"name", QString::fromUtf8("Bühne 1")}, {"newIdx", 7}, {"idx", 2},
                          {"autoSelect", true},                    {"locked", false}, {"colour", "red"}};
    const Outcome outcome = bench.run(editWith(all));
    const std::string text = outcome.request().text;
    EXPECT_NE(text.find(R"("params":{"autoSelect":true,"idx":2,"locked":false,"name":"Bühne 1","newIdx":7})"),
              std::string::npos)
        << text;
}

TEST(ChannelCommands, EditConvertsWithTheVariantsOwnRules)
{
    struct Case {
        QVariantMap map;
        std::string params;
    };
    // Values go through QVariant conversion: "twelve" gives 0, "true" gives true, 0 gives false,
    // 42 gives "42", and 2.9 gives 3. The params are compared as parsed JSON, so key order is not
    // checked here, unlike the test above.
    const std::vector<Case> cases = {
        {{{"idx", "12"}}, R"({"idx":12})"},
        {{{"idx", "twelve"}}, R"({"idx":0})"},
        {{{"idx", 3}, {"locked", "true"}, {"autoSelect", 0}}, R"({"idx":3,"locked":true,"autoSelect":false})"},
        {{{"idx", 3}, {"name", 42}}, R"({"idx":3,"name":"42"})"},
        {{{"idx", 3}, {"newIdx", 2.9}}, R"({"idx":3,"newIdx":3})"},
    };
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const Outcome outcome = bench.run(editWith(c.map));
        EXPECT_EQ(outcome.params(), parse(c.params));
        EXPECT_EQ(outcome.successes, 1);
    }
}

TEST(ChannelCommands, EditWithoutIdxSendsNothing)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    // None of these has an idx key in a map, including a string list that contains "idx" and "2".
    // Each one must come back untouched, with no request and no callback.
    for (const QVariant& value : {QVariant(QVariantMap{{"name", "Main"}, {"locked", true}}), QVariant(QVariantMap{}),
                                  QVariant(), QVariant(5), QVariant(QStringList{"idx", "2"})}) {
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        auto cmd = editWith(value);
        const Outcome outcome = bench.run(cmd);
        EXPECT_EQ(outcome.returned, cmd);
        EXPECT_TRUE(outcome.sent.empty());
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
}

TEST(ChannelCommands, ChannelListShapes)
{
    // A null list is stored as empty. An entry with no fields is still stored, with zeros, empty
    // texts and port1.
    const std::vector<Shape> cases = {
        {kTwoChannels, kTwoChannelsStored, 1},
        {R"({"list":[]})", "[]", 1},
        {R"({"list":null})", "[]", 1},
        {R"({"list":[{}]})", "[(0  slot0 in0 port1 sig0   )]", 1},
        // No "list", or one of the wrong type: nothing stored, no callback.
        {R"({})", "-", 0},
        {R"({"list":{"idx":1}})", "-", 0},
        {R"({"list":"1,2"})", "-", 0},
        {R"(null)", "-", 0},
        {R"([{"idx":1}])", "-", 0},
        {R"(3)", "-", 0},
    };
    checkShapes<Dravo::GetChannelInfo>(cases);
}

TEST(ChannelCommands, ChannelListSendsAnEmptyParamsArray)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"list":[]})"));
    // The command takes no parameters but must still send params as an empty array, not omit it or
    // send an object.
    const Outcome outcome = bench.run(std::make_shared<Dravo::GetChannelInfo>());
    EXPECT_NE(outcome.request().text.find(R"("method":"video:getChannelInfo","params":[])"), std::string::npos)
        << outcome.request().text;
}

TEST(ChannelCommands, AnUnknownLayoutOrSignalLeavesTheHandler)
{
    Bench bench;
    int calls = 0;
    // Both callbacks add to one counter, so any call, success or failure, would show up.
    const Fw::CmdResultCallbacks callbacks([&](std::shared_ptr<Fw::Cmd>) { ++calls; },
                                           [&](std::shared_ptr<Fw::Cmd>, const std::exception&) { ++calls; });
    const auto handler = bench.device->getCmdHandlerMap().findHandler(Fw::typeName<Dravo::GetChannelInfo>());
    ASSERT_TRUE(handler);

    // portConfig 9 in the second entry is not a known layout. The exception leaves the handler
    // directly instead of going through the callbacks, and no partial result is set even though
    // the first entry is valid.
    bench.comm->replyResult(parse(R"({"list":[{"idx":1},{"idx":2,"portConfig":9}]})"));
    auto cmd = std::make_shared<Dravo::GetChannelInfo>();
    EXPECT_THROW(handler(cmd, callbacks), Dravo::UnknownPortConfigurationLayoutException);
    EXPECT_FALSE(cmd->isResultSet());

    // The same command is reused: signalType 8 is unknown and behaves the same way.
    bench.comm->replyResult(parse(R"({"list":[{"idx":1,"signalType":8}]})"));
    EXPECT_THROW(handler(cmd, callbacks), Dravo::UnknownSignalTypeException);
    EXPECT_FALSE(cmd->isResultSet());
    EXPECT_EQ(calls, 0);
}

TEST(ChannelCommands, InputListIsStoredWithoutCallbacks)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"list":[{"idx":3,"text":"SDI"},{"idx":4}]})"));
    auto cmd = std::make_shared<Dravo::GetInputList>();
    // Even with no callbacks, the list is stored; "4:" shows that a missing text is stored as
    // empty.
    const Outcome outcome = bench.run(cmd, Calls::None);
    EXPECT_TRUE(outcome.waited);
    EXPECT_EQ(resultOf<Dravo::GetInputList>()(*cmd), "[3:SDI,4:]");

    // A reply without "list" stores an empty list and reports success, unlike GetChannelInfo,
    // which stores nothing in that case.
    bench.comm->replyResult(parse(R"({"value":1})"));
    auto empty = std::make_shared<Dravo::GetInputList>();
    const Outcome none = bench.run(empty);
    EXPECT_EQ(none.successes, 1);
    EXPECT_EQ(resultOf<Dravo::GetInputList>()(*empty), "[]");
}

TEST(ChannelCommands, NotifyMethodIsAnArrayOnlyForThumbnails)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    const Outcome thumbnails =
        bench.run(std::make_shared<Dravo::WatchVideoThumbnailInfo>("video:notifyInputInfo", false));
    // The type is asserted first because the parsed comparison below would also hold for a
    // differently shaped value only if the type matched.
    ASSERT_TRUE(thumbnails.params()["notifyMethod"].isArray());
    EXPECT_EQ(thumbnails.params(), parse(R"({"notifyMethod":["video:notifyInputInfo"],"sendNow":false})"));
    const Outcome channels = bench.run(std::make_shared<Dravo::WatchChannelInfo>("video:notifyChannelInfo", false));
    EXPECT_TRUE(channels.params()["notifyMethod"].isString());
    EXPECT_EQ(channels.params(), parse(R"({"notifyMethod":"video:notifyChannelInfo","sendNow":false})"));
}

} // namespace
} // namespace HandlerBench
