// The web page proxy of the test process, spoken to as the web engine speaks
// to it: what goes to the projector on show goes on (one request per
// connection, tunnels both ways), what goes anywhere else is refused with
// nothing sent to that host, a head past its bound goes nowhere, a request
// without the run's credential goes nowhere and is not counted, closing the
// page ends what it held open, and a connection where nothing moves ends at
// any stage. The projectors are fake ones on 127.0.37.N, the other hosts
// 127.0.37.1NN (their own for each test: tests run side by side).

#include "main/ProjectorPageProxy.h"
#include "main/ProxiedConnection.h"
#include "tests/support/FakeProjector.h"

#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;

// request with the run's credential after its request line, as the page's
// engine sends it.
QByteArray withCredential(const QByteArray& request)
{
    const ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    const QByteArray credential = (proxy->userName() + QLatin1Char(':') + proxy->password()).toLatin1().toBase64();
    const int lineEnd = request.indexOf("\r\n");
    return request.left(lineEnd + 2) + "Proxy-Authorization: Basic " + credential + "\r\n" + request.mid(lineEnd + 2);
}

// Sends request to the proxy and collects the answer until the proxy ends
// the connection (or the wait gives up).
QByteArray exchange(QTcpSocket& socket, const QByteArray& request)
{
    socket.connectToHost(QStringLiteral("127.0.0.1"), ProjectorPageProxy::instance()->port());
    if (!socket.waitForConnected(5000))
        return "not connected";
    socket.write(request);
    QByteArray answer;
    QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    return answer + socket.readAll();
}

class ProjectorPageProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(proxy, nullptr);
        ASSERT_TRUE(proxy->isListening());
        QObject::connect(proxy, &ProjectorPageProxy::refused, &context, [this](quint64 p) {
            if (p == page)
                ++refusals;
        });
    }

    // The projector 127.0.37.n and the other host 127.0.37.(100 + n) serve,
    // and the projector's page is shown.
    void showPage(int n)
    {
        const QString address = QStringLiteral("127.0.37.%1").arg(n);
        projector = std::make_unique<FakeProjector>(address, 0);
        other = std::make_unique<FakeProjector>(QStringLiteral("127.0.37.%1").arg(100 + n), 0);
        ASSERT_TRUE(projector->startHttp(80)) << "run the tests in a network namespace";
        ASSERT_TRUE(other->startHttp(80));
        projector->onHttp("GET", "/page", HttpResponse::ok("the projector's page"));
        other->onHttp("GET", "*", HttpResponse::ok("elsewhere"));
        page = proxy->openPage(address);
    }

    void TearDown() override
    {
        if (proxy) {
            proxy->closePage(page);
            proxy->setIdleTimeout(ProxiedConnection::IDLE_TIMEOUT_MS);
        }
    }

    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    std::unique_ptr<FakeProjector> projector;
    std::unique_ptr<FakeProjector> other;
    QObject context;
    quint64 page = 0;
    int refusals = 0;
};

