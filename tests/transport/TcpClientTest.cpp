#include "tests/support/HeldCall.h"
#include "tests/support/SilentListener.h"
#include "transport/TcpClient.h"
#include "transport/TransportExceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace Tavrenna::Ostrabel::Communication;
using Belvane::Testing::HeldCall;
using Belvane::Testing::SilentListener;

namespace {

// Runs the main thread's events until pred holds or the deadline passes.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// A loopback server on the main thread; optionally answers every chunk.
class LoopbackServer {
public:
    explicit LoopbackServer(const QString& address) : m_address(address)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.push_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                    const QByteArray bytes = socket->readAll();
                    m_received += bytes;
                    if (!m_reply.isEmpty())
                        socket->write(m_reply);
                });
            }
        });
    }
    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress(m_address), port); }
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    void closeConnections()
    {
        for (QTcpSocket* s : m_sockets)
            s->close();
    }

    QString m_address;
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
    QByteArray m_received;
    QByteArray m_reply;
};

// A port on the address that nothing listens on: connections to it are
// refused. 0 when no port could be found.
quint16 refusedPort(const QString& address)
{
    LoopbackServer probe(address);
    if (!probe.listen())
        return 0;
    const quint16 port = probe.port();
    probe.close();
    return port;
}

// A client on a thread of its own, its signals recorded on the main thread.
class ClientOnThread {
public:
    explicit ClientOnThread(int responseTimeoutMs = 10000, bool singleAttempt = false)
    {
        client = new TcpClient;
        client->setSocketResponseTimeout(responseTimeoutMs);
        client->setSingleConnectAttempt(singleAttempt);
        client->initialize();
        client->setProcessReadDataCallback([this](const QByteArray& chunk) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_read += chunk;
        });
        QObject* ctx = &m_context;
        QObject::connect(client, &TcpClient::successfullyEstablishedConnection, ctx,
                         [this](const QString&, ushort) { events.push_back("connected"); });
        QObject::connect(client, &TcpClient::failedToEstablishConnection, ctx,
                         [this](const QString& uri, ushort port, uint timeout, const QString& error) {
                             events.push_back("failedToConnect");
                             failedUri = uri;
                             failedPort = port;
                             failedTimeout = timeout;
                             failedError = error;
                         });
        QObject::connect(client, &TcpClient::socketError, ctx, [this](const QString& message) {
            events.push_back("socketError");
            socketErrors.push_back(message);
        });
        QObject::connect(client, &TcpClient::errorCode, ctx, [this](QAbstractSocket::SocketError code) {
            events.push_back("errorCode");
            errorCodes.push_back(code);
        });
        QObject::connect(client, &TcpClient::disconnected, ctx, [this] { events.push_back("disconnected"); });
        QObject::connect(client, &TcpClient::failedToSend, ctx, [this](QByteArray bytes, QString message) {
            events.push_back("failedToSend");
            failedBytes = bytes;
            failedMessage = message;
        });
        client->moveToThread(&thread);
        thread.start();
    }
    ~ClientOnThread()
    {
        client->setProcessReadDataCallback({});
        QMetaObject::invokeMethod(client, [c = client] { delete c; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void connectTo(const QString& uri, quint16 port, uint timeout)
    {
        QMetaObject::invokeMethod(client, [=] { client->establishConnection(uri, port, timeout); },
                                  Qt::QueuedConnection);
    }
    // Sends on the client's thread and returns when the send has finished.
    void sendBlocking(const QByteArray& bytes)
    {
        QMetaObject::invokeMethod(client, [=] { client->sendData(bytes); }, Qt::BlockingQueuedConnection);
    }
    QByteArray read()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_read;
    }
    int count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }
    bool saw(const std::string& event) const { return count(event) > 0; }

    QThread thread;
    TcpClient* client;
    QObject m_context;
    std::vector<std::string> events;
    QString failedUri;
    ushort failedPort = 0;
    uint failedTimeout = 0;
    QString failedError;
    std::vector<QString> socketErrors;
    std::vector<QAbstractSocket::SocketError> errorCodes;
    QByteArray failedBytes;
    QString failedMessage;

private:
    std::mutex m_mutex;
    QByteArray m_read;
};

} // namespace

