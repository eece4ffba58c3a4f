// A projector that stops answering but keeps its socket open: a request ends
// at its command's time-out, a command that timed out before its request was
// written is never written, and the device and communicator that the owner
// drops go soon, on the owner's thread, however many connections are silent.

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "platform/device/Device.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeProjector.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using CommandEndToEnd::waitUntil;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

// Threads of this process by name.
std::map<std::string, int> threadsByName()
{
    std::map<std::string, int> names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            ++names[comm.readAll().trimmed().toStdString()];
    }
    return names;
}

// Threads other than the framework's own (its workers, which it keeps for a
// while, and its time-out and starter threads, made once).
int threadsBesideTheFrameworks()
{
    int count = 0;
    for (const auto& [name, n] : threadsByName())
        if (name != "DeviceWorker" && name != "DeviceTimeouts" && name != "DeviceStarter")
            count += n;
    return count;
}

// The thread an object was destroyed on.
struct Destruction {
    std::atomic<QThread*> thread{nullptr};
    bool done() const { return thread.load() != nullptr; }
};

class ProbedDevice : public Dv::DravoDevice {
public:
    ProbedDevice(std::shared_ptr<Dv::DravoDeviceCommunicator> communicator, std::shared_ptr<Destruction> probe)
        : DravoDevice(std::move(communicator))
        , m_probe(std::move(probe))
    {
    }
    ~ProbedDevice() override { m_probe->thread = QThread::currentThread(); }

private:
    std::shared_ptr<Destruction> m_probe;
};

class ProbedCommunicator : public Dv::DravoDeviceCommunicator {
public:
    explicit ProbedCommunicator(std::shared_ptr<Destruction> probe) : m_probe(std::move(probe)) {}
    ~ProbedCommunicator() override { m_probe->thread = QThread::currentThread(); }

private:
    std::shared_ptr<Destruction> m_probe;
};

// One owner's connection: communicator and device, with probes of their end.
struct Connection {
    std::shared_ptr<Dv::DravoDeviceCommunicator> communicator;
    std::shared_ptr<ProbedDevice> device;
    std::shared_ptr<Destruction> deviceGone = std::make_shared<Destruction>();
    std::shared_ptr<Destruction> communicatorGone = std::make_shared<Destruction>();
    std::weak_ptr<Dv::PendingRequestTable> pending;

    void open(FakeProjector& projector, unsigned int socketResponseTimeoutMs)
    {
        communicator = std::make_shared<ProbedCommunicator>(communicatorGone);
        communicator->establishConnection(projector.addressStd(), projector.port(), 5, socketResponseTimeoutMs);
        device = std::make_shared<ProbedDevice>(communicator, deviceGone);
        device->initialize();
        pending = communicator->pendingRequests();
    }

    bool connected() const { return communicator->isConnected(); }
    bool gone() const { return deviceGone->done() && communicatorGone->done() && pending.expired(); }

    // The owner lets go of both.
    void drop()
    {
        device.reset();
        communicator.reset();
    }
};

// What a command's callbacks reported.
struct Outcome {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    std::atomic<int> timeOuts{0};

    Fw::CmdResultCallbacks callbacks(const std::shared_ptr<Outcome>& self)
    {
        return Fw::CmdResultCallbacks([self](std::shared_ptr<Fw::Cmd>) { ++self->successes; },
                                      [self](std::shared_ptr<Fw::Cmd>, const std::exception& e) {
                                          if (dynamic_cast<const Ex::CmdTimeOutException*>(&e))
                                              ++self->timeOuts;
                                          ++self->failures;
                                      });
    }
};

QByteArray withId(const char* text, int id)
{
    return QByteArray(text).replace("ID", QByteArray::number(id));
}

// How the projector fails to answer the request it got.
struct SilentPeer {
    const char* name;
    const char* bytes; // sent once the request has arrived, "ID" replaced by its id; none when null
};

class NeverAnswered : public ::testing::TestWithParam<SilentPeer> {};

} // namespace

