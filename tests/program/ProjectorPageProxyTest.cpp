// The web page proxy of the test process, spoken to as the web engine speaks
// to it: what goes to the projector on show goes on (one request per
// connection, tunnels both ways), what goes anywhere else is refused with
// nothing sent to that host, a head past its bound goes nowhere, and closing
// the page ends what it held open. The projector is a fake one on
// 127.0.37.7, the other host 127.0.37.99.

#include "main/ProjectorPageProxy.h"
#include "main/ProxiedConnection.h"
#include "tests/support/FakeProjector.h"

#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;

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
        ASSERT_TRUE(projector.startHttp(80)) << "run the tests in a network namespace";
        ASSERT_TRUE(other.startHttp(80));
        projector.onHttp("GET", "/page", HttpResponse::ok("the projector's page"));
        other.onHttp("GET", "*", HttpResponse::ok("elsewhere"));
        QObject::connect(proxy, &ProjectorPageProxy::refused, &context, [this](quint64 p) {
            if (p == page)
                ++refusals;
        });
        page = proxy->openPage(QStringLiteral("127.0.37.7"));
    }

    void TearDown() override
    {
        if (proxy)
            proxy->closePage(page);
    }

    ProjectorPageProxy* proxy = ProjectorPageProxy::instance();
    FakeProjector projector{QStringLiteral("127.0.37.7"), 0};
    FakeProjector other{QStringLiteral("127.0.37.99"), 0};
    QObject context;
    quint64 page = 0;
    int refusals = 0;
};

TEST_F(ProjectorPageProxyTest, forwardsToTheProjectorOnShowAndRefusesEverythingElse)
{
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray answerStart;
        bool refused;
    };
    const QByteArray longHead = "GET http://127.0.37.7/page HTTP/1.1\r\nX-Long: "
                                + QByteArray(ProxiedConnection::MOST_HEAD_BYTES + 1, 'a') + "\r\n\r\n";
    const Case cases[] = {
        {"a request to the projector",
         "GET http://127.0.37.7/page HTTP/1.1\r\nHost: 127.0.37.7\r\nProxy-Connection: keep-alive\r\n"
         "Connection: keep-alive\r\n\r\n",
         "HTTP/1.1 200 OK\r\n", false},
        {"a tunnel to the projector",
         "CONNECT 127.0.37.7:80 HTTP/1.1\r\nHost: 127.0.37.7:80\r\n\r\n"
         "GET /page HTTP/1.1\r\nHost: 127.0.37.7\r\n\r\n",
         "HTTP/1.1 200 Connection Established\r\n\r\nHTTP/1.1 200 OK\r\n", false},
        {"another host", "GET http://127.0.37.99/page HTTP/1.1\r\nHost: 127.0.37.99\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\n", true},
        {"the projector's address as user information",
         "GET http://127.0.37.7@127.0.37.99/page HTTP/1.1\r\nHost: 127.0.37.99\r\n\r\n", "HTTP/1.1 403 Forbidden\r\n",
         true},
        {"a tunnel elsewhere", "CONNECT 127.0.37.99:80 HTTP/1.1\r\nHost: 127.0.37.99:80\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\n", true},
        {"a head past its bound", longHead, "HTTP/1.1 431 ", false},
    };
    int refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projector.clearHttpRecordings();
        QTcpSocket socket;
        const QByteArray answer = exchange(socket, c.request);
        EXPECT_TRUE(answer.startsWith(c.answerStart)) << answer.left(200).toStdString();
        refused += c.refused ? 1 : 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return refusals == refused; }, 5000)) << refusals;
        const auto requests = projector.httpRequests();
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
    EXPECT_EQ(other.acceptedHttpConnections(), 0);

    // Without a page on show nothing goes anywhere.
    proxy->closePage(page);
    QTcpSocket socket;
    EXPECT_TRUE(exchange(socket, "GET http://127.0.37.7/page HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 403 "));
}

TEST_F(ProjectorPageProxyTest, closingThePageEndsWhatItHeldOpen)
{
    projector.onHttp("GET", "/held", HttpResponse::never());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), proxy->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("CONNECT 127.0.37.7:80 HTTP/1.1\r\n\r\nGET /held HTTP/1.1\r\nHost: 127.0.37.7\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return projector.busyHttpConnections() == 1; }, 10000));
    proxy->closePage(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return projector.busyHttpConnections() == 0; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
}

} // namespace
