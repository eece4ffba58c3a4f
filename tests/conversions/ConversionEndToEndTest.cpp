// Watches registered with a real communicator receive the values of the
// notifications that a fake projector pushes.

#include "ConversionHarness.h"

#include "dravo/commands/BasicCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/WatchConversionList.h"
#include "protocol/Marshelm.h"
#include "tests/support/FakeProjector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using Tavrenna::DravoDevice::DravoDeviceCommunicator;
using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
namespace Dravo = Tavrenna::DravoDevice;
namespace Fw = Tavrenna::Ostrabel::Device;

// Checks done before the clock, so a condition that is already true returns true at once. Between
// checks it processes pending Qt events for up to 5 ms and sleeps 1 ms. With an always-false
// predicate it works as a pause that keeps the event loop running.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Values received by the listeners, which run on the connection's message task.
class Received {
public:
    void add(const std::string& what, const std::string& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(what + " " + value);
    }
    // Returns a copy taken under the lock, so the caller can read it while listeners are still
    // adding values.
    std::vector<std::string> values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    // Copies the whole list under the lock just to take its size.
    size_t count() const { return values().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_values;
};

// A watch of a control code accepts the notifications that carry its code.
std::function<bool(const IWatchCandidateMsg&)> codeIs(const std::string& code)
{
    return [code](const IWatchCandidateMsg& msg) {
        // A reference dynamic_cast throws std::bad_cast when the message is not a
        // DravoWatchCandidateMsg, rather than returning false.
        return dynamic_cast<const DravoWatchCandidateMsg&>(msg).getCode() == code;
    };
}

std::function<bool(const IWatchCandidateMsg&)> methodIs(const std::string& method)
{
    // Matches on the notification's method rather than its code; the alarm watch below is selected
    // this way.
    return [method](const IWatchCandidateMsg& msg) {
        return dynamic_cast<const DravoWatchCandidateMsg&>(msg).getMethod() == method;
    };
}

class ConversionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(projector.isListening());
        // Both addListener methods are answered with true, so every watch registration below
        // receives a successful reply.
        projector.on("control:addListener", Reply::result(true));
        projector.on("status:addListener", Reply::result(true));
        communicator = std::make_shared<DravoDeviceCommunicator>();
        communicator->establishConnection(projector.addressStd(), projector.port(), 5, 10000);
        // The fixture does not continue until the communicator reports a connection, or 10 s have
        // passed.
        ASSERT_TRUE(waitUntil([this] { return communicator->isConnected(); }, 10000));
    }

    void TearDown() override
    {
        // The communicator is released first and the event loop then runs briefly, so work it left
        // pending can finish while the fake projector still exists.
        communicator.reset();
        waitUntil([] { return false; }, 20);
    }

    // Submits the watch's addListener request and waits for its answer.
    void watch(const std::shared_ptr<Fw::AbstractWatchCmd>& cmd, const std::string& method, const Json::Value& params)
    {
        auto protocol = Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
        std::string text;
        // The request id returned here is passed on with the command, tying the reply to this
        // watch.
        const int id = protocol->buildJsonRequest(text, method, params);
        auto future = communicator->submitOutgoingRequest(text, id, cmd, {});
        ASSERT_TRUE(future.valid());
        // Waiting zero seconds only polls the future, so Qt events keep being processed between
        // checks.
        ASSERT_TRUE(waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              10000));
    }

    static Json::Value listenTo(const std::string& code)
    {
        Json::Value params(Json::objectValue);
        params["code"] = code;
        params["sendNow"] = false;
        return params;
    }

    FakeProjector projector{57};
    std::shared_ptr<DravoDeviceCommunicator> communicator;
    Received received;
};

TEST_F(ConversionEndToEnd, CommunicatorTableHoldsEveryBuiltConversion)
{
    size_t built = 0;
    // Only registrations with a handler are counted, and each of them must be found under its key.
    for (const auto& registration : Dravo::WatchConversion::registrations()) {
        if (registration.handler != nullptr) {
            ++built;
            EXPECT_TRUE(static_cast<bool>(communicator->watchConversionHandlers()->findHandler(registration.key)))
                << registration.key;
        }
    }
    // The sizes must match exactly, so the communicator's table holds no entries beyond the built
    // ones.
    EXPECT_EQ(communicator->watchConversionHandlers()->size(), built);
}