TEST_P(NeverAnswered, RequestEndsAtItsTimeOutAndTheDroppedObjectsGoOnTheOwnersThread)
{
    FakeProjector projector(141);
    ASSERT_TRUE(projector.isListening());
    projector.on("control:get", "PWR", Reply::silent());
    projector.on("removeAllListeners", Reply::silent());
    const int threadsBefore = threadsBesideTheFrameworks();

    // The connection would wait a minute for an answer: what ends before
    // that has been ended by the time-out or by the owner.
    Connection connection;
    connection.open(projector, 60000);
    ASSERT_TRUE(waitUntil([&] { return connection.connected(); }, 10000));

    auto outcome = std::make_shared<Outcome>();
    connection.device->execAsync(std::make_shared<Dv::GetPower>(), outcome->callbacks(outcome), 1);
    const auto request = projector.waitForRequest("control:get", 10000);
    ASSERT_TRUE(request);
    if (GetParam().bytes)
        projector.sendRaw(withId(GetParam().bytes, request->id));

    // The caller hears of the time-out, and the handler stops waiting with it.
    ASSERT_TRUE(waitUntil([&] { return outcome->failures.load() == 1; }, 20000));
    EXPECT_EQ(outcome->timeOuts.load(), 1);
    EXPECT_EQ(outcome->successes.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return connection.pending.lock()->size() == 0; }, 20000));

    // Everything goes once the owner lets go, without waiting out the
    // connection's minute.
    connection.drop();
    ASSERT_TRUE(waitUntil([&] { return connection.gone(); }, 20000));
    EXPECT_EQ(connection.deviceGone->thread.load(), QThread::currentThread());
    EXPECT_EQ(connection.communicatorGone->thread.load(), QThread::currentThread());
    EXPECT_TRUE(projector.waitForRequest("removeAllListeners", 10000));
    EXPECT_TRUE(projector.waitForOpenConnections(0, 10000));
    // The connection's transport thread goes, and no other thread stays.
    // Threads of the tests before this one that end by themselves may still
    // be counted before and leave meanwhile, so the transport thread is
    // waited for by its name.
    EXPECT_TRUE(waitUntil(
        [&] { return threadsByName().count("DravoTransport") == 0 && threadsBesideTheFrameworks() <= threadsBefore; },
        10000))
        << threadsByName().count("DravoTransport") << " transport threads; " << threadsBesideTheFrameworks()
        << " threads, " << threadsBefore << " before";
}

