#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "platform/device/Exceptions.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/HeldCall.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <pthread.h>
#include <sched.h>

using namespace ConnectionTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::HeldCall;
using Belvane::Testing::ReceivedRequest;
using Belvane::Testing::Reply;
using Tavrenna::DravoDevice::DravoDevice;
using Tavrenna::DravoDevice::DravoDeviceCommunicator;
using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;

namespace {

// Records the communicator's signals on the test's thread.
struct SignalLog {
    explicit SignalLog(DravoDeviceCommunicator& c)
    {
        QObject::connect(&c, &DravoDeviceCommunicator::communicatorSuccessfullyEstablishedConnection, &context,
                         [this](const QString&, ushort) { ++connected; });
        QObject::connect(&c, &DravoDeviceCommunicator::communicatorFailedToEstablishConnection, &context,
                         [this](const QString&, ushort, uint timeout, const QString&) {
                             failedTimeout = timeout;
                             ++failed;
                         });
        QObject::connect(&c, &DravoDeviceCommunicator::communicatorLostConnection, &context, [this] { ++lost; });
        QObject::connect(&c, &DravoDeviceCommunicator::requestTimeout, &context, [this] { ++timeouts; });
    }
    QObject context;
    std::atomic<int> connected{0}, failed{0}, lost{0}, timeouts{0};
    std::atomic<uint> failedTimeout{0};
};

// A connected communicator (and its signal log) for a fake projector.
struct Connection {
    Connection(FakeProjector& projector, unsigned socketTimeoutMs = 3000)
        : communicator(std::make_shared<DravoDeviceCommunicator>())
        , signals_(std::make_unique<SignalLog>(*communicator))
    {
        communicator->setReconnectPauseMs(50);
        communicator->establishConnection(projector.addressStd(), projector.port(), 2, socketTimeoutMs);
        ok = waitUntil([&] { return signals_->connected > 0; }, 10000);
    }
    ~Connection()
    {
        signals_.reset();
        communicator.reset();
        drainEvents(30); // let the transport thread finish and be deleted
    }
    std::shared_ptr<DravoDeviceCommunicator> communicator;
    std::unique_ptr<SignalLog> signals_;
    bool ok = false;
};

std::shared_ptr<WatchCmd<int>> intWatch(const std::string& code, std::vector<int>& received, std::mutex& mutex)
{
    return std::make_shared<WatchCmd<int>>(
        code, true,
        [&received, &mutex](int v) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(v);
        },
        [code](const IWatchCandidateMsg& m) { return dynamic_cast<const DravoWatchCandidateMsg&>(m).getCode() == code; });
}

// A conversion of the tests' own, so that these tests do not depend on the
// device's real conversion table: params "value" to a WatchCmd<int>.
void installTestConversion(DravoDeviceCommunicator& c)
{
    c.watchConversionHandlers()->addHandler(
        "TST+VALU", [](std::shared_ptr<Tavrenna::Ostrabel::Device::AbstractWatchCmd> watch, const IWatchCandidateMsg& m) {
            const Json::Value msg = dynamic_cast<const DravoWatchCandidateMsg&>(m).getMsg();
            const Json::Value value = msg["params"].get("value", Json::Value());
            auto target = std::dynamic_pointer_cast<WatchCmd<int>>(watch);
            if (!value.isInt() || !target)
                throw Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException(
                    "Failed to extract integer value from JSON notification for TST+VALU.");
            target->notify(value.asInt());
        });
}

Json::Value notificationOf(const std::string& code, const Json::Value& value)
{
    Json::Value m;
    m["jsonrpc"] = "2.0";
    m["method"] = "control:notify";
    m["params"]["code"] = code;
    m["params"]["value"] = value;
    return m;
}

Json::Value params(const std::string& code)
{
    Json::Value p;
    p["code"] = code;
    return p;
}

} // namespace

TEST(Communicator, FreshCommunicatorIsIdleAndRefusesBadRequests)
{
    DravoDeviceCommunicator c;
    EXPECT_TRUE(c.getHostName().isEmpty());
    EXPECT_EQ(c.getSocketTimeOutMS(), 0u);
    EXPECT_TRUE(c.watchConversionHandlers()->hasHandler("SHU")) << "the constructor fills the conversion table";
    EXPECT_FALSE(c.submitOutgoingRequest("", 1, std::make_shared<PlainCmd>(), {}).valid());
    EXPECT_FALSE(c.submitOutgoingRequest("{}", 1, nullptr, {}).valid());

    // Without a connection a request fails at once with the error object.
    Submitted s = submit(c, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(s.future, 10000));
    const Json::Value response = s.future.get();
    EXPECT_EQ(response["error"].asString(), "Device Not Connected");
    EXPECT_EQ(response["id"].asInt(), s.id);
    EXPECT_FALSE(response.isMember("result"));
}

TEST(Communicator, ResponseCompletesItsFutureAndTheExactBytesGoOut)
{
    FakeProjector projector(41);
    ASSERT_TRUE(projector.isListening());
    projector.on("control:get", "PWR", Reply::result(11));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    EXPECT_EQ(conn.communicator->getHostName(), "127.0.0.41");
    EXPECT_EQ(conn.communicator->getSocketTimeOutMS(), 3000u);

    Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(s.future.valid());
    ASSERT_TRUE(waitReady(s.future, 3000));
    const Json::Value response = s.future.get();
    EXPECT_EQ(response["result"].asInt(), 11);
    EXPECT_EQ(response["id"].asInt(), s.id);
    EXPECT_EQ(projector.rawReceived(), QByteArray(s.text.data(), int(s.text.size())));
    EXPECT_TRUE(s.text.size() >= 3 && s.text.substr(s.text.size() - 3) == std::string("}\n\0", 3));
    EXPECT_EQ(conn.communicator->pendingRequests()->size(), 0);

    // The same id while it is pending is refused and nothing more is sent.
    projector.on("control:get", "SHU", Reply::hold());
    Submitted held = submit(*conn.communicator, "control:get", params("SHU"));
    ASSERT_TRUE(projector.waitForHeld(1, 10000));
    auto again = conn.communicator->submitOutgoingRequest(held.text, held.id, std::make_shared<PlainCmd>(), {});
    EXPECT_FALSE(again.valid());
    projector.releaseAllHeld();
    ASSERT_TRUE(waitReady(held.future, 3000));
    EXPECT_EQ(projector.requests().size(), 2u);
}