TEST_F(ConversionEndToEnd, RegisteredWatchesReceiveTheConvertedValues)
{
    // The listeners capture a plain pointer to the fixture's Received, which outlives every watch
    // made in this test.
    Received* out = &received;
    watch(std::make_shared<Fw::WatchPower>("PWR", false, [out](int v) { out->add("PWR", std::to_string(v)); },
                                           codeIs("PWR")),
          "control:addListener", listenTo("PWR"));
    watch(std::make_shared<Fw::WatchShutter>("SHU", false,
                                             [out](bool v) { out->add("SHU", v ? "true" : "false"); },
                                             codeIs("SHU")),
          "control:addListener", listenTo("SHU"));
    watch(std::make_shared<Fw::WatchId>("ADR", false, [out](int v) { out->add("ADR", std::to_string(v)); },
                                        codeIs("ADR")),
          "control:addListener", listenTo("ADR"));
    watch(std::make_shared<Fw::WatchHostName>("NET+HOST", false, [out](std::string v) { out->add("HOST", v); },
                                              codeIs("NET+HOST")),
          "control:addListener", listenTo("NET+HOST"));
    // The alarm watch is registered through status:addListener and names its notify method instead
    // of a code.
    Json::Value alarmParams(Json::objectValue);
    alarmParams["notifyMethod"] = "status:notifyAlarms";
    alarmParams["sendNow"] = false;
    watch(std::make_shared<Dravo::WatchStatusAlarms>(
              "DravoDevice_WatchStatusAlarms", false,
              [out](std::vector<Dravo::StatusItem> items) {
                  std::string text;
                  for (const auto& item : items) {
                      text += "[" + item.group + " " + item.desc + " " + std::to_string(item.status) + "]";
                  }
                  out->add("ALARMS", text);
              },
              methodIs("status:notifyAlarms")),
          "status:addListener", alarmParams);
    watch(std::make_shared<Dravo::WatchTestPatternList>(
              "ITPList", false,
              [out](std::vector<Dravo::PropertiesItem> items) {
                  std::string text;
                  for (const auto& item : items) {
                      text += "(" + std::to_string(item.idx) + " " + item.text + ")";
                  }
                  out->add("ITPList", text);
              },
              codeIs("ITP")),
          "control:addListener", listenTo("ITP"));

    // One message that a conversion refuses first: the others still come.
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"SHU","value":"open"})"));
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"PWR","value":3})"));
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"SHU","value":true})"));
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"ADR","value":42})"));
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"NET+HOST","value":"proj-lab-7"})"));
    projector.notify("status:notifyAlarms", ConversionTest::parse(
                                                R"([{"idx":1,"desc":"Fan 2","value":"0 rpm","status":2,"group":"COOL"},
                                                    {"idx":4,"desc":"Lamp","status":1,"group":"LGHT"}])"));
    // The test-pattern value notification reaches the list watch too, which ends quietly.
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"ITP","value":4})"));
    projector.notify("control:notify",
                     ConversionTest::parse(R"({"code":"ITP","list":[{"idx":0,"text":"Off"},{"idx":4,"text":"Grid"}]})"));
    projector.notify("control:notify", ConversionTest::parse(R"({"code":"PWR","value":1})"));

    // Seven values are expected. The later 50 ms pause would let any extra, late delivery show up
    // in the comparison below.
    ASSERT_TRUE(waitUntil([this] { return received.count() >= 7; }, 10000)) << received.count();
    waitUntil([] { return false; }, 50);
    // The order follows the send order. The "open" shutter value and the ITP value 4 produce
    // nothing, so they are absent.
    const std::vector<std::string> expected = {
        "PWR 3",
        "SHU true",
        "ADR 42",
        "HOST proj-lab-7",
        "ALARMS [COOL Fan 2 2][LGHT Lamp 1]",
        "ITPList (0 Off)(4 Grid)",
        "PWR 1",
    };
    EXPECT_EQ(received.values(), expected);
}

} // namespace
