// Picture commands executed on a device connected to the fake projector,
// through the framework's execute operation: the convergence grid, keystone
// in one and two dimensions with sprites, the white and black edge blends
// with a preview round trip, and the warp and edge-blend notifications
// reaching their watches.

#include "PictureDeviceTest.h"

#include <gtest/gtest.h>

#include <mutex>

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::methodIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::Received;
using CommandEndToEnd::waitUntil;
using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
using namespace Tavrenna::DravoDevice;

namespace {

using PictureEndToEnd = PictureTest::PictureDeviceTest;

class ConvergenceEndToEnd : public PictureEndToEnd {
protected:
    ConvergenceEndToEnd() : PictureEndToEnd(161) {}
};

class KeystoneEndToEnd : public PictureEndToEnd {
protected:
    KeystoneEndToEnd() : PictureEndToEnd(162) {}
};

class EdgeBlendEndToEnd : public PictureEndToEnd {
protected:
    EdgeBlendEndToEnd() : PictureEndToEnd(163) {}
};

class PictureWatchesEndToEnd : public PictureEndToEnd {
protected:
    PictureWatchesEndToEnd() : PictureEndToEnd(164) {}
};

// Builds one convergence point whose input position grows with n, so corner 3 sits at (300, 150).
// The red, green and blue offsets are the same for every corner, with blue at (-1.5, 2.0).
Json::Value cornerJson(int n)
{
    return object({{"input", object({{"x", n * 100}, {"y", n * 50}})},
                   {"red", object({{"x", 0.5}, {"y", -0.25}})},
                   {"green", object({{"x", 0.0}, {"y", 0.0}})},
                   {"blue", object({{"x", -1.5}, {"y", 2.0}})}});
}

// The reply of geometry:getConvergence is a 1920 by 1200 grid that always lists four points,
// whatever numPoints says. A test can then see whether the command keeps or drops those points.
Json::Value gridResult(int numPoints)
{
    return object({{"numPoints", numPoints}, {"width", 1920}, {"height", 1200},
                   {"points", array({cornerJson(1), cornerJson(2), cornerJson(3), cornerJson(4)})}});
}

TEST_F(ConvergenceEndToEnd, TheGridIsReadWithItsPointsOnlyForFourCornersAndTheRefusalIsKept)
{
    connect();
    projector.on("geometry:getConvergence", Reply::result(gridResult(4)));
    auto four = std::make_shared<GetConvergence>();
    // successes() counts the success callbacks of one execution, and exactly one is expected.
    EXPECT_EQ(execute(four).successes(), 1);
    ASSERT_TRUE(four->isResultSet());
    EXPECT_EQ(four->getResult().width, 1920);
    ASSERT_EQ(four->getResult().points.size(), 4u);
    // points[2] is the third corner, built by cornerJson(3). That gives input (300, 150), and the
    // third colour offset, blue, has x -1.5.
    EXPECT_EQ(four->getResult().points[2].input, (std::pair<int, int>(300, 150)));
    EXPECT_FLOAT_EQ(four->getResult().points[2].colorPoints[2].first, -1.5f);
    // The read takes no arguments, yet its request must carry params as an explicit null. The
    // parsed message shows null, and the raw text must contain the member itself, which an omitted
    // member would not.
    const auto request = projector.waitForRequest("geometry:getConvergence", 5000);
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->message["params"].isNull());
    EXPECT_NE(request->text.indexOf("\"params\":null"), -1);

    // This is the same reply with numPoints 9. The command keeps numPoints but leaves points
    // empty, so the four listed points are kept only for a four-corner grid.
    projector.on("geometry:getConvergence", Reply::result(gridResult(9)));
    auto nine = std::make_shared<GetConvergence>();
    EXPECT_EQ(execute(nine).successes(), 1);
    EXPECT_EQ(nine->getResult().numPoints, 9);
    EXPECT_TRUE(nine->getResult().points.empty());

    // A JSON-RPC error reply fails the command with CmdResponseIndicatesFailureException. The
    // result is still set and carries the projector's error message.
    projector.on("geometry:getConvergence", Reply::error(-32000, "Convergence is locked"));
    auto refused = std::make_shared<GetConvergence>();
    Callbacks calls = execute(refused);
    EXPECT_EQ(calls.failures(), 1);
    EXPECT_EQ(calls.failureType(), Fw::typeName<Fw::Exceptions::CmdResponseIndicatesFailureException>());
    ASSERT_TRUE(refused->isResultSet());
    EXPECT_EQ(refused->getResult().errorMessage, "Convergence is locked");
}