TEST(Communicator, ResponsesOutOfOrderSplitAndMergedReachTheirOwnFutures)
{
    FakeProjector projector(42);
    projector.on("control:get", Reply::hold(Reply::resultOf([](const Json::Value& r) { return r["params"]["code"]; })));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);

    Submitted a = submit(*conn.communicator, "control:get", params("AAA"));
    ASSERT_TRUE(projector.waitForHeld(1, 10000));
    // The client waits for an answer before it sends the next request; any
    // bytes end that wait.
    projector.notify("control:notify", params("ZZZ"));
    Submitted b = submit(*conn.communicator, "control:get", params("BBB"));
    ASSERT_TRUE(projector.waitForHeld(2, 10000));
    projector.notify("control:notify", params("ZZZ"));
    Submitted c = submit(*conn.communicator, "control:get", params("CCC"));
    ASSERT_TRUE(projector.waitForHeld(3, 10000));

    projector.setChunking(5, 1);
    projector.releaseHeld({c.id, a.id}, /*oneWrite=*/true);
    projector.releaseHeld({b.id});
    for (Submitted* s : {&a, &b, &c})
        ASSERT_TRUE(waitReady(s->future, 3000));
    EXPECT_EQ(a.future.get()["result"].asString(), "AAA");
    EXPECT_EQ(b.future.get()["result"].asString(), "BBB");
    EXPECT_EQ(c.future.get()["result"].asString(), "CCC");
}

TEST(Communicator, SilentPeerGivesTheSocketTimeoutSignalsAndTexts)
{
    LogCapture log;
    FakeProjector projector(43);
    projector.on("control:get", Reply::silent());
    Connection conn(projector, 300);
    ASSERT_TRUE(conn.ok);
    EXPECT_TRUE(log.waitFor("DravoDeviceCommunicator: Successfully connected to server 127.0.0.43:", 10000));

    Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(s.future, 3000));
    const Json::Value response = s.future.get();
    const std::string expected =
        "Timeout writing to socket connected to 127.0.0.43:" + std::to_string(projector.port());
    EXPECT_EQ(response["error"].asString(), expected);
    EXPECT_EQ(response["id"].asInt(), s.id);
    EXPECT_EQ(response["jsonrpc"].asString(), "2.0");
    EXPECT_TRUE(waitUntil([&] { return conn.signals_->timeouts == 1; }, 10000));
    const QString host = QStringLiteral("127.0.0.43:%1").arg(projector.port());
    EXPECT_TRUE(log.waitFor("DravoDeviceCommunicator: controller socket timeout on " + host, 10000));
    EXPECT_TRUE(log.waitFor("DravoDeviceCommunicator - Failed to write DVJ to socket(" + host + ") : ", 10000));
    EXPECT_TRUE(log.waitFor("DravoDeviceCommunicator - Removed pending request from queue with ID: "
                                + QString::number(s.id),
                            10000));
    EXPECT_TRUE(conn.communicator->isConnected()) << "a time-out keeps the connection";
}

TEST(Communicator, RefusedConnectionIsSignalledAndLaterSendsFailWithTheErrorObject)
{
    LogCapture log;
    FakeProjector projector(44);
    projector.stopListening();
    auto communicator = std::make_shared<DravoDeviceCommunicator>();
    SignalLog signals_(*communicator);
    communicator->establishConnection(projector.addressStd(), projector.port(), 1, 500);
    Submitted early = submit(*communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitUntil([&] { return signals_.failed > 0; }, 6000));
    EXPECT_EQ(signals_.failedTimeout.load(), 1u);
    EXPECT_TRUE(log.waitFor(QStringLiteral("Failed to establish a connection to 127.0.0.44:%1 within 1s. Error: ")
                                .arg(projector.port()),
                            2000));

    // Queued while the client was trying: fails once it has given up.
    ASSERT_TRUE(waitReady(early.future, 3000));
    EXPECT_EQ(early.future.get()["error"].asString(), "Device Not Connected");
    Submitted late = submit(*communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(late.future, 3000));
    const Json::Value response = late.future.get();
    EXPECT_EQ(response["error"].asString(), "Device Not Connected");
    EXPECT_EQ(response["id"].asInt(), late.id);
    EXPECT_EQ(communicator->pendingRequests()->size(), 0);
    communicator.reset();
    drainEvents(30);
    EXPECT_EQ(projector.acceptedConnections(), 0);
}

// A quiet attempt (a retry of a link whose outage has been reported already)
// logs its failure at debug level only, never as an error.
TEST(Communicator, AQuietAttemptLogsItsFailureAtDebugLevel)
{
    struct QuietCase {
        bool quiet;
        const char* level; // the level the failure is logged at
    };
    const QuietCase cases[] = {{false, "ERROR"}, {true, "DEBUG"}};
    FakeProjector projector(56);
    projector.stopListening();
    const QString failed =
        QStringLiteral("Failed to establish a connection to 127.0.0.56:%1 within 1s. Error: ").arg(projector.port());
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.quiet);
        LogCapture log;
        auto communicator = std::make_shared<DravoDeviceCommunicator>();
        SignalLog signals_(*communicator);
        communicator->setQuietConnectionFailure(c.quiet);
        communicator->establishConnection(projector.addressStd(), projector.port(), 1, 500);
        ASSERT_TRUE(waitUntil([&] { return signals_.failed > 0; }, 6000));
        ASSERT_TRUE(log.waitFor(failed, 10000));
        std::vector<QString> lines;
        for (const QString& line : log.lines()) {
            if (line.contains(failed))
                lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.front().startsWith(QLatin1String(c.level))) << lines.front().toStdString();
        communicator.reset();
        drainEvents(30);
    }
}

