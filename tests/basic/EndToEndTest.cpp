// Commands of the lens, channel and input-information groups executed on a
// device connected to the fake projector, through the framework's execute
// operation, and notifications reaching their watches.

#include "HandlerBench.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace HandlerBench {
namespace {

using Belvane::Testing::Reply;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::methodIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::waitUntil;

// What the listeners and callbacks received, from any thread. Kept on the heap
// so that a late callback touches nothing of a finished test.
template <typename T>
struct Received {
    // Guards values; the two counters are atomic so the result callbacks can count without it.
    std::mutex mutex;
    std::vector<T> values;
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size();
    }
    // Reads the newest value; callers first wait until count() is non-zero, since back() on an
    // empty vector is undefined.
    T last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.back();
    }
};

// Builds a watch listener that appends each value under the lock; the lambda holds its own
// shared_ptr, so the Received stays alive however late the listener runs.
template <typename T>
std::function<void(T)> listenerOf(const std::shared_ptr<Received<T>>& received)
{
    return [received](T value) {
        std::lock_guard<std::mutex> lock(received->mutex);
        received->values.push_back(std::move(value));
    };
}

// Counts success and failure calls, ignoring the command and the exception; both lambdas share
// ownership of received, as in listenerOf.
template <typename T>
Fw::CmdResultCallbacks callbacksOf(const std::shared_ptr<Received<T>>& received)
{
    return Fw::CmdResultCallbacks([received](std::shared_ptr<Fw::Cmd>) { ++received->successes; },
                                  [received](std::shared_ptr<Fw::Cmd>, const std::exception&) { ++received->failures; });
}

// Base for the three fixtures below, which differ only in the number each passes to
// ConnectedDeviceTest.
class VideoLensEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    explicit VideoLensEndToEnd(int octet) : ConnectedDeviceTest(octet) {}
};

class LensEndToEnd : public VideoLensEndToEnd {
protected:
    LensEndToEnd() : VideoLensEndToEnd(131) {}
};

class ChannelEndToEnd : public VideoLensEndToEnd {
protected:
    ChannelEndToEnd() : VideoLensEndToEnd(132) {}
};

TEST_F(LensEndToEnd, PositionIsReadWithItsLimitsAndWatched)
{
    connect();
    // Only ZOM gets an answer for getProperties; the later focus read has none.
    projector.on("control:getProperties", "ZOM", Reply::result(parse(R"({"value":120,"min":-500,"max":500,"step":1})")));
    projector.on("control:addListener", Reply::result(true));

    auto zoom = std::make_shared<Fw::GetLensZoom>();
    auto read = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(zoom, callbacksOf(read), 30), 10000));
    EXPECT_EQ(read->successes, 1);
    EXPECT_EQ(read->failures, 0);
    ASSERT_TRUE(zoom->isResultSet());
    // The read keeps value, min and max; the answer's step does not appear in the rendered result.
    EXPECT_EQ(render(zoom->getResult()), "[value=120,min=-500,max=500]");
    const auto request = projector.waitForRequest("control:getProperties", 5000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->message["params"], parse(R"({"code":"ZOM"})"));

    // A projector that does not know the control answers with an error.
    auto focus = std::make_shared<Fw::GetLensFocus>();
    auto failed = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(focus, callbacksOf(failed), 30), 10000));
    // The failed read calls the failure callback once and leaves no result set.
    EXPECT_EQ(failed->failures, 1);
    EXPECT_FALSE(focus->isResultSet());

    // The position watch is given the position with its limits.
    auto positions = std::make_shared<Received<std::vector<std::pair<std::string, int>>>>();
    // Built with its code, sendNow true, the listener, and codeIs("LHO") as the filter that picks
    // which notifications reach the listener.
    auto watch = std::make_shared<Fw::WatchLensHorizontalPosition>("LHO", true, listenerOf(positions), codeIs("LHO"));
    auto registered = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(watch, callbacksOf(registered), 30), 10000));
    EXPECT_EQ(registered->successes, 1);
    projector.notify("control:notify", parse(R"({"code":"LHO","value":-20,"min":-300,"max":300})"));
    // The notification is delivered asynchronously, so the test polls count() rather than reading
    // at once.
    ASSERT_TRUE(waitUntil([&] { return positions->count() == 1; }, 5000));
    EXPECT_EQ(render(positions->last()), "[value=-20,min=-300,max=300]");
}

