// One connection of the projector page proxy: the request's head, the
// credential, the projector or a refusal, and the relay.

#include "main/ProxiedConnection.h"

#include "app/ui/ProjectorPageCheck.h"
#include "main/ProjectorPageProxy.h"

#include <QList>
#include <QTcpSocket>
#include <QUrl>

namespace {

// The most bytes pump() moves per read; its loop also stops once the receiving socket has
// MOST_QUEUED_BYTES waiting, so a slow side holds back the fast one.
constexpr qint64 CHUNK_BYTES = 64 * 1024;

// The head's lines, without their line ends.
QList<QByteArray> linesOf(const QByteArray& head)
{
    // Splitting on '\n' and then chopping a trailing '\r' accepts both CRLF and bare LF ends, e.g.
    // "Host: a\r\nX: b" gives "Host: a" and "X: b"; split always yields at least one element, even
    // for an empty head.
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

QByteArray headerName(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    // A line with no colon, or one that starts with it, gives an empty name, which route() drops;
    // names are lowered, so " Proxy-Authorization : x" gives "proxy-authorization".
    return colon > 0 ? line.left(colon).trimmed().toLower() : QByteArray();
}

QByteArray headerValue(const QByteArray& line)
{
    // Callers use this only on lines that headerName() found a name in, so the colon exists.
    return line.mid(line.indexOf(':') + 1).trimmed();
}

// Header lines about the link to the proxy, not to the projector.
bool aboutTheLink(const QByteArray& name)
{
    // These hop-by-hop lines are dropped from what is forwarded, so the run's credential never
    // reaches the projector.
    return name == "connection" || name == "proxy-connection" || name == "keep-alive"
        || name == "proxy-authorization";
}

} // namespace

ProxiedConnection::ProxiedConnection(ProjectorPageProxy& proxy, QTcpSocket* client, QObject* parent)
    : QObject(parent), m_proxy(proxy), m_client(client)
{
    // Owning the socket means it goes with this object when end() deletes it.
    m_client->setParent(this);
    // Caps what Qt buffers from the engine, so unread bytes wait in the kernel and hold back the
    // sender while the projector is slow.
    m_client->setReadBufferSize(MOST_QUEUED_BYTES);
    m_timer.setSingleShot(true);
    // m_timer bounds three waits in turn: the request head, the upstream connect and the final
    // drain; only the connect ends with a 504, the others end at once.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Connecting)
            answer("504 Gateway Timeout");
        else
            end();
    });
    m_timer.start(HEAD_TIMEOUT_MS);
    m_idle.setSingleShot(true);
    // Read once, so a later setIdleTimeout() affects only connections made after this one.
    m_idle.setInterval(m_proxy.idleTimeout());
    connect(&m_idle, &QTimer::timeout, this, &ProxiedConnection::end);
    m_idle.start();
    // Any byte moving either way on either socket restarts the idle bound.
    connect(m_client, &QTcpSocket::readyRead, &m_idle, qOverload<>(&QTimer::start));
    connect(m_client, &QTcpSocket::bytesWritten, &m_idle, qOverload<>(&QTimer::start));
    // Before routing, the engine's bytes build the head; afterwards they go on to the projector,
    // also while its response head is awaited, so a request body can follow.
    connect(m_client, &QTcpSocket::readyRead, this, [this] {
        if (m_phase == Phase::RequestHead)
            readRequestHead();
        else if (m_phase == Phase::ResponseHead || m_phase == Phase::Relaying)
            pump(m_client, m_upstream);
    });
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_phase == Phase::Relaying)
            pump(m_upstream, m_client);
    });
    connect(m_client, &QTcpSocket::disconnected, this, &ProxiedConnection::end);
    // Bytes may already be waiting when the socket is handed over, and no readyRead would come for
    // them.
    if (m_client->bytesAvailable() > 0)
        readRequestHead();
}

ProxiedConnection::~ProxiedConnection() = default;

bool ProxiedConnection::stillShown() const
{
    // A connection not yet routed has m_page 0 and so is never shown.
    return m_page != 0 && m_proxy.shownPage() == m_page;
}

void ProxiedConnection::dropUnlessShown()
{
    // Connections still reading their head are left alone; route() judges them against whatever
    // page is shown then.
    if (m_page != 0 && !stillShown())
        end();
}

void ProxiedConnection::readRequestHead()
{
    m_head += m_client->readAll();
    const int headEnd = m_head.indexOf("\r\n\r\n");
    // The bound is checked before the end is known, so a head that never ends cannot grow past
    // MOST_HEAD_BYTES.
    if ((headEnd < 0 ? m_head.size() : headEnd) > MOST_HEAD_BYTES)
        return answer("431 Request Header Fields Too Large");
    if (headEnd < 0)
        return;
    const QByteArray head = m_head.left(headEnd);
    // Whatever follows the blank line (a body, or a tunnel's first bytes) is kept and sent after
    // the head.
    const QByteArray rest = m_head.mid(headEnd + 4);
    m_head.clear();
    m_timer.stop();
    route(head, rest);
}