TEST(Communicator, NotificationsReachMatchingWatchesEvenBeforeTheAddListenerResponse)
{
    FakeProjector projector(45);
    projector.on("control:addListener", "TST+VALU",
                 Reply::result(true).withNotificationsBefore({notificationOf("TST+VALU", 11)}));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    installTestConversion(*conn.communicator);

    std::mutex mutex;
    std::vector<int> values, others, failing;
    auto watch = intWatch("TST+VALU", values, mutex);
    auto other = intWatch("TST+OTHR", others, mutex);
    Json::Value p = params("TST+VALU");
    p["sendNow"] = true;
    Submitted s = submit(*conn.communicator, "control:addListener", p, watch);
    ASSERT_TRUE(waitReady(s.future, 3000));
    EXPECT_EQ(s.future.get()["result"].asBool(), true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(values, (std::vector<int>{11})) << "the value sent before the response arrived";
    }
    conn.communicator->registeredWatches()->add(other);
    // Matches too, but its conversion fails on every message: the others
    // still get them.
    auto wrongType = std::make_shared<WatchCmd<bool>>(
        "TST+VALU", true, [&](bool) { std::lock_guard<std::mutex> lock(mutex); failing.push_back(1); },
        [](const IWatchCandidateMsg& m) { return dynamic_cast<const DravoWatchCandidateMsg&>(m).getCode() == "TST+VALU"; });
    conn.communicator->registeredWatches()->add(wrongType);

    projector.notify("control:notify", [] {
        Json::Value v = params("TST+VALU");
        v["value"] = 1;
        return v;
    }());
    projector.sendMessages({notificationOf("TST+OTHR", 5), notificationOf("TST+VALU", 10)}, /*oneWrite=*/true);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return values.size() == 3;
        },
        3000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(values, (std::vector<int>{11, 1, 10}));
    EXPECT_TRUE(others.empty()) << "no conversion for its key";
    EXPECT_TRUE(failing.empty());
}

TEST(Communicator, AfterStopWatchesResponsesCompleteButNoNotificationReachesAWatch)
{
    FakeProjector projector(46);
    projector.on("control:get", Reply::result(5).withNotificationsBefore({notificationOf("TST+VALU", 1)}));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    installTestConversion(*conn.communicator);
    std::mutex mutex;
    std::vector<int> power;
    conn.communicator->registeredWatches()->add(intWatch("TST+VALU", power, mutex));

    DravoDevice device(conn.communicator);
    device.stopWatches();
    // The notification goes out before the response; once the response has
    // completed its future, the notification has been handled too.
    Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(s.future, 3000));
    EXPECT_EQ(s.future.get()["result"].asInt(), 5);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(power.empty());
}

TEST(Communicator, DestroyingAConnectedCommunicatorSendsRemoveAllListeners)
{
    FakeProjector projector(47);
    projector.on("removeAllListeners", Reply::result(true));
    {
        Connection conn(projector);
        ASSERT_TRUE(conn.ok);
        ASSERT_TRUE(projector.waitForOpenConnections(1, 10000));
    }
    const auto removal = projector.waitForRequest("removeAllListeners", 10000);
    ASSERT_TRUE(removal);
    EXPECT_TRUE(removal->message["params"].isArray());
    EXPECT_EQ(removal->message["params"].size(), 0u);
    EXPECT_TRUE(projector.waitForOpenConnections(0, 10000));

    // An unconnected one sends nothing.
    projector.clearRecordings();
    projector.stopListening();
    {
        DravoDeviceCommunicator idle;
        idle.establishConnection(projector.addressStd(), projector.port(), 1, 300);
    }
    drainEvents(50);
    EXPECT_TRUE(projector.requests().empty());
}

TEST(Communicator, LostLinkCompletesEveryPendingRequest)
{
    FakeProjector projector(48);
    projector.on("control:get", Reply::hold());
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    std::vector<Submitted> submitted;
    for (int i = 0; i < 3; ++i) {
        submitted.push_back(submit(*conn.communicator, "control:get", params("PWR")));
        ASSERT_TRUE(projector.waitForHeld(size_t(i + 1), 10000));
        projector.notify("control:notify", params("ACK")); // ends the client's wait for an answer
    }
    projector.closeConnections();
    for (Submitted& s : submitted) {
        ASSERT_TRUE(waitReady(s.future, 3000));
        const Json::Value response = s.future.get();
        EXPECT_EQ(response["id"].asInt(), s.id);
        EXPECT_TRUE(response.isMember("error"));
        EXPECT_FALSE(response.isMember("result"));
    }
    EXPECT_TRUE(waitUntil([&] { return conn.signals_->lost == 1; }, 10000));
    EXPECT_EQ(conn.communicator->pendingRequests()->size(), 0);
}

TEST(Communicator, GarbageFromThePeerIsDroppedAndTheConnectionGoesOn)
{
    FakeProjector projector(49);
    projector.on("control:get", Reply::result(3));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    installTestConversion(*conn.communicator);
    std::mutex mutex;
    std::vector<int> power;
    conn.communicator->registeredWatches()->add(intWatch("TST+VALU", power, mutex));
    static const char junk[] = "\0\0{not json\0[1,2]\0{\"id\":\"x\"}\0{\"params\":7}\0";
    projector.sendRaw(QByteArray(junk, int(sizeof junk) - 1)
                      + QByteArray(R"({"method":"control:notify","params":{"code":"TST+VALU","value":"text"}})")
                      + QByteArray(1, '\0') + QByteArray("\xff\xfe\x00", 3));
    Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(s.future, 3000));
    EXPECT_EQ(s.future.get()["result"].asInt(), 3);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(power.empty());
}

TEST(DravoDeviceReconnect, SucceedsAndCompletesRequestsOfTheOldConnection)
{
    FakeProjector projector(50);
    projector.on("control:get", Reply::hold());
    // The reconnect waits for its outcome up to twice the socket time-out: a
    // minute, which only a hang reaches. Success ends the wait.
    Connection conn(projector, 30000);
    ASSERT_TRUE(conn.ok);
    auto device = std::make_shared<DravoDevice>(conn.communicator);
    Submitted old = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(projector.waitForHeld(1, 10000));

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(device->reconnect());
    EXPECT_GE(clock.elapsed(), 500) << "the pause after the success signal";
    EXPECT_TRUE(projector.waitForAcceptedConnections(2, 10000));
    ASSERT_TRUE(waitReady(old.future, 10000));
    EXPECT_TRUE(old.future.get().isMember("error"));
    EXPECT_EQ(conn.signals_->connected, 1) << "receivers connected before reconnect hear nothing after it";

    // The new connection carries requests.
    projector.on("control:get", Reply::result(1));
    Submitted fresh = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(fresh.future, 10000));
    EXPECT_EQ(fresh.future.get()["result"].asInt(), 1);
}

TEST(DravoDeviceReconnect, FailsWhenTheProjectorRefuses)
{
    FakeProjector projector(51);
    Connection conn(projector, 5000);
    ASSERT_TRUE(conn.ok);
    auto device = std::make_shared<DravoDevice>(conn.communicator);
    projector.stopListening();
    projector.closeConnections();
    // The client's connection time-out is 2 s; the wait is 10 s.
    EXPECT_FALSE(device->reconnect());
    EXPECT_FALSE(conn.communicator->isConnected());
}