TEST(TcpClient, ConnectsWritesAndHandsTheAnswerToTheCallbackBeforeTheSendReturns)
{
    LoopbackServer server("127.0.0.21");
    ASSERT_TRUE(server.listen());
    server.m_reply = QByteArray("pong\0", 5);
    ClientOnThread c;
    EXPECT_FALSE(c.client->isConnected());
    EXPECT_TRUE(c.client->getHostName().isEmpty());

    c.connectTo("127.0.0.21", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 5000));
    EXPECT_TRUE(c.client->isConnected());
    EXPECT_EQ(c.client->getHostName(), "127.0.0.21");

    // The server answers on the main thread, so the send must be issued while
    // the main thread keeps handling events.
    std::atomic<bool> sent{false};
    QMetaObject::invokeMethod(c.client, [&] {
        c.client->sendData(QByteArray("ping\0", 5));
        sent = true;
    });
    QByteArray readWhenSendReturned;
    ASSERT_TRUE(waitUntil([&] { return sent.load(); }, 5000));
    readWhenSendReturned = c.read();
    EXPECT_EQ(readWhenSendReturned, QByteArray("pong\0", 5));
    EXPECT_EQ(server.m_received, QByteArray("ping\0", 5)) << "the NUL goes out too";
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(c.count("connected"), 1);
    EXPECT_FALSE(c.saw("failedToConnect"));
    EXPECT_FALSE(c.saw("failedToSend"));
}

TEST(TcpClient, RetriesUntilTheServerListens)
{
    const quint16 port = refusedPort("127.0.0.22");
    ASSERT_NE(port, 0);

    ClientOnThread c;
    c.connectTo("127.0.0.22", port, 6);
    // Refused attempts are reported as socket errors while the client retries.
    ASSERT_TRUE(waitUntil([&] { return c.saw("errorCode"); }, 3000));
    EXPECT_EQ(c.errorCodes.front(), QAbstractSocket::ConnectionRefusedError);
    LoopbackServer server("127.0.0.22");
    ASSERT_TRUE(server.listen(port));
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 8000));
    EXPECT_FALSE(c.saw("failedToConnect"));
    EXPECT_TRUE(c.client->isConnected());
}

TEST(TcpClient, RefusedConnectionGivesUpAtTheDeadlineAndDropsTheSocket)
{
    const quint16 port = refusedPort("127.0.0.23");
    ASSERT_NE(port, 0);

    ClientOnThread c;
    QElapsedTimer clock;
    clock.start();
    c.connectTo("127.0.0.23", port, 1);
    ASSERT_TRUE(waitUntil([&] { return c.saw("failedToConnect"); }, 8000));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(c.failedUri, "127.0.0.23");
    EXPECT_EQ(c.failedPort, port);
    EXPECT_EQ(c.failedTimeout, 1u);
    EXPECT_FALSE(c.failedError.isEmpty());
    EXPECT_FALSE(c.saw("connected"));
    EXPECT_FALSE(c.client->isConnected());
    EXPECT_TRUE(c.client->getHostName().isEmpty());

    // Without a socket a send is reported, not dropped.
    c.sendBlocking("x");
    ASSERT_TRUE(waitUntil([&] { return c.saw("failedToSend"); }, 10000));
    EXPECT_EQ(c.failedMessage, "Device Not Connected");
    EXPECT_EQ(c.failedBytes, QByteArray("x"));
}