void ProxiedConnection::route(const QByteArray& head, const QByteArray& rest)
{
    QList<QByteArray> lines = linesOf(head);
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return answer("400 Bad Request");
    const QByteArray& method = requestLine[0];
    const QByteArray& target = requestLine[1];
    // Only the page's own engine has the credential; anyone else is asked
    // for it and gets no further, and nothing of theirs is the page's.
    bool authorized = false;
    for (const QByteArray& line : lines) {
        // One line holding the credential is enough; the proxy trims the value and compares it in
        // constant time.
        if (headerName(line) == "proxy-authorization" && m_proxy.isAuthorized(headerValue(line)))
            authorized = true;
    }
    if (!authorized)
        return answer("407 Proxy Authentication Required",
                      "Proxy-Authenticate: Basic realm=\"Projector web page\"\r\n");
    QString address;
    // The page is fixed here; every later stillShown() compares against this number, and a page of
    // 0 means every request is refused.
    m_page = m_proxy.shownPage(&address);

    if (method == "CONNECT") {
        // A tunnel (HTTPS, a WebSocket): only its host and port are known.
        const QUrl url(QStringLiteral("http://") + QString::fromLatin1(target), QUrl::StrictMode);
        if (m_page == 0 || !url.isValid() || url.port() <= 0 || !url.path().isEmpty()
            || !ProjectorPageCheck::isOnProjector(url, address)) {
            m_proxy.reportRefusal(m_page, address, QStringLiteral("did not connect to"), QString::fromLatin1(target));
            return answer("403 Forbidden");
        }
        // m_connect makes upstreamConnected() answer 200 to the engine; m_tunnel skips parsing a
        // response head and relays both ways at once.
        m_connect = m_tunnel = true;
        m_forward = rest;
        return connectUpstream(url.host(), quint16(url.port()));
    }

    // The engine names the whole URL: "http://host[:port]/path?query".
    const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
    if (m_page == 0 || !ProjectorPageCheck::isOnProjector(url, address)) {
        m_proxy.reportRefusal(m_page, address, QStringLiteral("did not fetch"), QString::fromLatin1(target));
        return answer("403 Forbidden");
    }
    // Only plain HTTP in absolute form is forwarded, even for the projector's own host; anything
    // else gets 501.
    if (url.scheme() != QLatin1String("http") || !target.startsWith("http://"))
        return answer("501 Not Implemented");
    // What follows the host and port, as the engine sent it.
    int pathStart = int(qstrlen("http://"));
    while (pathStart < target.size() && target[pathStart] != '/' && target[pathStart] != '?')
        ++pathStart;
    QByteArray path = target.mid(pathStart);
    if (!path.startsWith('/'))
        path.prepend('/');

    bool upgrade = false;
    for (const QByteArray& line : lines)
        upgrade = upgrade || headerName(line) == "upgrade";
    QByteArray forward = method + ' ' + path + ' ' + requestLine[2] + "\r\n";
    for (const QByteArray& line : lines) {
        const QByteArray name = headerName(line);
        // An upgrade keeps its Connection line, which the projector needs to see the Upgrade; the
        // other link lines are dropped.
        if (name.isEmpty() || (aboutTheLink(name) && !(upgrade && name == "connection")))
            continue;
        forward += line + "\r\n";
    }
    // One request per connection: the engine opens a new one for the next,
    // which is judged anew.
    if (!upgrade)
        forward += "Connection: close\r\n";
    forward += "\r\n";
    m_forward = forward + rest;
    m_tunnel = upgrade;
    // port(80) gives 80 when the URL names no port.
    connectUpstream(url.host(), quint16(url.port(80)));
}

void ProxiedConnection::connectUpstream(const QString& host, quint16 port)
{
    m_phase = Phase::Connecting;
    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(MOST_QUEUED_BYTES);
    connect(m_upstream, &QTcpSocket::readyRead, &m_idle, qOverload<>(&QTimer::start));
    connect(m_upstream, &QTcpSocket::bytesWritten, &m_idle, qOverload<>(&QTimer::start));
    connect(m_upstream, &QTcpSocket::connected, this, &ProxiedConnection::upstreamConnected);
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
        if (m_phase == Phase::ResponseHead)
            readResponseHead();
        else if (m_phase == Phase::Relaying)
            pump(m_upstream, m_client);
    });
    connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
        if (m_phase == Phase::ResponseHead || m_phase == Phase::Relaying)
            pump(m_client, m_upstream);
    });
    // Until a response reaches the engine it can still get a 502; once relaying, a normal close by
    // the projector is left to disconnected(), which flushes first.
    connect(m_upstream, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (m_phase == Phase::Connecting || m_phase == Phase::ResponseHead)
            answer("502 Bad Gateway");
        else if (error != QAbstractSocket::RemoteHostClosedError)
            end();
    });
    connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
        if (m_phase == Phase::ResponseHead)
            answer("502 Bad Gateway");
        else if (m_phase == Phase::Relaying)
            endWhenFlushed();
    });
    // While Connecting, this timer's expiry answers 504.
    m_timer.start(CONNECT_TIMEOUT_MS);
    // The page may have changed since route(); no connection is tried for a page no longer shown.
    if (!stillShown())
        return end();
    m_upstream->connectToHost(host, port);
}