TEST(DravoDeviceReconnect, AnOutcomeArrivingAfterTheWaitChangesNothing)
{
    FakeProjector projector(52);
    Connection conn(projector, 100); // wait of 200 ms, shorter than the 2 s connection attempt
    ASSERT_TRUE(conn.ok);
    auto device = std::make_shared<DravoDevice>(conn.communicator);
    projector.stopListening();
    projector.closeConnections();
    EXPECT_FALSE(device->reconnect());

    // The failure comes later, into the handlers of a reconnect that has returned.
    std::atomic<int> lateFailures{0};
    QObject::connect(conn.communicator.get(), &DravoDeviceCommunicator::communicatorFailedToEstablishConnection,
                     [&lateFailures](const QString&, ushort, uint, const QString&) { ++lateFailures; });
    ASSERT_TRUE(waitUntil([&] { return lateFailures > 0; }, 6000));
    drainEvents(700);

    // And a later reconnection still works.
    ASSERT_TRUE(projector.startListening());
    conn.communicator->establishConnection(projector.addressStd(), projector.port(), 2, 2000);
    EXPECT_TRUE(device->reconnect());
}

TEST(Communicator, ASecondEstablishConnectionCompletesTheRequestsOfTheFirst)
{
    FakeProjector projector(53);
    projector.on("control:get", Reply::hold());
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    Submitted sent = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(projector.waitForHeld(1, 10000));
    // The client now waits for an answer; this one is still queued to it.
    Submitted queued = submit(*conn.communicator, "control:get", params("SHU"));

    conn.communicator->establishConnection(projector.addressStd(), projector.port(), 2, 3000);
    for (Submitted* s : {&sent, &queued}) {
        ASSERT_TRUE(waitReady(s->future, 3000)) << "request " << s->id << " left waiting";
        const Json::Value response = s->future.get();
        EXPECT_EQ(response["id"].asInt(), s->id);
        EXPECT_TRUE(response.isMember("error"));
        EXPECT_FALSE(response.isMember("result"));
    }
    EXPECT_EQ(conn.communicator->pendingRequests()->size(), 0);

    // The new connection carries requests.
    ASSERT_TRUE(waitUntil([&] { return conn.signals_->connected == 2; }, 5000));
    projector.on("control:get", Reply::result(4));
    Submitted fresh = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(fresh.future, 3000));
    EXPECT_EQ(fresh.future.get()["result"].asInt(), 4);
}

TEST(Communicator, RemoveWatchListenerSendsTheCodeAndWaitsForNothing)
{
    FakeProjector projector(54);
    projector.on("control:removeListener", Reply::result(true));
    projector.on("control:get", Reply::result(2));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);

    conn.communicator->removeWatchListener("SHU");
    const auto removal = projector.waitForRequest("control:removeListener", 3000);
    ASSERT_TRUE(removal);
    Json::Value expectedParams(Json::objectValue);
    expectedParams["code"] = "SHU";
    EXPECT_EQ(removal->message["params"], expectedParams);
    EXPECT_GT(removal->id, 0);
    EXPECT_EQ(conn.communicator->pendingRequests()->size(), 0) << "no entry waits for its response";

    // Its response matches nothing; the connection goes on.
    Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
    ASSERT_TRUE(waitReady(s.future, 3000));
    EXPECT_EQ(s.future.get()["result"].asInt(), 2);
}

TEST(Communicator, LostLinkIsLoggedAndSignalledOnce)
{
    LogCapture log;
    FakeProjector projector(55);
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    ASSERT_TRUE(projector.waitForOpenConnections(1, 10000));
    projector.closeConnections();
    ASSERT_TRUE(waitUntil([&] { return conn.signals_->lost == 1; }, 10000));
    const QString host = QStringLiteral("127.0.0.55:%1").arg(projector.port());
    EXPECT_TRUE(log.waitFor("DravoDeviceCommunicator: controller socket disconnected from " + host, 10000));
    EXPECT_FALSE(conn.communicator->isConnected());
    EXPECT_TRUE(conn.communicator->getHostName().isEmpty());
    drainEvents(100);
    EXPECT_EQ(conn.signals_->lost, 1);
    EXPECT_EQ(conn.signals_->timeouts, 0);
}