// A single attempt makes one try and reports its failure as soon as that try
// has failed: at once when refused, at the time-out when nobody answers (a
// listener whose queue is full drops the connection request, as a projector
// that is switched off does). A refused attempt that went on as a series
// would be refused again; an unanswered one that waited only as long as a
// try of a series (5 s) would end before its time-out of 11 s: both are told
// on any machine.
TEST(TcpClient, ASingleAttemptMakesOneTryBoundedByTheTimeout)
{
    struct Case {
        const char* what;
        const char* address;
        bool answered; // refused, rather than heard by nobody
        uint timeout;
        qint64 atLeastMs;
    };
    const Case cases[] = {
        {"refused", "127.0.0.31", true, 6, 0},
        {"unanswered", "127.0.0.32", false, 11, 10900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quint16 port = 0;
        int listener = -1, filler = -1;
        if (c.answered) {
            port = refusedPort(c.address);
        } else {
            sockaddr_in at{};
            at.sin_family = AF_INET;
            ::inet_pton(AF_INET, c.address, &at.sin_addr);
            listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = sizeof at;
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
            ASSERT_EQ(::listen(listener, 0), 0);
            ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
            port = ntohs(at.sin_port);
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        }
        ASSERT_NE(port, 0);

        ClientOnThread client(10000, true);
        QElapsedTimer clock;
        clock.start();
        client.connectTo(c.address, port, c.timeout);
        ASSERT_TRUE(waitUntil([&] { return client.saw("failedToConnect"); }, 30000));
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_EQ(client.failedTimeout, c.timeout);
        if (c.answered) {
            // One refusal: one try.
            waitUntil([] { return false; }, 300);
            EXPECT_EQ(client.count("errorCode"), 1);
        }
        EXPECT_FALSE(client.saw("connected"));
        if (listener >= 0) {
            ::close(filler);
            ::close(listener);
        }
    }
}

TEST(TcpClient, SilentPeerGivesTimeoutSignalsAndKeepsTheConnection)
{
    LoopbackServer server("127.0.0.24");
    ASSERT_TRUE(server.listen());
    ClientOnThread c(200);
    c.connectTo("127.0.0.24", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 5000));

    const QByteArray request("{\"id\":1}\n\0", 10);
    c.sendBlocking(request);
    ASSERT_TRUE(waitUntil([&] { return c.saw("failedToSend"); }, 10000));
    EXPECT_EQ(c.failedMessage,
              QString("Timeout writing to socket connected to 127.0.0.24:%1").arg(server.port()));
    EXPECT_EQ(c.failedBytes, request);
    ASSERT_FALSE(c.errorCodes.empty());
    EXPECT_EQ(c.errorCodes.back(), QAbstractSocket::SocketTimeoutError);
    EXPECT_FALSE(c.socketErrors.empty());

    // socketError, then errorCode, then failedToSend.
    std::vector<std::string> tail(c.events.end() - 3, c.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"socketError", "errorCode", "failedToSend"}));
    EXPECT_TRUE(c.client->isConnected());
    EXPECT_FALSE(c.saw("disconnected"));
}

TEST(TcpClient, RemoteCloseEmitsDisconnectedAndLaterSendsReportNotConnected)
{
    LoopbackServer server("127.0.0.25");
    ASSERT_TRUE(server.listen());
    ClientOnThread c(200);
    c.connectTo("127.0.0.25", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected") && !server.m_sockets.empty(); }, 5000));
    server.closeConnections();
    ASSERT_TRUE(waitUntil([&] { return c.saw("disconnected"); }, 10000));
    EXPECT_FALSE(c.client->isConnected());
    EXPECT_TRUE(c.client->getHostName().isEmpty()) << "no peer once the socket has closed";

    c.sendBlocking("after close");
    ASSERT_TRUE(waitUntil([&] { return c.saw("failedToSend"); }, 10000));
    EXPECT_EQ(c.failedMessage.toStdString(), "Device Not Connected");
}

TEST(TcpClient, ThrowingSendAndDisconnectWithoutSocket)
{
    TcpClient client;
    EXPECT_NO_THROW(client.disconnectFromHost());
    EXPECT_THROW(client.sendData("abc", 3), Exceptions::DeviceNotConnectedException);
    client.initialize();
    try {
        client.sendData("abc", 3);
        FAIL() << "nothing thrown";
    } catch (const Exceptions::DeviceNotConnectedException& e) {
        EXPECT_STREQ(e.what(), "Device Not Connected");
    }
}

TEST(TcpClient, ChunksWithoutCallbackAreDropped)
{
    LoopbackServer server("127.0.0.26");
    ASSERT_TRUE(server.listen());
    server.m_reply = "first";
    ClientOnThread c;
    c.client->setProcessReadDataCallback({});
    c.connectTo("127.0.0.26", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 5000));
    std::atomic<bool> sent{false};
    QMetaObject::invokeMethod(c.client, [&] {
        c.client->sendData(QByteArray("a"));
        sent = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sent.load(); }, 5000));
    EXPECT_TRUE(c.read().isEmpty());
    EXPECT_FALSE(c.saw("failedToSend"));
}