void ProxiedConnection::upstreamConnected()
{
    m_timer.stop();
    // Checked again, since the page may have closed while the connection was being made.
    if (!stillShown())
        return end();
    if (m_connect)
        m_client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
    // A tunnel or upgrade has no response head to parse and is relayed as it is.
    m_phase = m_tunnel ? Phase::Relaying : Phase::ResponseHead;
    // The saved head or early tunnel bytes go first, then pump() sends whatever the engine sent
    // meanwhile.
    m_upstream->write(m_forward);
    m_forward.clear();
    pump(m_client, m_upstream);
}

void ProxiedConnection::readResponseHead()
{
    m_head += m_upstream->readAll();
    // Loops because one read may hold interim answers as well as the final head.
    for (;;) {
        const int headEnd = m_head.indexOf("\r\n\r\n");
        if ((headEnd < 0 ? m_head.size() : headEnd) > MOST_HEAD_BYTES)
            return answer("502 Bad Gateway");
        if (headEnd < 0)
            return;
        const QByteArray head = m_head.left(headEnd);
        const QByteArray rest = m_head.mid(headEnd + 4);
        m_head.clear();
        QList<QByteArray> lines = linesOf(head);
        const QByteArray statusLine = lines.takeFirst();
        // A status line without a space gives an empty value, so status is 0 and the head is
        // passed on as the final one.
        const int status = statusLine.split(' ').value(1).toInt();
        // A 1xx other than 101 goes to the engine as it is and parsing continues with what
        // follows, e.g. "100 Continue" then "200 OK".
        if (status >= 100 && status < 200 && status != 101) {
            // An interim answer; the final one follows.
            m_client->write(head + "\r\n\r\n");
            m_head = rest;
            continue;
        }
        QByteArray out = statusLine + "\r\n";
        // For 101 every header passes, because the upgrade needs Connection and Upgrade; otherwise
        // the link lines are replaced by close ones.
        for (const QByteArray& line : lines) {
            // The engine keeps no connection to the proxy for another request.
            if (status == 101 || !aboutTheLink(headerName(line)))
                out += line + "\r\n";
        }
        if (status != 101)
            out += "Connection: close\r\nProxy-Connection: close\r\n";
        m_client->write(out + "\r\n" + rest);
        m_phase = Phase::Relaying;
        pump(m_upstream, m_client);
        return;
    }
}

void ProxiedConnection::pump(QTcpSocket* from, QTcpSocket* to)
{
    // Once Ending, nothing more is relayed; the sockets are aborted or draining.
    if (!from || !to || m_phase == Phase::Ending)
        return;
    // Nothing goes to the projector once its page is no longer shown.
    if (to == m_upstream && from->bytesAvailable() > 0 && !stillShown())
        return end();
    // Stops once the receiver has MOST_QUEUED_BYTES waiting; its bytesWritten signal calls pump()
    // again.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < MOST_QUEUED_BYTES) {
        const QByteArray chunk = from->read(CHUNK_BYTES);
        if (chunk.isEmpty())
            break;
        to->write(chunk);
    }
    // A projector that closed after its last bytes ends the connection once those have been passed
    // on.
    if (from == m_upstream && m_upstream->state() == QAbstractSocket::UnconnectedState)
        endWhenFlushed();
}

void ProxiedConnection::endWhenFlushed()
{
    // While projector bytes remain unread, this only pumps; the client's next bytesWritten runs
    // pump(), which comes back here while the upstream is unconnected.
    if (m_upstream && m_upstream->bytesAvailable() > 0 && m_phase != Phase::Ending) {
        if (m_client->bytesToWrite() < MOST_QUEUED_BYTES)
            pump(m_upstream, m_client);
        return;
    }
    m_phase = Phase::Ending;
    // Whatever the engine does not take in time is dropped.
    m_timer.start(HEAD_TIMEOUT_MS);
    m_client->disconnectFromHost();
}

void ProxiedConnection::answer(const QByteArray& status, const QByteArray& headers)
{
    // Only one answer per connection; after an answer or end() this does nothing.
    if (m_phase == Phase::Ending)
        return;
    m_phase = Phase::Ending;
    if (m_upstream)
        m_upstream->abort();
    m_timer.start(HEAD_TIMEOUT_MS);
    // Content-Length 0 and the close lines tell the engine the answer is complete and the
    // connection will not be reused.
    m_client->write("HTTP/1.1 " + status + "\r\n" + headers
                    + "Content-Length: 0\r\nConnection: close\r\nProxy-Connection: close\r\n\r\n");
    m_client->disconnectFromHost();
}

void ProxiedConnection::end()
{
    // Several signals can lead here; m_ended keeps the teardown to one run, since it schedules
    // deletion.
    if (m_ended)
        return;
    m_ended = true;
    m_phase = Phase::Ending;
    m_timer.stop();
    m_idle.stop();
    if (m_upstream)
        m_upstream->abort();
    // abort() drops whatever is still queued, unlike the draining close in answer().
    m_client->abort();
    deleteLater();
}