TEST_F(ConvergenceEndToEnd, TheGridWrittenBackIsTheGridRead)
{
    connect();
    projector.on("geometry:getConvergence", Reply::result(gridResult(4)));
    projector.on("geometry:setConvergence", Reply::result(true));
    auto read = std::make_shared<GetConvergence>();
    execute(read);
    ASSERT_TRUE(read->isResultSet());
    // The result just read is passed unchanged to SetConvergence.
    EXPECT_EQ(execute(std::make_shared<SetConvergence>(read->getResult())).successes(), 1);

    // The write sends every member of the grid it was given, plus an algorithm member of
    // "keystone". compact renders both sides as text, so the whole objects are compared, not
    // single fields.
    Json::Value expected = gridResult(4);
    expected["algorithm"] = "keystone";
    EXPECT_EQ(compact(lastParams("geometry:setConvergence")), compact(expected));
}

TEST_F(KeystoneEndToEnd, TwoDimensionalCornersAndSpritesRoundTrip)
{
    connect();
    // The projector keeps the corners it was given and reports them with
    // their limits.
    auto stored = std::make_shared<std::pair<std::mutex, Json::Value>>();
    // Both handlers capture the same shared pair, so the points that setKeystone stores are what
    // getKeystone reports. The mutex guards that one value between the two handlers.
    projector.on("geometry:setKeystone", Reply::resultOf([stored](const Json::Value& request) {
                     std::lock_guard<std::mutex> lock(stored->first);
                     stored->second = request["params"]["points"];
                     return Json::Value(true);
                 }));
    projector.on("geometry:getKeystone", Reply::resultOf([stored](const Json::Value&) {
                     std::lock_guard<std::mutex> lock(stored->first);
                     Json::Value points = stored->second;
                     // Each corner gets limits of -100 to 100 in x and -50 to 50 in y, overwriting
                     // any limits stored from the set request.
                     for (const char* name : {"topLeft", "topRight", "bottomRight", "bottomLeft"}) {
                         points[name]["xMin"] = -100;
                         points[name]["xMax"] = 100;
                         points[name]["yMin"] = -50;
                         points[name]["yMax"] = 50;
                     }
                     return object({{"mode", "2D"}, {"points", points}});
                 }));
    projector.on("sprites:setKeystone", Reply::result(true));

    Keystone2dSettings wanted{};
    // topLeft also carries caller limits of -999 to 999. The read below still shows -100, because
    // the getKeystone handler writes the limits into its reply. The other corners give only x and
    // y.
    wanted.topLeft = {-10, 5, -999, 999, -999, 999};
    wanted.topRight = {12, 6};
    wanted.bottomRight = {13, -7};
    wanted.bottomLeft = {-14, -8};
    EXPECT_EQ(execute(std::make_shared<SetKeystone2d>(wanted)).successes(), 1);
    auto read = std::make_shared<GetKeystone2d>();
    EXPECT_EQ(execute(read).successes(), 1);
    ASSERT_TRUE(read->isResultSet());
    const Keystone2dSettings& got = read->getResult();
    EXPECT_EQ(got.topLeft.x, -10);
    EXPECT_EQ(got.topLeft.xMin, -100) << "the limits come from the projector, never from the caller";
    EXPECT_EQ(got.bottomLeft.y, -8);
    EXPECT_EQ(got.bottomRight.yMax, 50);
    // The 2D read sends its mode and nothing else.
    EXPECT_EQ(compact(lastParams("geometry:getKeystone")), R"({"mode":"2D"})");

    // Each sprite corner is x, y and state, in the order topLeft, topRight, bottomRight,
    // bottomLeft, as the expected params below show.
    const Keystone2dSpritesSettings sprites{{1, 2, 0}, {3, 4, 1}, {5, 6, 0}, {7, 8, 1}};
    EXPECT_EQ(execute(std::make_shared<SetKeystone2dSprites>(sprites)).successes(), 1);
    EXPECT_EQ(compact(lastParams("sprites:setKeystone")),
              compact(object({{"mode", "2D"},
                              {"points", object({{"topLeft", object({{"x", 1}, {"y", 2}, {"state", 0}})},
                                                 {"topRight", object({{"x", 3}, {"y", 4}, {"state", 1}})},
                                                 {"bottomRight", object({{"x", 5}, {"y", 6}, {"state", 0}})},
                                                 {"bottomLeft", object({{"x", 7}, {"y", 8}, {"state", 1}})}})}})));
}

