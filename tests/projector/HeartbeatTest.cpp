// The heartbeat: the pinger on its own (ICMP socket and ping program, real
// replies from loopback, a fake failing "ping" first on PATH, a loopback that
// ignores echo requests in a network namespace of its own) and the wrapper's
// heartbeat cycle end to end.

#include "ProjectorTestSupport.h"

#include "platform/system/HeartbeatPinger.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>

using PlatformSystem::HeartbeatPinger;
using namespace ProjectorTest;

namespace {

// A folder put first on PATH for the life of the object, holding "ping"
// scripts of the test's choice.
class FakePing {
public:
    explicit FakePing(const QByteArray& script)
    {
        const QString path = m_dir.path() + "/ping";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_oldPath);
    }
    ~FakePing() { qputenv("PATH", m_oldPath); }

    // The file the scripts may write their arguments to ($CALLS).
    QString callsFile() const { return m_dir.path() + "/calls"; }
    QStringList calls() const
    {
        QFile file(callsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Records "ping" calls, then runs the real program.
QByteArray recordingRealPing()
{
    return "echo \"$@\" >> \"$(dirname \"$0\")/calls\"\nexec /usr/bin/ping \"$@\"";
}

// Pings on the calling thread's event loop and waits for every outcome (and
// a little more, to see that none comes twice).
std::vector<bool> pingAll(HeartbeatPinger& pinger, const QStringList& addresses, int timeoutMs, int waitMs)
{
    auto outcomes = std::make_shared<std::vector<bool>>();
    QObject context;
    for (const QString& address : addresses)
        pinger.ping(address, timeoutMs, &context, [outcomes](bool replied) { outcomes->push_back(replied); });
    EXPECT_TRUE(outcomes->empty()); // never from inside ping()
    waitUntil([&] { return int(outcomes->size()) >= addresses.size(); }, waitMs);
    waitUntil([] { return false; }, 100);
    return *outcomes;
}

class HeartbeatPingerTest : public ::testing::Test {
protected:
    void TearDown() override { HeartbeatPinger::setMethod(HeartbeatPinger::Method::Automatic); }
};

} // namespace

TEST_F(HeartbeatPingerTest, SocketGetsRepliesFromLoopbackForManyAtOnce)
{
    HeartbeatPinger pinger(HeartbeatPinger::Method::Socket);
    if (pinger.activeMethod() != HeartbeatPinger::Method::Socket)
        GTEST_SKIP() << "no ICMP socket is granted here";
    QStringList addresses;
    for (int n = 1; n <= 64; ++n)
        addresses << QStringLiteral("127.0.%1.%2").arg(n / 32).arg(n);
    const std::vector<bool> outcomes = pingAll(pinger, addresses, 2000, 5000);
    EXPECT_EQ(outcomes, std::vector<bool>(64, true));
    EXPECT_EQ(pinger.pendingCount(), 0);
}

TEST_F(HeartbeatPingerTest, ProgramGetsAReplyFromLoopback)
{
    FakePing ping(recordingRealPing());
    HeartbeatPinger pinger(HeartbeatPinger::Method::Program);
    EXPECT_EQ(pinger.activeMethod(), HeartbeatPinger::Method::Program);
    EXPECT_EQ(pingAll(pinger, {"127.0.0.1"}, 2000, 5000), std::vector<bool>({true}));
    EXPECT_EQ(ping.calls(), QStringList({"-c 1 -W 2 -- 127.0.0.1"}));
}

TEST_F(HeartbeatPingerTest, AFailingMissingOrHangingProgramIsNoReply)
{
    HeartbeatPinger pinger(HeartbeatPinger::Method::Program);
    {
        FakePing failing("exit 1");
        EXPECT_EQ(pingAll(pinger, {"127.0.0.1", "127.0.0.2"}, 1000, 5000), std::vector<bool>({false, false}));
    }
    {
        FakePing crashing("kill -SEGV $$");
        EXPECT_EQ(pingAll(pinger, {"127.0.0.1"}, 1000, 5000), std::vector<bool>({false}));
    }
    {
        // Ended once it outlives its own bound.
        FakePing hanging("exec sleep 60");
        EXPECT_EQ(pingAll(pinger, {"127.0.0.1"}, 1000, 8000), std::vector<bool>({false}));
    }
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    EXPECT_EQ(pingAll(pinger, {"127.0.0.1"}, 1000, 5000), std::vector<bool>({false}));
    qputenv("PATH", path);
    EXPECT_EQ(pinger.pendingCount(), 0);
}

TEST_F(HeartbeatPingerTest, TextThatIsNotAnAddressReachesNeitherProgramNorSocket)
{
    FakePing ping(recordingRealPing());
    const QStringList texts = {"127.0.0.1; touch /tmp/x", "-c 9 127.0.0.1", "localhost", "127.1", "", "::1"};
    for (auto method : {HeartbeatPinger::Method::Program, HeartbeatPinger::Method::Socket}) {
        HeartbeatPinger pinger(method);
        EXPECT_EQ(pingAll(pinger, texts, 1000, 3000), std::vector<bool>(texts.size(), false));
    }
    EXPECT_TRUE(ping.calls().isEmpty());
}

TEST_F(HeartbeatPingerTest, NothingIsReportedOnceTheContextHasGone)
{
    for (auto method : {HeartbeatPinger::Method::Program, HeartbeatPinger::Method::Socket}) {
        HeartbeatPinger pinger(method);
        int reports = 0;
        {
            QObject context;
            pinger.ping(QStringLiteral("127.0.0.1"), 1000, &context, [&](bool) { ++reports; });
            pinger.ping(QStringLiteral("no address"), 1000, &context, [&](bool) { ++reports; });
        }
        waitUntil([&] { return pinger.pendingCount() == 0; }, 5000);
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(reports, 0);
    }
}

// In a network namespace of its own, whose loopback is up but ignores echo
// requests, a ping through the socket goes out and gets no reply: it fails
// once, after its bound. Two pings with bounds far apart fail in the order of
// their bounds.
TEST_F(HeartbeatPingerTest, SocketWithoutAReplyFailsOnceAfterItsBound)
{
    std::vector<std::pair<QString, bool>> outcomes;
    qint64 elapsed = -1;
    std::string skip;
    std::thread thread([&] {
        // Only this thread enters the namespace.
        if (::unshare(CLONE_NEWNET) != 0) {
            skip = "cannot make a network namespace here";
            return;
        }
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        ::ioctl(fd, SIOCGIFFLAGS, &request);
        request.ifr_flags |= IFF_UP;
        const bool up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
        ::close(fd);
        const int ignore = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY);
        const bool ignoring = ignore >= 0 && ::write(ignore, "1", 1) == 1;
        if (ignore >= 0)
            ::close(ignore);
        if (!up || !ignoring) {
            skip = "cannot set up the namespace's loopback";
            return;
        }
        HeartbeatPinger pinger(HeartbeatPinger::Method::Socket);
        if (pinger.activeMethod() != HeartbeatPinger::Method::Socket) {
            skip = "no ICMP socket is granted here";
            return;
        }
        QEventLoop loop;
        QObject context;
        QElapsedTimer clock;
        clock.start();
        // The longer one goes first: the shorter bound must still end first.
        pinger.ping(QStringLiteral("127.0.0.2"), 4000, &context, [&](bool replied) {
            outcomes.emplace_back(QStringLiteral("4000 ms"), replied);
            loop.quit();
        });
        pinger.ping(QStringLiteral("127.0.0.1"), 700, &context, [&](bool replied) {
            outcomes.emplace_back(QStringLiteral("700 ms"), replied);
            elapsed = clock.elapsed();
        });
        // Only a hang ends the wait here.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    });
    thread.join();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_EQ(outcomes, (std::vector<std::pair<QString, bool>>{{QStringLiteral("700 ms"), false},
                                                              {QStringLiteral("4000 ms"), false}}));
    EXPECT_GE(elapsed, 650);
}

// ---------------------------------------------------------------- the wrapper's cycle

namespace {

class WrapperHeartbeat : public WrapperTest {
protected:
    void TearDown() override { HeartbeatPinger::setMethod(HeartbeatPinger::Method::Automatic); }
};

} // namespace

TEST_F(WrapperHeartbeat, ARealPingEvery5SecondsKeepsTheConnection)
{
    FakePing ping(recordingRealPing());
    HeartbeatPinger::setMethod(HeartbeatPinger::Method::Program);
    QElapsedTimer clock;
    clock.start();
    connectWrapper();
    // The first ping 5000 ms after the connection stood, the next 5000 ms after its reply.
    ASSERT_TRUE(waitUntil([&] { return ping.calls().size() >= 2; }, 16000));
    EXPECT_GE(clock.elapsed(), 2 * DravoCommandWrapper::HEARTBEAT_INTERVAL_MS);
    EXPECT_EQ(ping.calls()[0], "-c 1 -W 4 -- " + address);
    EXPECT_TRUE(wrapper->isConnected());
    EXPECT_TRUE(log->starting("connectionStateChanged " + address + " ConnectionError").isEmpty());
}

TEST_F(WrapperHeartbeat, AFailedPingIsOneConnectionErrorAndAReconnectionBringsTheWatchesBack)
{
    FakePing ping("echo \"$@\" >> \"$(dirname \"$0\")/calls\"\nexit 1");
    HeartbeatPinger::setMethod(HeartbeatPinger::Method::Program);
    connectWrapper();
    ASSERT_TRUE(waitForWatches());
    const size_t watches = requestsOf({"control:addListener", "status:addListener"}).size();
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 12000));
    // The heartbeat has stopped: no second ping, no second error.
    waitUntil([] { return false; }, DravoCommandWrapper::HEARTBEAT_INTERVAL_MS + 1000);
    EXPECT_EQ(ping.calls().size(), 1u);
    EXPECT_EQ(log->starting("connectionStateChanged " + address + " ConnectionError").size(), 1);
    // Notifications of the broken connection change nothing.
    projector->notify("control:notify", json(R"({"code":"ADR","value":4})"));

    log->clear();
    wrapper->establishConnection(5);
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " Connected"));
    ASSERT_TRUE(waitUntil(
        [&] { return requestsOf({"control:addListener", "status:addListener"}).size() >= 2 * watches; }, 10000));
    EXPECT_EQ(projector->acceptedConnections(), 2);
    EXPECT_TRUE(projector->waitForOpenConnections(1, 5000)); // the old connection has gone
    projector->notify("control:notify", json(R"({"code":"ADR","value":5})"));
    EXPECT_TRUE(log->waitFor("idChanged " + address + " 5"));
    EXPECT_FALSE(log->lines().contains("idChanged " + address + " 4"));
}