INSTANTIATE_TEST_SUITE_P(
    SilentPeers, NeverAnswered,
    ::testing::Values(SilentPeer{"Silent", nullptr},
                      SilentPeer{"AnswerThatCannotBeRead", "{\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":{\"value\":NaN}}\n"
                                                           "\0"},
                      SilentPeer{"HalfAnAnswer", "{\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":{\"val"}),
    [](const ::testing::TestParamInfo<SilentPeer>& info) { return std::string(info.param.name); });

TEST(ConnectionLifetime, ACommandThatTimedOutBeforeItsRequestWasWrittenIsNeverWritten)
{
    FakeProjector projector(142);
    ASSERT_TRUE(projector.isListening());
    projector.on("control:get", "PWR", Reply::silent());
    Json::Value open(Json::objectValue);
    open["value"] = 1;
    projector.on("control:get", "SHU", Reply::result(open));
    projector.on("removeAllListeners", Reply::result(true));

    Connection connection;
    connection.open(projector, 1500);
    ASSERT_TRUE(waitUntil([&] { return connection.connected(); }, 5000));

    // The first request holds the transport thread until its socket wait ends.
    auto first = std::make_shared<Outcome>();
    connection.device->execAsync(std::make_shared<Dv::GetPower>(), first->callbacks(first), 10);
    ASSERT_TRUE(projector.waitForRequest("control:get", 3000));

    // The shutter change queues behind it and times out first: it must never
    // reach the projector.
    auto shutter = std::make_shared<Outcome>();
    connection.device->execAsync(std::make_shared<Fw::SetShutter>(true), shutter->callbacks(shutter), 1);
    ASSERT_TRUE(waitUntil([&] { return shutter->timeOuts.load() == 1; }, 3000));

    // A later command goes out after the shutter's turn has passed.
    auto later = std::make_shared<Outcome>();
    connection.device->execAsync(std::make_shared<Fw::GetShutter>(), later->callbacks(later), 10);
    ASSERT_TRUE(waitUntil([&] { return later->successes.load() == 1; }, 5000));
    EXPECT_TRUE(projector.requests("control:set").empty());
    // The socket's own time-out; its callback runs on the first command's
    // thread, which may come after the later command's.
    EXPECT_TRUE(waitUntil([&] { return first->failures.load() == 1; }, 5000));
    EXPECT_EQ(first->successes.load(), 0);
    EXPECT_EQ(shutter->successes.load() + shutter->failures.load(), 1);
}

namespace {

// How the requests of a connection ended, as its table tells.
struct Ends {
    struct End {
        Dv::RequestEnd end;
        std::string reason;
    };
    std::mutex mutex;
    std::vector<End> ends;

    void listenTo(Dv::PendingRequestTable& table, const std::shared_ptr<Ends>& self)
    {
        table.setEndedListener(
            [self](const std::shared_ptr<Fw::Cmd>&, Dv::RequestEnd end, const std::string& reason, const Json::Value&) {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->ends.push_back({end, reason});
            });
    }
    std::vector<End> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ends;
    }
};

} // namespace

// The power command's handler does not wait for its answer. Whatever the
// projector makes of the request, the connection tells how it ended:
// answered, refused with the projector's reason, or unanswered; a request
// it never answers is withdrawn at its command's time-out although the
// projector keeps sending notifications (which answer nothing). Nothing
// stays pending.
TEST(ConnectionLifetime, EveryRequestEndsAnsweredRefusedOrUnansweredByItsCommandsTimeOut)
{
    using End = Dv::RequestEnd;
    Json::Value codeOnly(Json::objectValue);
    codeOnly["code"] = 5;
    struct Case {
        const char* name;
        Reply reply;
        End end;
        std::string reason;
    } cases[] = {
        {"answered", Reply::result(Json::Value(Json::objectValue)), End::Answered, ""},
        {"refused with a message", Reply::error(-32000, "Not Powered On"), End::Refused, "Not Powered On"},
        {"refused with a text", Reply::errorValue(Json::Value("Busy")), End::Refused, "Busy"},
        {"refused without a message", Reply::errorValue(codeOnly), End::Refused, "error code 5"},
        {"refused with an empty error", Reply::errorValue(Json::Value(Json::objectValue)), End::Refused,
         "no reason given"},
        {"never answered", Reply::silent(), End::Unanswered,
         "DravoDeviceCommunicator: request withdrawn, its command timed out"},
    };
    FakeProjector projector(QStringLiteral("127.58.0.1"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.on("removeAllListeners", Reply::result(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector.on("control:set", "PWR", c.reply);
        Connection connection;
        // The socket wait outlasts the command: only its time-out can end
        // a request the projector does not answer.
        connection.open(projector, 20000);
        auto ends = std::make_shared<Ends>();
        ends->listenTo(*connection.communicator->pendingRequests(), ends);
        ASSERT_TRUE(waitUntil([&] { return connection.connected(); }, 5000));

        auto outcome = std::make_shared<Outcome>();
        const Fw::CmdFuture future =
            connection.device->execAsync(std::make_shared<Fw::SetPower>(true), outcome->callbacks(outcome), 1);
        ASSERT_TRUE(projector.waitForRequest("control:set", 5000));
        // The projector goes on talking, every half second.
        const bool ended = CommandEndToEnd::waitWhileNotifying(
            projector, 500, [&] { return !ends->seen().empty() && connection.pending.lock()->size() == 0; }, 20000);
        EXPECT_TRUE(ended);
        const std::vector<Ends::End> seen = ends->seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen.front().end, c.end);
        EXPECT_EQ(seen.front().reason, c.reason);
        EXPECT_TRUE(CommandEndToEnd::ready(future, 10000));
        // The command itself ended as its request went out: nobody is told twice.
        EXPECT_EQ(outcome->successes + outcome->failures, 0);
        connection.drop();
        ASSERT_TRUE(waitUntil([&] { return connection.gone(); }, 5000));
        projector.clearRecordings();
    }
}

TEST(ConnectionLifetime, Tearing256SilentConnectionsDownTakesFarLessThanTheirSocketTimeOuts)
{
    constexpr int CONNECTIONS = 256;
    // Each transport thread would wait out its socket time-out; the teardown
    // ends within a quarter of it, which leaves a loaded small machine and the
    // sanitizer all the room they need.
    constexpr int SOCKET_TIMEOUT_MS = 120000;
    constexpr int TEARDOWN_BOUND_MS = SOCKET_TIMEOUT_MS / 4;
    FakeProjector projector(143);
    ASSERT_TRUE(projector.isListening());
    projector.setDefaultReply(Reply::silent());

    std::vector<Connection> connections(CONNECTIONS);
    for (Connection& c : connections)
        c.open(projector, SOCKET_TIMEOUT_MS);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Connection& c : connections)
                if (!c.connected())
                    return false;
            return true;
        },
        30000));

    // Every transport thread waits for a silent projector when the owner lets go.
    auto outcome = std::make_shared<Outcome>();
    for (Connection& c : connections)
        c.device->execAsync(std::make_shared<Dv::GetPower>(), outcome->callbacks(outcome), 1);
    ASSERT_TRUE(projector.waitForRequestCount(CONNECTIONS, 30000));
    ASSERT_TRUE(waitUntil([&] { return outcome->timeOuts.load() == CONNECTIONS; }, 30000));

    for (Connection& c : connections)
        c.drop();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Connection& c : connections)
                if (!c.gone())
                    return false;
            return projector.openConnections() == 0;
        },
        TEARDOWN_BOUND_MS));
    for (const Connection& c : connections) {
        EXPECT_EQ(c.deviceGone->thread.load(), QThread::currentThread());
        EXPECT_EQ(c.communicatorGone->thread.load(), QThread::currentThread());
    }
}