TEST_F(KeystoneEndToEnd, OneDimensionalValueAndSpritesRoundTrip)
{
    connect();
    projector.on("geometry:setKeystone", Reply::result(true));
    projector.on("sprites:setKeystone", Reply::result(true));
    // The reply echoes the mode the read asked for, so a wrong mode in the request would show up
    // in the result's mode.
    projector.on("geometry:getKeystone", Reply::resultOf([](const Json::Value& request) {
                     return object({{"mode", request["params"]["mode"]}, {"min", -40}, {"max", 40}, {"value", 12}});
                 }));

    // Of these settings only mode and value reach the projector. The -1 and 1 are absent from the
    // params checked next.
    EXPECT_EQ(execute(std::make_shared<SetKeystone1d>(Keystone1dSettings{-1, 1, 12, "vertical"})).successes(), 1);
    EXPECT_EQ(compact(lastParams("geometry:setKeystone")), R"({"mode":"vertical","value":12})");
    auto read = std::make_shared<GetKeystone1d>("vertical");
    EXPECT_EQ(execute(read).successes(), 1);
    ASSERT_TRUE(read->isResultSet());
    EXPECT_EQ(read->getResult().mode, "vertical");
    EXPECT_EQ(read->getResult().min, -40);
    EXPECT_EQ(read->getResult().max, 40);
    EXPECT_EQ(read->getResult().value, 12);

    // The sprite form sends a state next to mode and value.
    EXPECT_EQ(execute(std::make_shared<SetKeystone1dSprites>(Keystone1dSpritesSettings{12, "vertical", 1})).successes(),
              1);
    EXPECT_EQ(compact(lastParams("sprites:setKeystone")), R"({"mode":"vertical","state":1,"value":12})");

    // This reply applies only to control:set with code WRP+KRST. The reset sends that code with an
    // explicit null value.
    projector.on("control:set", "WRP+KRST", Reply::result(true));
    EXPECT_EQ(execute(std::make_shared<DoResetKeystoneCorrection>()).successes(), 1);
    EXPECT_EQ(compact(lastParams("control:set")), R"({"code":"WRP+KRST","value":null})");
}

// A read whose answer lacks its key member calls neither callback: the
// execution ends when the handler returns, and no time-out failure follows
// later. A projector that never answers is ended by the framework's time-out
// (1 s); the connection's response time-out (1.5 s) then completes the
// request, so the waiting handler returns and nothing stays pending.
TEST_F(KeystoneEndToEnd, ConditionalReadsEndWithoutACallbackOrByTheTimeOut)
{
    // The 1500 gives the connection the longer response time-out of the two, so it outlasts the
    // framework's.
    connect(1500);
    // Each reply lacks the member its read needs: the keystone answer has a mode but no points or
    // value, and the white edge-blend answer has preview but no edge. Both keystone reads get the
    // same 2D answer.
    projector.on("geometry:getKeystone", Reply::result(object({{"mode", "2D"}})));
    projector.on("geometry:getEdgeBlendW", Reply::result(object({{"preview", false}})));
    std::vector<std::pair<std::shared_ptr<Cmd>, Callbacks>> runs = {
        {std::make_shared<GetKeystone2d>(), Callbacks()},
        {std::make_shared<GetKeystone1d>("H"), Callbacks()},
        {std::make_shared<GetWhiteEdgeBlending>(), Callbacks()},
    };
    // ready only shows that each execution ended within 5 s. The callbacks are checked after the
    // wait below.
    for (auto& [command, calls] : runs)
        EXPECT_TRUE(ready(device->execAsync(command, calls.both(), 1), 5000));
    // All three requests must have reached the projector before the wait starts, so every read has
    // received its incomplete answer.
    ASSERT_TRUE(projector.waitForRequestCount(3, 5000));
    waitUntil([] { return false; }, 1500); // past the one-second time-out
    // For each of the three runs there is no success, no failure and no result.
    for (auto& [command, calls] : runs) {
        EXPECT_EQ(calls.successes(), 0);
        EXPECT_EQ(calls.failures(), 0);
        EXPECT_FALSE(resultPresent(command));
    }

    // silent lets the projector take the request and never answer it.
    projector.on("geometry:getKeystone", Reply::silent());
    auto unanswered = std::make_shared<GetKeystone2d>();
    Callbacks calls;
    auto future = device->execAsync(unanswered, calls.both(), 1);
    EXPECT_TRUE(ready(future, 5000));
    // The framework's time-out ended this execution with one CmdTimeOutException failure, and no
    // result was set.
    EXPECT_EQ(calls.failures(), 1);
    EXPECT_EQ(calls.failureType(), Fw::typeName<Fw::Exceptions::CmdTimeOutException>());
    EXPECT_FALSE(unanswered->isResultSet());
    // The pending requests empty only once the connection's own time-out completes the request.
    // The failure count is checked again afterwards, so a second callback from that completion
    // would show.
    EXPECT_TRUE(waitUntil([&] { return communicator->pendingRequests()->size() == 0; }, 10000));
    EXPECT_EQ(calls.failures(), 1) << "the late answer reaches no callback";
}