TEST_F(WrapperHeartbeat, APingThatFailsAsTheProjectorDropsTheLinkIsOneConnectionError)
{
    // The ping waits a moment before it fails, so that the projector's drop
    // and the ping's failure arrive together.
    FakePing ping("echo \"$@\" >> \"$(dirname \"$0\")/calls\"\nsleep 0.2\nexit 1");
    HeartbeatPinger::setMethod(HeartbeatPinger::Method::Program);
    connectWrapper();
    ASSERT_TRUE(waitForWatches());
    ASSERT_TRUE(waitUntil([&] { return ping.calls().size() == 1; }, 12000));
    projector->closeConnections();
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 5000));
    waitUntil([] { return false; }, DravoCommandWrapper::HEARTBEAT_INTERVAL_MS + 1000);
    EXPECT_EQ(log->starting("connectionStateChanged " + address + " ConnectionError").size(), 1);
    EXPECT_EQ(ping.calls().size(), 1u);
}

TEST_F(WrapperHeartbeat, AProjectorThatDropsTheLinkWhilePingWorksIsOneConnectionError)
{
    FakePing ping(recordingRealPing());
    HeartbeatPinger::setMethod(HeartbeatPinger::Method::Program);
    connectWrapper();
    ASSERT_TRUE(waitForWatches());
    log->clear();
    projector->closeConnections();
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 5000));
    // The heartbeat stops with the link: no ping tells otherwise later.
    waitUntil([] { return false; }, DravoCommandWrapper::HEARTBEAT_INTERVAL_MS + 1000);
    EXPECT_EQ(log->starting("connectionStateChanged " + address),
              QStringList{"connectionStateChanged " + address + " ConnectionError"});
    EXPECT_FALSE(wrapper->isConnected());
}