// Letting go of the read callback while a call of it runs returns at once:
// that call ends in its own time on the client's thread, and no chunk
// reaches the callback afterwards.
TEST(TcpClient, ACallbackLetGoWhileItRunsEndsAndNoChunkFollows)
{
    LoopbackServer server("127.58.95.1");
    ASSERT_TRUE(server.listen());
    server.m_reply = "answer";
    ClientOnThread c;
    // Shared with the callback, which the client holds.
    const auto running = std::make_shared<HeldCall>();
    const auto calls = std::make_shared<std::atomic<int>>(0);
    c.client->setProcessReadDataCallback([running, calls](const QByteArray&) {
        ++*calls;
        running->hold();
    });
    c.connectTo("127.58.95.1", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 5000));
    const auto send = [&c] {
        auto sent = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(c.client, [client = c.client, sent] {
            client->sendData(QByteArray("a"));
            *sent = true;
        });
        return sent;
    };
    const auto first = send();
    ASSERT_TRUE(waitUntil([&] { return running->entered(); }, 5000));

    c.client->releaseProcessReadDataCallback();
    running->letGo();
    ASSERT_TRUE(waitUntil([&] { return running->ended() && first->load(); }, 20000));
    EXPECT_TRUE(running->letGoWhileHeld()) << "the release waited for the call";

    const auto second = send();
    ASSERT_TRUE(waitUntil([&] { return second->load(); }, 5000));
    EXPECT_EQ(calls->load(), 1) << "a chunk reached the callback after its release";
    EXPECT_FALSE(c.saw("failedToSend"));
}