TEST_F(EdgeBlendEndToEnd, WhitePreviewIsReadBackAndConfirmedByTheNotification)
{
    connect();
    // Registering a watch sends geometry:addListener. Its params name the notify method and carry,
    // as sendNow, the flag given as the watch's second argument.
    projector.on("geometry:addListener", Reply::result(true));
    Received<std::vector<EdgeBlendValues>> notified;
    // methodIs filters incoming notifications by method, so this watch takes only
    // geometry:notifyEdgeBlendW.
    auto watch = std::make_shared<WatchWhiteEdgeBlending>("geometry:notifyEdgeBlendW", false, notified.listener(),
                                                          methodIs("geometry:notifyEdgeBlendW"));
    EXPECT_EQ(execute(watch).successes(), 1);
    EXPECT_EQ(compact(lastParams("geometry:addListener")),
              R"({"notifyMethod":"geometry:notifyEdgeBlendW","sendNow":false})");

    // The projector previews what it is sent, tells its listeners and reports
    // the previewed blend with its limits.
    auto previewed = std::make_shared<std::pair<std::mutex, Json::Value>>();
    // The handler keeps the edge object it was sent. It adds max 400 and maxPercent 25 only to the
    // sides present in it, as limits the reply and the later notification will carry.
    projector.on("geometry:setEdgeBlendW", Reply::resultOf([previewed](const Json::Value& request) {
                     std::lock_guard<std::mutex> lock(previewed->first);
                     previewed->second = request["params"]["edge"];
                     for (const char* side : {"left", "right", "top", "bottom"}) {
                         if (previewed->second.isMember(side)) {
                             previewed->second[side]["max"] = 400;
                             previewed->second[side]["maxPercent"] = 25;
                         }
                     }
                     return Json::Value(true);
                 }));
    projector.on("geometry:getEdgeBlendW", Reply::resultOf([previewed](const Json::Value&) {
                     std::lock_guard<std::mutex> lock(previewed->first);
                     return object({{"edge", previewed->second}});
                 }));

    // Each EdgeBlendValues starts with the side and its width. Right is sent before left.
    const std::vector<EdgeBlendValues> sides = {{"right", 120, 0, 0}, {"left", 80, 0, 0}};
    EXPECT_EQ(execute(std::make_shared<SetWhiteEdgeBlendingPreview>(sides)).successes(), 1);
    // The preview command sets preview to true in its params.
    EXPECT_EQ(lastParams("geometry:setEdgeBlendW")["preview"], Json::Value(true));
    auto read = std::make_shared<GetWhiteEdgeBlending>();
    EXPECT_EQ(execute(read).successes(), 1);
    ASSERT_TRUE(read->isResultSet());
    // The read returns left before right, the reverse of the order sent, with the widths sent and
    // the limits the handler added.
    ASSERT_EQ(read->getResult().size(), 2u);
    EXPECT_EQ(read->getResult()[0].edge, "left");
    EXPECT_EQ(read->getResult()[0].width, 80);
    EXPECT_EQ(read->getResult()[1].edge, "right");
    EXPECT_EQ(read->getResult()[1].max, 400);

    // The stored edge is copied under the lock and notified outside it.
    Json::Value edge;
    {
        std::lock_guard<std::mutex> lock(previewed->first);
        edge = previewed->second;
    }
    projector.notify("geometry:notifyEdgeBlendW", object({{"edge", edge}}));
    ASSERT_TRUE(notified.waitForCount(1, 5000));
    const auto values = notified.values().back();
    ASSERT_EQ(values.size(), 2u);
    // The second side carries the maxPercent of 25 that the handler added during the preview.
    EXPECT_EQ(values[1].maxPercent, 25);

    // The non-preview command writes the same sides with preview false.
    EXPECT_EQ(execute(std::make_shared<SetWhiteEdgeBlending>(sides)).successes(), 1);
    EXPECT_EQ(lastParams("geometry:setEdgeBlendW")["preview"], Json::Value(false));
}