TEST_F(LensEndToEnd, PositionSetIsConfirmedByItsEcho)
{
    connect();
    // The set is answered by echoing back the value it sent, so the answer's value equals the
    // request's.
    projector.on("control:set", "FCS", Reply::resultOf([](const Json::Value& request) {
                     Json::Value result(Json::objectValue);
                     result["value"] = request["params"]["value"];
                     return result;
                 }));
    auto set = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Fw::SetLensFocus>(250), callbacksOf(set), 30), 10000));
    EXPECT_EQ(set->successes, 1);
    const auto request = projector.waitForRequest("control:set", 5000);
    ASSERT_TRUE(request);
    // The set sends its code and the requested value as an object.
    EXPECT_EQ(request->message["params"], parse(R"({"code":"FCS","value":250})"));
}

// The second channel lacks signalTypeStr, res, vFreq and autoSelect, which the read leaves empty
// or false.
const char* kChannels = R"({"list":[
    {"idx":1,"name":"Stage","slot":1,"input":1,"portConfig":1,"signalType":9,"signalTypeStr":"HDMI",
     "res":"1920x1080","vFreq":"50.00","locked":false,"autoSelect":true},
    {"idx":2,"name":"Desk","slot":2,"input":3,"portConfig":2,"signalType":12,"locked":true}]})";

TEST_F(ChannelEndToEnd, ChannelListIsRead)
{
    connect();
    projector.on("video:getChannelInfo", Reply::result(parse(kChannels)));
    auto channels = std::make_shared<Dravo::GetChannelInfo>();
    auto read = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(channels, callbacksOf(read), 30), 10000));
    EXPECT_EQ(read->successes, 1);
    ASSERT_TRUE(channels->isResultSet());
    // Empty strings still take their separating spaces: "sig12" + " " + "" + " " + "" + " " + "" +
    // " locked" gives "sig12    locked"; a missing autoSelect leaves out " auto".
    EXPECT_EQ(render(channels->getResult()), "[(1 Stage slot1 in1 port1 sig9 HDMI 1920x1080 50.00 auto),"
                                             "(2 Desk slot2 in3 port2 sig12    locked)]");
    const auto request = projector.waitForRequest("video:getChannelInfo", 5000);
    ASSERT_TRUE(request);
    // The channel read sends an empty params array.
    EXPECT_EQ(request->message["params"], Json::Value(Json::arrayValue));
}

TEST_F(ChannelEndToEnd, ThumbnailNotificationReachesItsWatch)
{
    connect();
    projector.on("video:addListener", Reply::result(true));
    auto thumbnails = std::make_shared<Received<std::vector<Dravo::VideoThumbnailInfo>>>();
    // This watch registers by notification method, with sendNow false, and uses methodIs as its
    // filter.
    auto watch = std::make_shared<Dravo::WatchVideoThumbnailInfo>("video:notifyInputInfo", false,
                                                                  listenerOf(thumbnails),
                                                                  methodIs("video:notifyInputInfo"));
    auto registered = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(watch, callbacksOf(registered), 30), 10000));
    EXPECT_EQ(registered->successes, 1);
    const auto request = projector.waitForRequest("video:addListener", 5000);
    ASSERT_TRUE(request);
    // notifyMethod goes out as an array holding the one method.
    EXPECT_EQ(request->message["params"], parse(R"({"notifyMethod":["video:notifyInputInfo"],"sendNow":false})"));

    // Another group's notification is not this watch's.
    projector.notify("video:notifyChannelInfo", parse(R"([{"idx":1}])"));
    projector.notify("video:notifyInputInfo", parse(R"([
        {"rows":1,"cols":2,"planeId":0,"idx":3,"name":"HDMI 1","path":"/thumbs/3.png","res":"3840x2160",
         "thumbW":160,"thumbH":90,"signalType":9,"signalTypeStr":"HDMI","vFreq":"60.00","imageType":1,
         "subImages":[{"slot":1,"input":1},{"slot":1,"input":2}],"active":true,"portConfig":2},
        {"idx":4,"name":"DP"}])"));
    // Only the notifyInputInfo message passes the filter, giving one batch of two entries.
    ASSERT_TRUE(waitUntil([&] { return thumbnails->count() == 1; }, 5000));
    const auto received = thumbnails->last();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].idx, 3);
    EXPECT_EQ(received[0].name, "HDMI 1");
    EXPECT_EQ(received[0].path, "/thumbs/3.png");
    EXPECT_EQ(received[0].thumbW, 160);
    EXPECT_EQ(received[0].imageType, 1);
    EXPECT_EQ(received[0].subImages, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
    EXPECT_TRUE(received[0].active);
    EXPECT_EQ(received[1].idx, 4);
    // An entry without portConfig gets -1.
    EXPECT_EQ(received[1].portConfig, -1);
    // Gives any late delivery of the channel notification time to arrive before the count is
    // checked again.
    waitUntil([] { return false; }, 30);
    EXPECT_EQ(thumbnails->count(), 1u);
}