// A projector that takes requests and answers none: the connection keeps at
// most the table's bound waiting; one more fails at once with an error
// response, logged once, while those already waiting stay. A watch request
// refused at once (the table full, or its id still waiting) registers no
// watch: its registration never went out.
TEST(Communicator, RequestsBeyondTheBoundFailAtOnceAndRegisterNoWatch)
{
    using Tavrenna::DravoDevice::PendingRequestTable;
    FakeProjector projector(QStringLiteral("127.58.0.2"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.setDefaultReply(Reply::silent());
    LogCapture log;
    Connection conn(projector, 60000);
    ASSERT_TRUE(conn.ok);
    std::mutex mutex;
    std::vector<int> values;
    const auto watches = conn.communicator->registeredWatches();
    std::vector<Submitted> waiting;
    waiting.push_back(submit(*conn.communicator, "control:addListener", params("TST+VALU"),
                             intWatch("TST+VALU", values, mutex)));
    ASSERT_EQ(watches->size(), 1) << "an accepted watch request";
    EXPECT_FALSE(conn.communicator
                     ->submitOutgoingRequest(waiting[0].text, waiting[0].id, intWatch("TST+VALU", values, mutex), {})
                     .valid());
    EXPECT_EQ(watches->size(), 1) << "its id again";
    while (conn.communicator->pendingRequests()->size() < PendingRequestTable::MAX_ENTRIES)
        waiting.push_back(submit(*conn.communicator, "control:get", params("PWR")));
    for (int extra = 0; extra < 2; ++extra) {
        Submitted refused = extra == 0 ? submit(*conn.communicator, "control:get", params("PWR"))
                                       : submit(*conn.communicator, "control:addListener", params("TST+OTHR"),
                                                intWatch("TST+OTHR", values, mutex));
        ASSERT_TRUE(refused.future.valid());
        ASSERT_EQ(refused.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        const Json::Value response = refused.future.get();
        EXPECT_EQ(response["id"].asInt(), refused.id);
        EXPECT_EQ(response["error"].asString(), "DravoDeviceCommunicator: too many requests wait for their answer");
    }
    EXPECT_EQ(conn.communicator->pendingRequests()->size(), PendingRequestTable::MAX_ENTRIES);
    EXPECT_EQ(watches->size(), 1) << "the table full";
    size_t told = 0;
    for (const QString& line : log.lines())
        told += line.contains(QStringLiteral("requests to 127.58.0.2:%1 wait for their answer").arg(projector.port()));
    EXPECT_EQ(told, 1u);
}

// A watch request that cannot go out, because no connection was ever made or
// because the connection has begun to close, fails with its reason and
// registers no watch: no notification may reach a listener the projector
// never heard of.
TEST(Communicator, AWatchRequestThatCannotGoOutRegistersNoWatch)
{
    FakeProjector projector(QStringLiteral("127.58.0.3"), 0);
    ASSERT_TRUE(projector.isListening());
    const struct Case {
        const char* what;
        bool connect;
        const char* error;
    } cases[] = {
        {"never connected", false, "Device Not Connected"},
        {"closing", true, "DravoDeviceCommunicator: the connection is closing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<DravoDeviceCommunicator> communicator;
        std::unique_ptr<Connection> conn;
        if (c.connect) {
            conn = std::make_unique<Connection>(projector);
            ASSERT_TRUE(conn->ok);
            communicator = conn->communicator;
            communicator->beginClosing();
        } else {
            communicator = std::make_shared<DravoDeviceCommunicator>();
        }
        std::mutex mutex;
        std::vector<int> values;
        Submitted refused = submit(*communicator, "control:addListener", params("TST+VALU"),
                                   intWatch("TST+VALU", values, mutex));
        ASSERT_TRUE(refused.future.valid());
        ASSERT_EQ(refused.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(refused.future.get()["error"].asString(), c.error);
        EXPECT_EQ(communicator->registeredWatches()->size(), 0);
    }
    EXPECT_TRUE(projector.requests("control:addListener").empty());
}

// Once the connection has begun to close, the listener removals send nothing:
// the farewell is the last thing that goes out.
TEST(Communicator, ListenerRemovalsSendNothingOnceTheCloseHasBegun)
{
    FakeProjector projector(QStringLiteral("127.58.64.1"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.on("removeAllListeners", Reply::result(true));
    projector.on("control:removeListener", Reply::result(true));
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    ASSERT_TRUE(projector.waitForOpenConnections(1, 10000));

    conn.communicator->beginClosing();
    ASSERT_TRUE(projector.waitForRequest("removeAllListeners", 10000)) << "the farewell";
    conn.communicator->removeWatchListener("SHU");
    conn.communicator->removeAllWatchListeners();
    drainEvents(300);
    EXPECT_TRUE(projector.requests("control:removeListener").empty());
    EXPECT_EQ(projector.requests("removeAllListeners").size(), 1u);
}

namespace {

// Runs the calling thread, and every thread it starts meanwhile, on one CPU.
// While hold() is in force the calling thread runs only when no other thread
// of that CPU wants to: a thread it wakes runs at once, as far as it can go,
// before the calling thread takes its next step. Both end with the object.
class OneCpu {
public:
    OneCpu()
    {
        pinned = pthread_getaffinity_np(pthread_self(), sizeof original, &original) == 0;
        if (!pinned)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &original)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OneCpu()
    {
        release();
        if (pinned)
            pthread_setaffinity_np(pthread_self(), sizeof original, &original);
    }
    bool hold()
    {
        sched_param none{};
        held = pthread_getschedparam(pthread_self(), &policy, &priority) == 0
               && pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
        return held;
    }
    void release()
    {
        if (held)
            pthread_setschedparam(pthread_self(), policy, &priority);
        held = false;
    }
    bool pinned = false;

private:
    cpu_set_t original;
    bool held = false;
    int policy = SCHED_OTHER;
    sched_param priority{};
};

} // namespace

// Once a connection has begun to close, nothing but its farewell goes out:
// the requests queued behind one that waits for a silent projector are
// dropped, not written as the wait ends. Many connections end one after
// another, each with a request in flight and several queued behind it, while
// the thread that ends them yields to every other: the transport thread that
// the end of a wait wakes runs at once, as far as it can, before the closing
// thread takes its next step.
TEST(Communicator, NothingButTheFarewellGoesOutOnceTheCloseHasBegun)
{
    enum class End { BeginClosing, Close, Destroy };
    const struct Case {
        const char* what;
        End how;
        int subnet; // 127.58.<subnet>.1 and up
    } cases[] = {
        {"begin closing", End::BeginClosing, 65},
        {"close", End::Close, 66},
        {"the communicator's end", End::Destroy, 67},
    };
    constexpr int CONNECTIONS = 16;
    constexpr int QUEUED = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneCpu cpu;
        ASSERT_TRUE(cpu.pinned);
        std::vector<std::unique_ptr<FakeProjector>> projectors;
        std::vector<std::unique_ptr<Connection>> connections;
        std::vector<std::vector<Submitted>> submitted(CONNECTIONS);
        for (int i = 0; i < CONNECTIONS; ++i) {
            const QString address = QStringLiteral("127.58.%1.%2").arg(c.subnet).arg(i + 1);
            projectors.push_back(std::make_unique<FakeProjector>(address, 0));
            FakeProjector& projector = *projectors.back();
            ASSERT_TRUE(projector.isListening());
            projector.setDefaultReply(Reply::silent());
            // The request in flight waits far longer than the test takes.
            connections.push_back(std::make_unique<Connection>(projector, 120000));
            ASSERT_TRUE(connections.back()->ok);
        }
        for (int i = 0; i < CONNECTIONS; ++i) {
            DravoDeviceCommunicator& communicator = *connections[size_t(i)]->communicator;
            submitted[size_t(i)].push_back(submit(communicator, "status:getItem", params("TST+WAIT")));
            ASSERT_TRUE(projectors[size_t(i)]->waitForRequestCount(1, 10000)) << "the request in flight";
            for (int q = 0; q < QUEUED; ++q)
                submitted[size_t(i)].push_back(submit(communicator, q % 2 ? "status:getItem" : "control:addListener",
                                                      params("TST+Q" + std::to_string(q))));
        }

        ASSERT_TRUE(cpu.hold());
        for (auto& connection : connections) {
            switch (c.how) {
            case End::BeginClosing:
                connection->communicator->beginClosing();
                break;
            case End::Close:
                connection->communicator->close();
                break;
            case End::Destroy:
                connection->communicator.reset();
                break;
            }
        }
        cpu.release();

        for (int i = 0; i < CONNECTIONS; ++i) {
            SCOPED_TRACE(projectors[size_t(i)]->address().toStdString());
            const std::string closed = "DravoDeviceCommunicator: connection to " + projectors[size_t(i)]->addressStd()
                                       + ":" + std::to_string(projectors[size_t(i)]->port()) + " closed";
            for (Submitted& s : submitted[size_t(i)]) {
                ASSERT_TRUE(waitReady(s.future, 10000));
                EXPECT_EQ(s.future.get()["error"].asString(), closed) << "request " << s.id;
            }
            // The farewell is queued behind every request queued before the
            // close: once it has come, whatever went out of them has come.
            ASSERT_TRUE(projectors[size_t(i)]->waitForRequest("removeAllListeners", 10000)) << "the farewell";
            std::string received;
            for (const ReceivedRequest& r : projectors[size_t(i)]->requests())
                received += r.method + "#" + std::to_string(r.id) + " ";
            const std::string expected =
                "status:getItem#" + std::to_string(submitted[size_t(i)].front().id) + " removeAllListeners#"
                + std::to_string(projectors[size_t(i)]->requests("removeAllListeners").front().id) + " ";
            EXPECT_EQ(received, expected);
        }
    }
}

// Letting go of a connection (the start of its close, the close, a
// reconnection, the communicator's end) never waits for a read in flight: it
// returns while the read still runs, and nothing of that read, nor of the
// rest of its chunk, is handed on afterwards. The read in flight is a
// notification padded with comments on one line whose watch is held until
// the connection has been let go (or, should that never come, a guard).
TEST(Communicator, LettingGoOfTheConnectionNeverWaitsForAReadInFlight)
{
    enum class LetGo { BeginClosing, Close, Reconnect, Destroy };
    const struct Case {
        const char* what;
        LetGo how;
        const char* address;
    } cases[] = {
        {"begin closing", LetGo::BeginClosing, "127.58.94.1"},
        {"close", LetGo::Close, "127.58.94.2"},
        {"reconnect", LetGo::Reconnect, "127.58.94.3"},
        {"the communicator's end", LetGo::Destroy, "127.58.94.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProjector projector(QString::fromLatin1(c.address), 0);
        ASSERT_TRUE(projector.isListening());
        projector.on("control:addListener", Reply::result(true));
        projector.on("removeAllListeners", Reply::result(true));
        Connection conn(projector);
        ASSERT_TRUE(conn.ok);

        // Shared with the conversion, which may outlive this round on the
        // old connection's thread.
        const auto read = std::make_shared<HeldCall>();
        conn.communicator->watchConversionHandlers()->addHandler(
            "TST+SLOW", [read](std::shared_ptr<Tavrenna::Ostrabel::Device::AbstractWatchCmd>, const IWatchCandidateMsg&) {
                read->hold();
            });
        installTestConversion(*conn.communicator);
        std::mutex mutex;
        std::vector<int> slow, later;
        Submitted slowWatch = submit(*conn.communicator, "control:addListener", params("TST+SLOW"),
                                     intWatch("TST+SLOW", slow, mutex));
        Submitted laterWatch = submit(*conn.communicator, "control:addListener", params("TST+VALU"),
                                      intWatch("TST+VALU", later, mutex));
        ASSERT_TRUE(waitReady(slowWatch.future, 10000));
        ASSERT_TRUE(waitReady(laterWatch.future, 10000));

        // 256 KB of empty comments after the notification, then a second
        // notification, in one write.
        QByteArray bytes = QByteArray::fromStdString(
            R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"TST+SLOW","value":1}})");
        bytes += QByteArray("/**/").repeated(64 * 1024);
        bytes += '\0';
        bytes += QByteArray::fromStdString(
            R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"TST+VALU","value":7}})");
        bytes += '\0';
        projector.sendRaw(bytes);
        ASSERT_TRUE(waitUntil([&] { return read->entered(); }, 20000)) << "the read in flight";

        switch (c.how) {
        case LetGo::BeginClosing:
            conn.communicator->beginClosing();
            break;
        case LetGo::Close:
            conn.communicator->close();
            break;
        case LetGo::Reconnect:
            conn.communicator->reconnect();
            break;
        case LetGo::Destroy:
            conn.communicator.reset();
            break;
        }
        read->letGo();
        ASSERT_TRUE(waitUntil([&] { return read->ended(); }, 20000));
        EXPECT_TRUE(read->letGoWhileHeld()) << "the connection was let go only once the read had ended";
        drainEvents(100);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(later.empty()) << "the rest of the chunk read after the connection was let go";
    }
}

// A connection closed as the application ends, while the projector's last
// notification is still being read, says its farewell all the same: the
// transport threads end only once they have run what was queued to them (see
// exitchild/). The child holds the read, closes the connection, lets the
// application object go at once and the read go a moment later.
TEST(Communicator, AConnectionClosedAsTheApplicationEndsSaysItsFarewellWithAReadInFlight)
{
    FakeProjector projector(QStringLiteral("127.58.98.1"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.on("removeAllListeners", Reply::result(true));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(FAREWELL_EXIT_CHILD), {projector.address(), QString::number(projector.port())});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("watching\n") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("watching\n")) << "the child's watch";

    projector.sendRaw(QByteArray::fromStdString(
                          R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"TST+SLOW","value":1}})")
                      + QByteArray(1, '\0'));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "100 and up: the child could not set up";
    EXPECT_TRUE(projector.waitForRequest("removeAllListeners", 10000)) << "the farewell";
}

namespace {

// Pieces joined by commas until the text holds at least bytes.
std::string joined(const std::string& piece, std::size_t bytes)
{
    std::string text = piece;
    text.reserve(bytes + piece.size() + 1);
    while (text.size() < bytes)
        text += ',' + piece;
    return text;
}

// Arrays 990 deep, side by side: one value per byte or so.
std::string nestedArrays(std::size_t bytes)
{
    return '[' + joined(std::string(990, '[') + std::string(990, ']'), bytes) + ']';
}

std::string flatOnes(std::size_t bytes)
{
    return '[' + joined("1", bytes) + ']';
}

// Objects of a member each, whose value holds two values more.
std::string smallObjects(std::size_t bytes)
{
    return '[' + joined(R"({"a":[0,""]})", bytes) + ']';
}

// An ordinary menu item, some fifteen values in a hundred bytes.
std::string menuItems(std::size_t bytes)
{
    return '[' + joined(R"({"code":"MMM+ITEM","enabled":true,"max":100,"min":0,"name":"Brightness","type":3,"value":50})",
                        bytes)
           + ']';
}

// One text of brackets and escaped quotes: a single value.
std::string bracketsInAText(std::size_t bytes)
{
    std::string text = "\"";
    while (text.size() < bytes)
        text += "[{\\\",";
    return text + '"';
}

std::string patternList(int entries)
{
    std::string list = "[";
    for (int i = 0; i < entries; ++i)
        list += std::string(i ? "," : "") + R"({"idx":)" + std::to_string(i) + R"(,"text":"Pattern )" + std::to_string(i) + "\"}";
    return list + ']';
}

size_t droppedLines(const LogCapture& log)
{
    size_t count = 0;
    for (const QString& line : log.lines())
        count += line.contains("incoming message dropped: its ") && line.contains(" values");
    return count;
}

constexpr std::size_t MB = 1024 * 1024;

// Sends the message, then an ordinary TST+VALU notification of marker, and
// waits for the marker to reach values: messages are handled in stream order,
// so by then the message has been handled.
bool sendThenMarker(FakeProjector& projector, const std::string& message, int marker, std::mutex& mutex,
                    const std::vector<int>& values)
{
    projector.sendRaw(QByteArray(message.data(), int(message.size())) + QByteArray(1, '\0')
                      + FakeProjector::frame(notificationOf("TST+VALU", marker)));
    return waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !values.empty() && values.back() == marker;
        },
        60000);
}

} // namespace