TEST_F(EdgeBlendEndToEnd, BlackPreviewComesBackThroughItsWatchWithTheZones)
{
    connect();
    projector.on("geometry:addListener", Reply::result(true));
    // A black blend arrives as one value, not as a list of sides.
    Received<BlackEdgeBlendValues> notified;
    auto watch = std::make_shared<WatchBlackEdgeBlending>("geometry:notifyEdgeBlendB", true, notified.listener(),
                                                          methodIs("geometry:notifyEdgeBlendB"));
    EXPECT_EQ(execute(watch).successes(), 1);

    // The preview is confirmed by a notification written before the answer.
    projector.on("geometry:setEdgeBlendB",
                 Reply::result(true).withNotificationsBefore(
                     {object({{"jsonrpc", "2.0"},
                              {"method", "geometry:notifyEdgeBlendB"},
                              {"params", object({{"edge", object({{"top", object({{"width", 6}, {"max", 90}})}})},
                                                 {"offset", object({{"max", 300},
                                                                    {"zones", array({Json::Value(), 0, 25})}})}})}})}));
    // The blend holds one top side of width 6, an offset of 0 and three zones. The zone -1 goes
    // out as null, and the notification's null zone comes back as -1.
    const BlackEdgeBlendValues blend{{{"top", 6, 0, 0}}, 0, {-1, 0, 25}};
    EXPECT_EQ(execute(std::make_shared<SetBlackEdgeBlendingPreview>(blend)).successes(), 1);
    // The top side is sent with its width alone and the offset object with its zones alone,
    // followed by preview true.
    EXPECT_EQ(compact(lastParams("geometry:setEdgeBlendB")),
              compact(object({{"edge", object({{"top", object({{"width", 6}})}})},
                              {"offset", object({{"zones", array({Json::Value(), 0, 25})}})},
                              {"preview", true}})));
    // The notification is written before the answer, yet delivery to the listener is still awaited
    // here for up to 5 s.
    ASSERT_TRUE(notified.waitForCount(1, 5000));
    const BlackEdgeBlendValues got = notified.values().back();
    EXPECT_EQ(got.zones, (std::vector<int>{-1, 0, 25}));
    // offsetMax and the side's max come from offset.max and edge.top.max of the notification, not
    // from the values sent.
    EXPECT_EQ(got.offsetMax, 300);
    ASSERT_EQ(got.edges.size(), 1u);
    EXPECT_EQ(got.edges[0].max, 90);

    // The final write sends the same blend with preview false.
    EXPECT_EQ(execute(std::make_shared<SetBlackEdgeBlending>(blend)).successes(), 1);
    EXPECT_EQ(lastParams("geometry:setEdgeBlendB")["preview"], Json::Value(false));
}

TEST_F(PictureWatchesEndToEnd, WarpNotificationsReachTheirWatches)
{
    connect();
    // Each of these control watches registers through control:addListener.
    projector.on("control:addListener", Reply::result(true));
    Received<int> selection;
    Received<bool> enabled;
    Received<std::vector<DropDownItemInfo>> choices;
    // The three watches follow the same code, WRP+SLCT, under different names. codeIs filters by
    // code, so every one sees each WRP+SLCT notification and must pick out its own member.
    EXPECT_EQ(execute(std::make_shared<Fw::WatchWarp>("WRP+SLCT", true, selection.listener(), codeIs("WRP+SLCT")))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<Fw::WatchWarpEnabled>("WRP+SLCTEnabled", true, enabled.listener(),
                                                             codeIs("WRP+SLCT")))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<WatchWarpList>("WRP+SLCTList", true, choices.listener(), codeIs("WRP+SLCT")))
                  .successes(),
              1);

    // Each notification carries one member: value for the selection, enabled for the flag, and
    // list for the choices as [index, text] pairs.
    projector.notify("control:notify", object({{"code", "WRP+SLCT"}, {"value", 2}}));
    projector.notify("control:notify", object({{"code", "WRP+SLCT"}, {"enabled", false}}));
    projector.notify("control:notify",
                     object({{"code", "WRP+SLCT"}, {"list", array({array({0, "Off"}), array({1, "Dome"})})}}));
    ASSERT_TRUE(selection.waitForCount(1, 5000));
    ASSERT_TRUE(enabled.waitForCount(1, 5000));
    ASSERT_TRUE(choices.waitForCount(1, 5000));
    // One value per receiver shows that no watch took anything from the notifications carrying
    // another member.
    EXPECT_EQ(selection.values(), std::vector<int>{2});
    EXPECT_EQ(enabled.values(), std::vector<bool>{false});
    ASSERT_EQ(choices.values().back().size(), 2u);
    EXPECT_EQ(choices.values().back()[1].text, "Dome");
}