class ExtenderEndToEnd : public VideoLensEndToEnd {
protected:
    ExtenderEndToEnd() : VideoLensEndToEnd(133) {}
};

TEST_F(ExtenderEndToEnd, RoutesAreReadSetAndWatched)
{
    connect();
    // The routes read, the route set and the listener registration each get a fixed answer.
    projector.on("extender:getOutputMappings",
                 Reply::result(parse(R"([{"label":"A","fiberIndex":0,"selectedInput":1},
                                         {"label":"B","fiberIndex":1,"selectedInput":2}])")));
    projector.on("extender:setOutputMapping", Reply::result(true));
    projector.on("extender:addListener", Reply::result(true));

    auto routes = std::make_shared<Dravo::GetDwexRoutes>();
    auto read = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(routes, callbacksOf(read), 30), 10000));
    EXPECT_EQ(read->successes, 1);
    ASSERT_TRUE(routes->isResultSet());
    ASSERT_EQ(routes->getResult().size(), 2u);
    EXPECT_EQ(routes->getResult()[1].label, "B");
    // Entries keep their order, so index 1 is route "B".
    EXPECT_EQ(routes->getResult()[1].selectedInput, 2);

    auto changed = std::make_shared<Received<std::vector<Dravo::DwexRoute>>>();
    // Registered under this name as its first argument and filtered on the extender's notification
    // method.
    auto watch = std::make_shared<Dravo::WatchDwexRoutes>("DravoDevice_WatchDwexRoutes", true, listenerOf(changed),
                                                          methodIs("extender:notifyOutputMappings"));
    auto registered = std::make_shared<Received<int>>();
    ASSERT_TRUE(ready(device->execAsync(watch, callbacksOf(registered), 30), 10000));
    EXPECT_EQ(registered->successes, 1);

    auto set = std::make_shared<Received<int>>();
    // The two-element vector is fiber index, then selected input, as the params check below shows.
    ASSERT_TRUE(
        ready(device->execAsync(std::make_shared<Dravo::SetDwexRoutes>(std::vector<int>{1, 3}), callbacksOf(set), 30),
              10000));
    EXPECT_EQ(set->successes, 1);
    const auto request = projector.waitForRequest("extender:setOutputMapping", 5000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->message["params"], parse(R"({"fiberIndex":1,"selectedInput":3})"));

    // The pushed mappings reach the listener with route B now on input 3 and connected.
    projector.notify("extender:notifyOutputMappings",
                     parse(R"([{"label":"A","fiberIndex":0,"selectedInput":1},
                               {"label":"B","fiberIndex":1,"selectedInput":3,"connected":true}])"));
    ASSERT_TRUE(waitUntil([&] { return changed->count() == 1; }, 5000));
    const auto received = changed->last();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].selectedInput, 3);
    EXPECT_TRUE(received[1].connected);
}

} // namespace
} // namespace HandlerBench