// A reply whose values would take far more memory than its length (nested
// arrays side by side, a flat list of one-byte values, small objects by the
// hundred thousand) or more values than any message may make is dropped
// unread, with one warning naming the bound it passed, and the request it
// answers ends at once when the reply's id can be read without parsing it:
// as an answer that could not be read, with its length, when it carries a
// result (whatever error, or "error": null, beside it), and otherwise as the
// refusal it was when it carries an error (an object or a text), told by
// the projector's message, or its code, or as giving no reason, never by
// the note of its drop. When the id cannot be read, the request
// waits on (for its command's time-out). Messages after it are handled as
// ever. Ordinary large replies are read whole.
TEST(Communicator, RepliesThatWouldMakeTooManyValuesAreDroppedAndFailTheirRequest)
{
    using Tavrenna::DravoDevice::RequestEnd;
    FakeProjector projector(QStringLiteral("127.58.12.1"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.setDefaultReply(Reply::silent());
    LogCapture log;
    Connection conn(projector, 60000);
    ASSERT_TRUE(conn.ok);
    installTestConversion(*conn.communicator);
    std::mutex mutex;
    std::vector<int> values;
    conn.communicator->registeredWatches()->add(intWatch("TST+VALU", values, mutex));
    // How each request ended, as the connection tells it.
    std::vector<std::pair<RequestEnd, std::string>> ends;
    conn.communicator->pendingRequests()->setEndedListener(
        [&](const std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>&, RequestEnd end, const std::string& reason,
            const Json::Value&) {
            std::lock_guard<std::mutex> lock(mutex);
            ends.emplace_back(end, reason);
        });

    enum Outcome { UnreadableAtOnce, RefusedAtOnce, WaitsOn, Answered };
    const std::string idMark = "@ID@";
    const std::string byLength = "the most their length allows";
    const std::string byCount = "the most any message may make";
    const struct Case {
        const char* what;
        std::string reply; // idMark stands for the request's id
        Outcome outcome;
        std::string bound; // the end of the drop's text
    } cases[] = {
        {"nested arrays as error data, id after them",
         R"({"error":{"code":1,"data":)" + nestedArrays(MB) + R"(,"message":"Not Powered On"},"id":@ID@,"jsonrpc":"2.0"})",
         RefusedAtOnce, byCount},
        {"nested arrays as an error without a message",
         R"({"id":@ID@,"jsonrpc":"2.0","error":{"code":-32000,"data":)" + nestedArrays(MB) + "}}", RefusedAtOnce,
         byCount},
        {"an error object without code or message", R"({"id":@ID@,"error":{"data":)" + nestedArrays(MB) + "}}",
         RefusedAtOnce, byCount},
        {"a text as the error, flat ones as the result",
         R"({"id":@ID@,"error":"Not Powered On","result":)" + flatOnes(MB) + "}", UnreadableAtOnce, byCount},
        {"an error object, then flat ones as the result",
         R"({"id":@ID@,"error":{"code":1,"message":"Not Powered On"},"result":)" + flatOnes(MB) + "}",
         UnreadableAtOnce, byCount},
        {"flat ones as the result, then an empty error object",
         R"({"id":@ID@,"result":)" + flatOnes(MB) + R"(,"error":{}})", UnreadableAtOnce, byCount},
        {"flat ones as the result, id before them", R"({"id":@ID@,"jsonrpc":"2.0","result":)" + flatOnes(MB) + "}",
         UnreadableAtOnce, byCount},
        {"120,000 zeros as the result", R"({"id":@ID@,"jsonrpc":"2.0","result":[)" + joined("0", 240000) + "]}",
         UnreadableAtOnce, byLength},
        {"120,000 zeros beside \"error\": null",
         R"({"id":@ID@,"jsonrpc":"2.0","result":[)" + joined("0", 240000) + R"(],"error":null})", UnreadableAtOnce,
         byLength},
        {"an error, then \"error\": null, which the reader keeps",
         R"({"id":@ID@,"error":{"code":1,"message":"x"},"result":)" + flatOnes(MB) + R"(,"error":null})",
         UnreadableAtOnce, byCount},
        {"small objects, id between members, spaces and a comment",
         R"({ "jsonrpc" : "2.0" , /* "id":1 */ "id" : @ID@ , "result" : )" + smallObjects(MB) + "}",
         UnreadableAtOnce, byCount},
        {"ordinary values, but more than any message may make",
         R"({"id":@ID@,"result":[)" + joined(R"("HDMI 1")", 3 * MB) + "]}", UnreadableAtOnce, byCount},
        {"id written so that only parsing reads it", R"({"\u0069d":@ID@,"result":)" + flatOnes(MB) + "}", WaitsOn,
         byCount},
        {"id of the reply nested, not at the top", R"({"result":{"id":@ID@,"list":)" + flatOnes(MB) + "}}", WaitsOn,
         byCount},
        {"ordinary menu of 1 MB", R"({"id":@ID@,"result":{"code":"MMM+MAIN","items":)" + menuItems(MB) + "}}",
         Answered, {}},
        {"ordinary list of 20,000 patterns", R"({"id":@ID@,"result":)" + patternList(20000) + "}", Answered, {}},
        {"a text of brackets and escaped quotes", R"({"id":@ID@,"result":)" + bracketsInAText(MB) + "}", Answered, {}},
        {"a 15 MB text", R"({"id":@ID@,"result":")" + std::string(15 * MB, 't') + "\"}", Answered, {}},
    };
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Submitted s = submit(*conn.communicator, "control:get", params("PWR"));
        ASSERT_TRUE(projector.waitForRequestCount(size_t(sequence + 1), 10000));
        std::string reply = c.reply;
        reply.replace(reply.find(idMark), idMark.size(), std::to_string(s.id));
        const size_t droppedBefore = droppedLines(log);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ends.clear();
        }
        ASSERT_TRUE(sendThenMarker(projector, reply, ++sequence, mutex, values));
        EXPECT_EQ(droppedLines(log) - droppedBefore, c.outcome == Answered ? 0u : 1u);
        const std::string dropped =
            "incoming message dropped: its " + std::to_string(reply.size()) + " bytes would make more than ";
        if (c.outcome != Answered) {
            bool named = false;
            for (const QString& line : log.lines()) {
                const std::string text = line.toStdString();
                named = named || (text.find(dropped) != std::string::npos && text.find(c.bound) != std::string::npos);
            }
            EXPECT_TRUE(named) << "the drop's line names its length and the bound it passed";
        }
        if (c.outcome == WaitsOn) {
            EXPECT_EQ(s.future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
            conn.communicator->pendingRequests()->remove(s.id);
            continue;
        }
        ASSERT_EQ(s.future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        const Json::Value response = s.future.get();
        EXPECT_EQ(response["id"].asInt(), s.id);
        std::vector<std::pair<RequestEnd, std::string>> ended;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = ends;
        }
        ASSERT_EQ(ended.size(), 1u);
        if (c.outcome == RefusedAtOnce) {
            // Told as the refusal it was: its code and message, and a note
            // of what was dropped in place of the rest.
            const bool withMessage = reply.find("Not Powered On") != std::string::npos;
            const bool withCode = reply.find("\"code\"") != std::string::npos;
            EXPECT_EQ(ended[0].first, RequestEnd::Refused);
            EXPECT_EQ(ended[0].second, withMessage ? "Not Powered On"
                                       : withCode  ? "error code -32000"
                                                   : "no reason given");
            const Json::Value& error = response["error"];
            ASSERT_TRUE(error.isObject()) << error.toStyledString();
            EXPECT_EQ(error["code"].asInt(), reply.find("-32000") != std::string::npos   ? -32000
                                             : reply.find("\"code\":1") != std::string::npos ? 1
                                                                                             : 0);
            EXPECT_EQ(error["message"].asString(), withMessage ? "Not Powered On" : "");
            EXPECT_NE(error["data"].asString().find("incoming message dropped"), std::string::npos);
            EXPECT_EQ(error["data"].asString().find("[["), std::string::npos);
            EXPECT_FALSE(response.isMember("result"));
        } else if (c.outcome == UnreadableAtOnce) {
            // Never told as no answer, nor as a refusal.
            EXPECT_EQ(ended[0].first, RequestEnd::Unreadable);
            EXPECT_EQ(ended[0].second, "its answer (" + std::to_string(reply.size()) + " bytes) could not be read");
            const Json::Value& error = response["error"];
            const std::string said = error.isString() ? error.asString() : "(the reply itself)";
            EXPECT_EQ(said.find("DravoDeviceCommunicator: " + dropped), 0u) << said;
            EXPECT_NE(said.find(c.bound), std::string::npos) << said;
            EXPECT_FALSE(response.isMember("result"));
        } else {
            EXPECT_EQ(ended[0].first, RequestEnd::Answered);
            EXPECT_TRUE(response.isMember("result"));
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(values.size(), size_t(sequence)) << "every ordinary notification after a dropped reply";
}

// A notification of the same shapes is dropped unread with one warning, and
// reaches no watch; an ordinary long one still does.
TEST(Communicator, NotificationsThatWouldMakeTooManyValuesAreDroppedUnread)
{
    FakeProjector projector(QStringLiteral("127.58.12.2"), 0);
    ASSERT_TRUE(projector.isListening());
    LogCapture log;
    Connection conn(projector);
    ASSERT_TRUE(conn.ok);
    std::mutex mutex;
    std::vector<int> values;
    std::vector<size_t> lengths;
    // The value's length when it is an array.
    conn.communicator->watchConversionHandlers()->addHandler(
        "TST+LIST", [&](std::shared_ptr<Tavrenna::Ostrabel::Device::AbstractWatchCmd>, const IWatchCandidateMsg& m) {
            const Json::Value& value = dynamic_cast<const DravoWatchCandidateMsg&>(m).getMsg()["params"]["value"];
            std::lock_guard<std::mutex> lock(mutex);
            lengths.push_back(value.isArray() ? value.size() : 0);
        });
    installTestConversion(*conn.communicator);
    conn.communicator->registeredWatches()->add(intWatch("TST+VALU", values, mutex));
    conn.communicator->registeredWatches()->add(intWatch("TST+LIST", values, mutex));

    const auto notification = [](const std::string& value) {
        return R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"TST+LIST","value":)" + value + "}}";
    };
    const struct Case {
        const char* what;
        std::string message;
        bool dropped;
    } cases[] = {
        {"4 MB of nested arrays", notification(nestedArrays(4 * MB)), true},
        {"flat ones", notification(flatOnes(MB)), true},
        {"small objects", notification(smallObjects(MB)), true},
        {"ordinary list of 20,000 patterns", notification(patternList(20000)), false},
    };
    int sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t droppedBefore = droppedLines(log);
        const size_t lengthsBefore = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return lengths.size();
        }();
        ASSERT_TRUE(sendThenMarker(projector, c.message, ++sequence, mutex, values));
        EXPECT_EQ(droppedLines(log) - droppedBefore, c.dropped ? 1u : 0u);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(lengths.size() - lengthsBefore, c.dropped ? 0u : 1u);
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(lengths, (std::vector<size_t>{20000}));
}