TEST_F(PictureWatchesEndToEnd, EdgeBlendControlNotificationsReachTheirWatches)
{
    connect();
    projector.on("control:addListener", Reply::result(true));
    Received<int> selection;
    Received<std::vector<DropDownItemInfo>> choices;
    Received<int> blackSelection;
    Received<bool> linked;
    Received<bool> autoPattern;
    // The results of these executions are not checked. The count of five addListener requests
    // below shows that each watch sent its registration.
    execute(std::make_shared<WatchEdgeBlending>("EBL+SLCT", true, selection.listener(), codeIs("EBL+SLCT")));
    execute(std::make_shared<WatchEdgeBlendingList>("EBL+SLCTList", true, choices.listener(), codeIs("EBL+SLCT")));
    execute(std::make_shared<WatchBlackEdgeBlend>("EBB+SLCT", true, blackSelection.listener(), codeIs("EBB+SLCT")));
    execute(std::make_shared<WatchWhiteBlackEdgeBlendLink>("EBB+LINK", true, linked.listener(), codeIs("EBB+LINK")));
    execute(std::make_shared<WatchAutoBlackTestPattern>("EBB+PATT", true, autoPattern.listener(), codeIs("EBB+PATT")));
    ASSERT_EQ(projector.requests("control:addListener").size(), 5u);

    projector.notify("control:notify", object({{"code", "EBL+SLCT"}, {"value", 1}}));
    // Here the list entries are objects with idx and text, not the [index, text] pairs of the warp
    // list.
    projector.notify("control:notify", object({{"code", "EBL+SLCT"}, {"list", array({object({{"idx", 1}, {"text", "Wide"}})})}}));
    projector.notify("control:notify", object({{"code", "EBB+SLCT"}, {"value", 3}}));
    projector.notify("control:notify", object({{"code", "EBB+LINK"}, {"value", true}}));
    projector.notify("control:notify", object({{"code", "EBB+PATT"}, {"value", 0}}));
    // Only two receivers are waited for. The others are read directly, on the basis that they have
    // been reached once the last notification, EBB+PATT, has arrived.
    ASSERT_TRUE(autoPattern.waitForCount(1, 5000));
    ASSERT_TRUE(selection.waitForCount(1, 5000));
    EXPECT_EQ(selection.values(), std::vector<int>{1});
    ASSERT_EQ(choices.count(), 1u);
    EXPECT_EQ(choices.values()[0][0].text, "Wide");
    EXPECT_EQ(blackSelection.values(), std::vector<int>{3});
    EXPECT_EQ(linked.values(), std::vector<bool>{true});
    // The auto pattern watch turns the integer 0 into false.
    EXPECT_EQ(autoPattern.values(), std::vector<bool>{false});
}

TEST_F(PictureWatchesEndToEnd, AWatchTheProjectorRefusesStaysRegisteredAndReportsByItsKind)
{
    connect();
    // Every registration in this test is refused with a JSON-RPC error.
    projector.on("control:addListener", Reply::error(-32601, "Unknown control"));
    // Inline watches report a refused registration as such, installer-made
    // ones as a failed response.
    Received<bool> sprite;
    Callbacks inlineWatch = execute(
        std::make_shared<WatchConvergenceSprite>("COV+SPRT", true, sprite.listener(), codeIs("COV+SPRT")));
    EXPECT_EQ(inlineWatch.failureType(), Fw::typeName<Fw::Exceptions::CmdWatchRegistrationException>());
    // This watch has no listener; only the type of its failure is checked.
    Callbacks installerWatch = execute(std::make_shared<WatchRedLaserActive>("LAS+ERED", true, nullptr, codeIs("LAS+ERED")));
    EXPECT_EQ(installerWatch.failureType(), Fw::typeName<Fw::Exceptions::CmdResponseIndicatesFailureException>());

    // Although its registration was refused, the sprite watch still receives this notification and
    // turns value 1 into true.
    projector.notify("control:notify", object({{"code", "COV+SPRT"}, {"value", 1}}));
    ASSERT_TRUE(sprite.waitForCount(1, 5000));
    EXPECT_EQ(sprite.values(), std::vector<bool>{true});
}

} // namespace