TEST_F(ProjectorPageProxyTest, forwardsToTheProjectorOnShowAndRefusesEverythingElse)
{
    ASSERT_NO_FATAL_FAILURE(showPage(7));
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray answerStart;
        bool refused;
    };
    const QByteArray longHead = "GET http://127.0.37.7/page HTTP/1.1\r\nX-Long: "
                                + QByteArray(ProxiedConnection::MOST_HEAD_BYTES + 1, 'a') + "\r\n\r\n";
    const QByteArray toProjector = "GET http://127.0.37.7/page HTTP/1.1\r\nHost: 127.0.37.7\r\n\r\n";
    const QByteArray elsewhere = "GET http://127.0.37.107/page HTTP/1.1\r\nHost: 127.0.37.107\r\n\r\n";
    const QByteArray challenge = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 "Proxy-Authenticate: Basic realm=\"Projector web page\"\r\n";
    QByteArray wrongCredential = withCredential(toProjector);
    wrongCredential.replace(wrongCredential.indexOf("Basic ") + 6, 4, "AAAA");
    const Case cases[] = {
        {"a request to the projector",
         withCredential("GET http://127.0.37.7/page HTTP/1.1\r\nHost: 127.0.37.7\r\nProxy-Connection: keep-alive\r\n"
                        "Connection: keep-alive\r\n\r\n"),
         "HTTP/1.1 200 OK\r\n", false},
        {"a tunnel to the projector",
         withCredential("CONNECT 127.0.37.7:80 HTTP/1.1\r\nHost: 127.0.37.7:80\r\n\r\n"
                        "GET /page HTTP/1.1\r\nHost: 127.0.37.7\r\n\r\n"),
         "HTTP/1.1 200 Connection Established\r\n\r\nHTTP/1.1 200 OK\r\n", false},
        {"another host", withCredential(elsewhere), "HTTP/1.1 403 Forbidden\r\n", true},
        {"the projector's address as user information",
         withCredential("GET http://127.0.37.7@127.0.37.107/page HTTP/1.1\r\nHost: 127.0.37.107\r\n\r\n"),
         "HTTP/1.1 403 Forbidden\r\n", true},
        {"a tunnel elsewhere", withCredential("CONNECT 127.0.37.107:80 HTTP/1.1\r\nHost: 127.0.37.107:80\r\n\r\n"),
         "HTTP/1.1 403 Forbidden\r\n", true},
        {"a head past its bound", withCredential(longHead), "HTTP/1.1 431 ", false},
        // Whoever does not have the run's credential is not the page: asked
        // for it, and neither forwarded nor counted, wherever it goes.
        {"the projector without the credential", toProjector, challenge, false},
        {"another host without the credential", elsewhere, challenge, false},
        {"a tunnel without the credential",
         "CONNECT 127.0.37.7:80 HTTP/1.1\r\nHost: 127.0.37.7:80\r\n\r\nGET /page HTTP/1.1\r\n\r\n", challenge, false},
        {"a wrong credential", wrongCredential, challenge, false},
        {"a credential of another scheme",
         "GET http://127.0.37.7/page HTTP/1.1\r\nProxy-Authorization: Bearer "
             + proxy->password().toLatin1() + "\r\n\r\n",
         challenge, false},
    };
    int refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector->clearHttpRecordings();
        QTcpSocket socket;
        const QByteArray answer = exchange(socket, c.request);
        EXPECT_TRUE(answer.startsWith(c.answerStart)) << answer.left(200).toStdString();
        refused += c.refused ? 1 : 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return refusals == refused; }, 5000)) << refusals;
        const auto requests = projector->httpRequests();
        if (!c.answerStart.contains("200")) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        // The projector gets the path, and the engine comes back for the
        // next request on a new connection, which is judged anew.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/page");
        EXPECT_TRUE(answer.contains("the projector's page"));
        if (!c.request.startsWith("CONNECT")) {
            EXPECT_EQ(requests[0].headers.count("proxy-connection"), 0u);
            EXPECT_EQ(requests[0].headers.at("connection"), "close");
            EXPECT_TRUE(answer.contains("\r\nConnection: close\r\nProxy-Connection: close\r\n\r\n"));
        }
    }
    EXPECT_EQ(other->acceptedHttpConnections(), 0);

    // Without a page on show nothing goes anywhere.
    proxy->closePage(page);
    QTcpSocket socket;
    EXPECT_TRUE(
        exchange(socket, withCredential("GET http://127.0.37.7/page HTTP/1.1\r\n\r\n")).startsWith("HTTP/1.1 403 "));
}

TEST_F(ProjectorPageProxyTest, closingThePageEndsWhatItHeldOpen)
{
    ASSERT_NO_FATAL_FAILURE(showPage(6));
    projector->onHttp("GET", "/held", HttpResponse::never());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), proxy->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(
        withCredential("CONNECT 127.0.37.6:80 HTTP/1.1\r\n\r\nGET /held HTTP/1.1\r\nHost: 127.0.37.6\r\n\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return projector->busyHttpConnections() == 1; }, 10000));
    proxy->closePage(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return projector->busyHttpConnections() == 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
}

// Whatever a connection is doing (its head, waiting for the answer, a
// tunnel), it ends once nothing has moved either way for the idle bound,
// and so does its connection to the projector; what was under way came
// first.
TEST_F(ProjectorPageProxyTest, aConnectionWhereNothingMovesEnds)
{
    ASSERT_NO_FATAL_FAILURE(showPage(8));
    proxy->setIdleTimeout(1000);
    projector->onHttp("GET", "/held", HttpResponse::never());
    struct Case {
        const char* name;
        QByteArray request;
        // What the proxy sends before it ends the connection.
        QByteArray answer;
        // Connections the projector took, and requests it read.
        int projectorConnections;
        size_t projectorRequests;
    };
    const Case cases[] = {
        {"a head that stops", "GET http://127.0.37.8/page HTTP/1.1\r\nHost: 127.0.37.8\r\n", "", 0, 0},
        {"an answer that does not come",
         withCredential("GET http://127.0.37.8/held HTTP/1.1\r\nHost: 127.0.37.8\r\n\r\n"), "", 1, 1},
        {"a quiet tunnel", withCredential("CONNECT 127.0.37.8:80 HTTP/1.1\r\nHost: 127.0.37.8:80\r\n\r\n"),
         "HTTP/1.1 200 Connection Established\r\n\r\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector->clearHttpRecordings();
        const int acceptedBefore = projector->acceptedHttpConnections();
        QTcpSocket socket;
        EXPECT_EQ(exchange(socket, c.request), c.answer);
        EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(projector->acceptedHttpConnections() - acceptedBefore, c.projectorConnections);
        EXPECT_EQ(projector->httpRequests().size(), c.projectorRequests);
        // The projector's side went with it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return projector->busyHttpConnections() == 0; }, 10000));
    }
    EXPECT_EQ(refusals, 0);
}

} // namespace