// A device whose owner lets go while a hundred commands to it are still
// queued, on a connection to an address where no projector listens, with
// callbacks of which half hold the device (as a caller's chain of commands
// does): it goes, on its owner's thread, with the last command's callback,
// long before the connection's attempt or its wait for an answer (a minute
// each) would end.
TEST(ConnectionLifetime, AnUnconnectedDeviceDroppedWithQueuedCommandsGoesWithItsLastCallback)
{
    constexpr int COMMANDS = 100;
    Connection connection;
    connection.communicator = std::make_shared<ProbedCommunicator>(connection.communicatorGone);
    connection.communicator->establishConnection("127.0.34.1", 3003, 60, 60000);
    connection.device = std::make_shared<ProbedDevice>(connection.communicator, connection.deviceGone);
    connection.device->initialize();
    connection.pending = connection.communicator->pendingRequests();

    std::mutex mutex;
    int callbacks = 0;
    auto count = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++callbacks;
    };
    std::vector<Fw::CmdFuture> futures;
    for (int i = 0; i < COMMANDS; ++i) {
        std::shared_ptr<Dv::DravoDevice> held;
        if (i % 2 == 0)
            held = connection.device;
        futures.push_back(connection.device->execAsync(
            std::make_shared<Dv::GetPower>(),
            Fw::CmdResultCallbacks([&count, held](std::shared_ptr<Fw::Cmd>) { count(); },
                                   [&count, held](std::shared_ptr<Fw::Cmd>, const std::exception&) { count(); }),
            1));
    }
    connection.drop();
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return callbacks == COMMANDS && connection.deviceGone->done();
        },
        30000))
        << callbacks << " callbacks; device gone: " << connection.deviceGone->done();
    EXPECT_EQ(connection.deviceGone->thread.load(), QThread::currentThread());
    EXPECT_TRUE(waitUntil([&] { return connection.gone(); }, 10000));
    for (const Fw::CmdFuture& f : futures)
        EXPECT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// A child process ends its application object while connection attempts are
// still under way (see exitchild/); its exit code is the number of transport
// threads that had not finished once the object had gone.
TEST(ConnectionLifetime, NoTransportThreadOutlivesTheApplicationObject)
{
    QProcess child;
    child.start(QStringLiteral(TRANSPORT_EXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "transport threads not finished (100 and up: the child could not set up)";
}