// A request larger than the kernel takes at once: what it does not take is
// queued in the socket, and a request sent meanwhile goes out after it.
TEST(TcpClient, ALargeRequestGoesOutWholeAndTheNextOneAfterIt)
{
    LoopbackServer server("127.0.0.27");
    ASSERT_TRUE(server.listen());
    server.m_reply = QByteArray("ok\0", 3);
    ClientOnThread c;
    c.connectTo("127.0.0.27", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected"); }, 5000));

    QByteArray large(32 * 1024 * 1024, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 23);
    const QByteArray next("next\0", 5);
    std::atomic<int> sent{0};
    QMetaObject::invokeMethod(c.client, [&] {
        c.client->sendData(large);
        ++sent;
        c.client->sendData(next);
        ++sent;
    });
    // Slow to read on a loaded small machine: the server reads on this
    // thread's event loop.
    ASSERT_TRUE(waitUntil([&] { return server.m_received.size() >= large.size() + next.size(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return sent.load() == 2; }, 5000));
    EXPECT_EQ(server.m_received.size(), large.size() + next.size());
    EXPECT_TRUE(server.m_received == large + next) << "bytes lost, repeated or out of order";
    EXPECT_FALSE(c.saw("failedToSend"));
}

// The peer closes instead of answering: the waiting send ends, and the close
// is reported as such.
TEST(TcpClient, APeerThatClosesInsteadOfAnsweringEndsTheSendAndIsReportedGone)
{
    LoopbackServer server("127.0.0.28");
    ASSERT_TRUE(server.listen());
    // The send would wait a minute for an answer.
    ClientOnThread c(60000);
    c.connectTo("127.0.0.28", server.port(), 3);
    ASSERT_TRUE(waitUntil([&] { return c.saw("connected") && !server.m_sockets.empty(); }, 10000));
    QObject::connect(server.m_sockets.front(), &QTcpSocket::readyRead, server.m_sockets.front(),
                     [&server] { server.closeConnections(); });

    std::atomic<bool> sent{false};
    QMetaObject::invokeMethod(c.client, [&] {
        c.client->sendData(QByteArray("ping\0", 5));
        sent = true;
    });
    ASSERT_TRUE(waitUntil([&] { return sent.load(); }, 20000)) << "the send waited for the whole response time-out";
    ASSERT_TRUE(waitUntil([&] { return c.saw("disconnected"); }, 10000));
    EXPECT_FALSE(c.client->isConnected());
    EXPECT_TRUE(c.read().isEmpty());
}

// An owner that lets go of a client whose connection attempts are being
// refused ends the attempt at once, and nothing is reported for it
// afterwards: the client's thread is free to end with its owner, rather than
// retrying into the process's exit.
TEST(TcpClient, LettingGoEndsARefusedConnectionAttemptAtOnceAndQuietly)
{
    const quint16 port = refusedPort("127.0.0.29");
    ASSERT_NE(port, 0);

    // Left alone, the attempt would go on for two minutes.
    ClientOnThread c;
    c.connectTo("127.0.0.29", port, 120);
    ASSERT_TRUE(waitUntil([&] { return c.saw("errorCode"); }, 10000));
    c.client->stopWaiting();
    // The client's thread takes this call once the attempt has ended.
    std::atomic<bool> taken{false};
    QMetaObject::invokeMethod(c.client, [&taken] { taken = true; });
    EXPECT_TRUE(waitUntil([&] { return taken.load(); }, 30000)) << "the attempt went on after the owner let go";
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(c.saw("connected"));
    EXPECT_FALSE(c.saw("failedToConnect"));
    EXPECT_FALSE(c.client->isConnected());
}

// A projector that never answers a connection (switched off, or behind a
// firewall that drops what it is sent): an owner that lets go ends the
// attempt at once, not when the attempt's own wait runs out, and nothing is
// reported for it afterwards.
TEST(TcpClient, LettingGoEndsAConnectionAttemptToASilentPeerAtOnceAndQuietly)
{
    SilentListener silent("127.0.0.30");
    ASSERT_TRUE(silent.ok());

    // Left alone, the attempt would go on for two minutes.
    ClientOnThread c;
    c.connectTo("127.0.0.30", silent.port(), 120);
    // The attempt is under way, and nothing answers it.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(c.events.empty());
    c.client->stopWaiting();
    // The client's thread takes this call once the attempt has ended.
    std::atomic<bool> taken{false};
    QMetaObject::invokeMethod(c.client, [&taken] { taken = true; });
    EXPECT_TRUE(waitUntil([&] { return taken.load(); }, 30000)) << "the attempt went on after the owner let go";
    waitUntil([] { return false; }, 50);
    EXPECT_FALSE(c.saw("connected"));
    EXPECT_FALSE(c.saw("failedToConnect"));
    EXPECT_FALSE(c.client->isConnected());
}

// Left alone, an attempt to a silent peer times out and is reported once the
// connection's time-out has passed.
TEST(TcpClient, ASilentPeerIsReportedOnceTheAttemptTimesOut)
{
    SilentListener silent("127.0.0.31");
    ASSERT_TRUE(silent.ok());

    ClientOnThread c;
    QElapsedTimer clock;
    clock.start();
    c.connectTo("127.0.0.31", silent.port(), 1);
    ASSERT_TRUE(waitUntil([&] { return c.saw("failedToConnect"); }, 15000));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(c.failedUri, "127.0.0.31");
    EXPECT_EQ(c.failedTimeout, 1u);
    EXPECT_EQ(c.failedError, "Socket operation timed out");
    EXPECT_FALSE(c.saw("connected"));
    EXPECT_FALSE(c.client->isConnected());
}
