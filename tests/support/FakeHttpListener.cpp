/*
 * A scriptable HTTP/1.1 server for tests, built on QTcpServer. on() maps a method and path, or
 * "*", to an HttpResponse that decides when and how to answer. Each accepted socket gets a
 * Connection that moves from Head to Body to Waiting or Answering to Done. read() parses the head
 * and records the request, then reads the body, which may be capped, slowed or parsed as a
 * multipart upload. finishRequestRecord chooses an early answer or startAnswer, and writeBody
 * streams the answer within a write-ahead bound. Recordings and counters sit under m_mutex and are
 * announced on m_changed, so waitForRequests and waitForUploads can block on them.
 */
#include "tests/support/FakeHttpListener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace Belvane::Testing {

// ---------------------------------------------------------------- HttpResponse

HttpResponse HttpResponse::ok(QByteArray body)
{
    HttpResponse r;
    r.body = std::move(body);
    return r;
}

// The file is opened only when the answer head is built; if it cannot be opened then, answerHead
// swaps the answer for a 404.
HttpResponse HttpResponse::file(const QString& localPath)
{
    HttpResponse r;
    r.bodyFile = localPath;
    return r;
}

HttpResponse HttpResponse::status404()
{
    HttpResponse r;
    r.status = 404;
    r.body = "Not Found";
    return r;
}

// A negative delayMs makes startAnswer leave the connection Waiting for good: the request is
// recorded but no answer is ever sent.
HttpResponse HttpResponse::never()
{
    HttpResponse r;
    r.delayMs = -1;
    return r;
}

// An empty body with Location and Cache-Control headers, so a client following the redirect must
// go back to the listener for the target.
HttpResponse HttpResponse::redirect(const QByteArray& location)
{
    HttpResponse r;
    r.status = 302;
    r.body = QByteArray();
    r.headers = {{"Location", location}, {"Cache-Control", "no-store"}};
    return r;
}

// ---------------------------------------------------------------- helpers

namespace {

// Bytes the listener keeps unread per socket; a stopped reader makes the
// sender stall once this and the kernel's buffers are full.
constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;
// Answer bytes queued on a socket before waiting for them to leave.
constexpr qint64 WRITE_AHEAD_BYTES = 1024 * 1024;
// A head that grows beyond 64 KiB without a blank line makes read() abort the socket.
constexpr int MAX_HEAD_BYTES = 64 * 1024;
// An answer that waits for the rest of the body to arrive goes once nothing
// more has come for this long: the system's buffers may be full.
constexpr int ARRIVAL_QUIET_MS = 500;

// Only used when the response sets no reason of its own; any unlisted status gets the phrase
// "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Finds name="value" at the start of the header or after a semicolon, ignoring case; unquoted
// values give an empty result. For form-data; name="file"; filename="fw.zip" with name "name" it
// returns file, because the filename parameter does not match name=.
QByteArray quotedParameter(const QByteArray& header, const char* name)
{
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QLatin1String(name)),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
    return m.hasMatch() ? m.captured(1).toUtf8() : QByteArray();
}

// The search runs on a lowered copy but the value is cut from the original, so the boundary keeps
// its case; 9 is the length of "boundary=". For example, multipart/form-data; boundary="Ab1"; x=y
// gives Ab1.
QByteArray boundaryOf(const QByteArray& contentType)
{
    const int at = contentType.toLower().indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray b = contentType.mid(at + 9).trimmed();
    const int semicolon = b.indexOf(';');
    if (semicolon >= 0)
        b = b.left(semicolon).trimmed();
    if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
        b = b.mid(1, b.size() - 2);
    return b;
}

// Names are trimmed and lowercased and values are trimmed. Lines without a colon, or with a colon
// in first place, are skipped, and a repeated name keeps its last value.
std::map<QByteArray, QByteArray> parseHeaders(const QList<QByteArray>& lines)
{
    std::map<QByteArray, QByteArray> headers;
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    return headers;
}

} // namespace

// ---------------------------------------------------------------- Connection

struct FakeHttpListener::Connection {
    // Head collects the request head, Body reads the request body, Waiting reads no more until the
    // answer starts, Answering writes the body, and Done does nothing more.
    enum class Phase { Head, Body, Waiting, Answering, Done };
    // States of the multipart parser in feedMultipart: text before the first delimiter, the two
    // bytes after a delimiter, a part's headers, its data, and everything after the closing
    // delimiter.
    enum class Part { Preamble, AfterDelimiter, Headers, Data, End };

    QTcpSocket* socket = nullptr;
    int number = 0;
    Phase phase = Phase::Head;
    QByteArray head;
    // Position of this request in m_requests. It can point past the end after clearRecordings, so
    // every use checks it first.
    size_t requestIndex = 0;
    qint64 contentLength = 0;
    qint64 received = 0;
    HttpResponse response;
    // True while the connection is counted in m_busy. finishConnection or drop clears it exactly
    // once.
    bool busy = true;
    // A slow reader waits for its next turn.
    bool readPaused = false;
    // The peer has gone: what arrived is read whatever the limit set for all.
    bool ending = false;

    // multipart POST
    bool multipart = false;
    QByteArray delimiter; // "--" + boundary
    Part part = Part::Preamble;
    // Bytes that the multipart parser has not consumed yet, kept across reads so that a delimiter
    // split between two reads is still found.
    QByteArray pending;
    size_t uploadIndex = 0;
    bool inFilePart = false;
    // Only the first part that carries a filename is captured; inFilePart is true while that
    // part's data is being read.
    bool fileTaken = false;

    // the answer
    QFile bodyFile;
    // Bytes of the answer body written so far, out of bodyTotal, which answerHead sets.
    qint64 bodyOffset = 0;
    qint64 bodyTotal = 0;
    // Owned by the socket; it drives one body piece per chunkDelayMs for a slow answer.
    QTimer* chunkTimer = nullptr;
    // The head still to go out a byte at a time.
    QByteArray slowHead;
    // An early answer has gone out while the body is still read.
    bool answeredEarly = false;
};

// ---------------------------------------------------------------- FakeHttpListener

FakeHttpListener::FakeHttpListener(QObject* context, const QHostAddress& address)
    : m_context(context), m_address(address)
{
    // The server and every socket are parented to the context, and their signals run on the
    // context's thread.
    m_server = new QTcpServer(m_context);
    QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { accept(); });
}

// Sockets are aborted rather than closed, so no client waits on a half-finished answer.
FakeHttpListener::~FakeHttpListener()
{
    abortConnections();
}

// A second call while listening returns true and leaves the port as it is. With port 0 the system
// picks a port, and serverPort reports it. m_port is stored under the lock for port().
bool FakeHttpListener::listen(unsigned short port)
{
    if (m_server->isListening())
        return true;
    const bool ok = m_server->listen(m_address, port);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_port = ok ? m_server->serverPort() : 0;
    return ok;
}

// Only stops accepting; connections already open go on being served.
void FakeHttpListener::close()
{
    m_server->close();
}

// The sockets are copied out first, because an abort can emit disconnected and let drop() erase
// entries while the map is being walked.
void FakeHttpListener::abortConnections()
{
    std::vector<QTcpSocket*> sockets;
    for (const auto& entry : m_connections)
        sockets.push_back(entry.first);
    for (QTcpSocket* s : sockets)
        s->abort();
    m_connections.clear();
}

// Before a connection is reset in the middle of a body, the amount of body the system already
// holds is recorded. Each socket is looked up again, because an earlier reset may already have
// removed it.
void FakeHttpListener::resetConnections()
{
    std::vector<QTcpSocket*> sockets;
    for (const auto& entry : m_connections)
        sockets.push_back(entry.first);
    for (QTcpSocket* socket : sockets) {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            continue;
        if (it->second->phase == Connection::Phase::Body)
            noteBodyHeld(*it->second);
        resetNow(socket);
    }
}

// Connections held by the old limit are read again at once, since bytes already buffered bring no
// new readyRead.
void FakeHttpListener::setBodyReadLimit(qint64 bytes)
{
    m_bodyReadLimit = bytes;
    std::vector<QTcpSocket*> sockets;
    for (const auto& entry : m_connections)
        sockets.push_back(entry.first);
    for (QTcpSocket* socket : sockets) {
        const auto it = m_connections.find(socket);
        if (it != m_connections.end() && it->second->phase == Connection::Phase::Body)
            read(*it->second);
    }
}

// The smallest of the body still due, the rule's own cap and the shared cap, which is lifted once
// the peer has gone. For example, with contentLength 1000, received 300, a rule cap of 500 and a
// shared cap of 400, the result is min(700, 200, 100) = 100. Zero or less means stop reading.
qint64 FakeHttpListener::readable(const Connection& c) const
{
    qint64 wanted = c.contentLength - c.received;
    if (c.response.readLimitBytes >= 0)
        wanted = std::min(wanted, c.response.readLimitBytes - c.received);
    if (m_bodyReadLimit >= 0 && !c.ending)
        wanted = std::min(wanted, m_bodyReadLimit - c.received);
    return wanted;
}

unsigned short FakeHttpListener::port() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_port;
}

// The method is uppercased and the path must match exactly, or be "*" for any path of that method.
// A second rule for the same pair replaces the first.
void FakeHttpListener::on(const QByteArray& method, const QString& path, HttpResponse response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules[{method.toUpper(), path}] = std::move(response);
}

// An exact path wins over "*"; with neither, the answer is a 404. The rule is returned as a copy,
// so each connection can change its own.
HttpResponse FakeHttpListener::ruleFor(const QByteArray& method, const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_rules.find({method.toUpper(), path});
    if (it == m_rules.end())
        it = m_rules.find({method.toUpper(), QStringLiteral("*")});
    return it != m_rules.end() ? it->second : HttpResponse::status404();
}

std::vector<HttpRequestRecord> FakeHttpListener::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<HttpUpload> FakeHttpListener::uploads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads;
}

// The predicate is checked under the lock, so a request recorded just before the call still
// counts. It returns false on timeout.
bool FakeHttpListener::waitForRequests(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

// Only uploads whose closing delimiter was seen count toward the total.
bool FakeHttpListener::waitForUploads(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count_if(m_uploads.begin(), m_uploads.end(), [](const HttpUpload& u) { return u.complete; })
               >= static_cast<long>(count);
    });
}

int FakeHttpListener::acceptedConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

int FakeHttpListener::busyConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

int FakeHttpListener::maxBusyConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_maxBusy;
}

// The peak restarts from the connections that are still busy. Open connections keep indices past
// the cleared vectors, which their later updates skip.
void FakeHttpListener::clearRecordings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_uploads.clear();
    m_maxBusy = m_busy;
}

// The loop drains every pending connection. The read buffer bound makes a reader that has stopped
// push back on the sender once this and the kernel's buffers are full.
void FakeHttpListener::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(m_context);
        socket->setReadBufferSize(READ_BUFFER_BYTES);
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Connections are numbered from 1 in accept order, and the request records carry this
            // number.
            c->number = ++m_accepted;
            m_maxBusy = std::max(m_maxBusy, ++m_busy);
        }
        m_changed.notify_all();
        m_connections[socket] = std::move(c);
        // Every slot looks its socket up again, because the Connection may already have been
        // dropped.
        QObject::connect(socket, &QTcpSocket::readyRead, m_context, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it != m_connections.end())
                read(*it->second);
        });
        // More body is written as queued bytes drain. Chunk-timed answers are left to their timer
        // so that they keep their pace.
        QObject::connect(socket, &QTcpSocket::bytesWritten, m_context, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it != m_connections.end() && it->second->phase == Connection::Phase::Answering
                && it->second->response.chunkDelayMs <= 0)
                writeBody(*it->second);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, m_context, [this, socket] { drop(socket); });
    }
}

void FakeHttpListener::drop(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    // Reading the rest here lets the recorded body size cover everything the peer sent before it
    // left.
    if (c.phase == Connection::Phase::Body) {
        // What arrived before the end is read too, also by a slow reader or
        // one held by the limit set for all: the count is of all the peer sent.
        c.response.readChunkBytes = 0;
        c.ending = true;
        read(c);
    }
    if (it->second->busy) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
    }
    m_connections.erase(it);
    m_changed.notify_all();
    // Deferred, because this runs from the socket's own disconnected signal.
    socket->deleteLater();
}

void FakeHttpListener::read(Connection& c)
{
    if (c.phase == Connection::Phase::Head) {
        c.head += c.socket->readAll();
        const int end = c.head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c.head.size() > MAX_HEAD_BYTES)
                c.socket->abort();
            return;
        }
        // Whatever followed the blank line is the start of the body.
        const QByteArray rest = c.head.mid(end + 4);
        // Splitting on '\n' and trimming also strips the '\r' of each CRLF. The first line, such
        // as "POST /up?x=1 HTTP/1.1", gives method POST and path /up, with the query dropped.
        QList<QByteArray> lines = c.head.left(end).split('\n');
        for (QByteArray& line : lines)
            line = line.trimmed();
        const QList<QByteArray> requestLine = lines.isEmpty() ? QList<QByteArray>() : lines.takeFirst().split(' ');
        HttpRequestRecord record;
        record.method = requestLine.value(0).toUpper();
        QByteArray target = requestLine.value(1);
        const int query = target.indexOf('?');
        record.path = QString::fromLatin1(query >= 0 ? target.left(query) : target);
        record.headers = parseHeaders(lines);
        record.connection = c.number;
        record.receivedAt = std::chrono::steady_clock::now();
        // A missing or non-numeric Content-Length reads as 0.
        c.contentLength = record.headers.count("content-length") ? record.headers["content-length"].toLongLong() : 0;
        // The rule is chosen once per request; later changes to it only affect the next request.
        c.response = ruleFor(record.method, record.path);

        const QByteArray contentType = record.headers.count("content-type") ? record.headers["content-type"] : QByteArray();
        if (record.method == "POST" && contentType.toLower().startsWith("multipart/")) {
            c.multipart = true;
            c.delimiter = "--" + boundaryOf(contentType);
            HttpUpload upload;
            upload.path = record.path;
            upload.contentType = contentType;
            // The upload is recorded before its request, each under its own lock.
            std::lock_guard<std::mutex> lock(m_mutex);
            c.uploadIndex = m_uploads.size();
            m_uploads.push_back(upload);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            c.requestIndex = m_requests.size();
            m_requests.push_back(record);
        }
        m_changed.notify_all();
        c.head.clear();
        c.phase = Connection::Phase::Body;
        // A small read buffer holds the sender back to the pace of the slow reads.
        if (c.response.readChunkBytes > 0)
            c.socket->setReadBufferSize(c.response.readChunkBytes);
        if (c.response.receiveBufferBytes > 0)
            c.socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, c.response.receiveBufferBytes);
        // A request with no body is finished here at once. Bytes beyond Content-Length are cut off
        // and never read as a further request.
        if (!rest.isEmpty() || c.contentLength == 0) {
            // The body's first bytes came with the head.
            QByteArray first = rest.left(c.contentLength);
            c.received += first.size();
            if (c.multipart)
                feedMultipart(c, first);
            finishRequestRecord(c);
        }
    }
    // An early reset or answer may already have moved the phase away from Body.
    if (c.phase != Connection::Phase::Body)
        return;
    if (c.response.readChunkBytes > 0) {
        readSlowly(c);
        return;
    }
    // Reads up to 1 MiB per pass until the body is complete, the caps stop it, or the socket has
    // nothing more.
    while (c.phase == Connection::Phase::Body && c.received < c.contentLength) {
        const qint64 wanted = readable(c);
        if (wanted <= 0)
            return; // stopped reading: the sender stalls
        const QByteArray bytes = c.socket->read(std::min<qint64>(wanted, READ_BUFFER_BYTES));
        if (bytes.isEmpty())
            break;
        c.received += bytes.size();
        if (c.multipart)
            feedMultipart(c, bytes);
        finishRequestRecord(c);
    }
}

// One chunk is read, then reading pauses for readChunkDelayMs. For example, with 1000 bytes and 50
// ms, at most about 20 KB are read per second. The timer belongs to the socket, so it dies with
// it.
void FakeHttpListener::readSlowly(Connection& c)
{
    const qint64 wanted = readable(c);
    if (c.readPaused || c.phase != Connection::Phase::Body || wanted <= 0)
        return; // its turn, or a higher limit, brings more
    const QByteArray bytes = c.socket->read(std::min<qint64>(wanted, c.response.readChunkBytes));
    if (bytes.isEmpty())
        return; // the next readyRead brings more
    c.received += bytes.size();
    if (c.multipart)
        feedMultipart(c, bytes);
    c.readPaused = true;
    QTcpSocket* socket = c.socket;
    QTimer::singleShot(c.response.readChunkDelayMs, socket, [this, socket] {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        it->second->readPaused = false;
        read(*it->second);
    });
    finishRequestRecord(c);
}

// The body size is updated on every read so that waiters see progress. An early answer is tried
// before the full answer, and either one leaves Body, so neither runs twice.
void FakeHttpListener::finishRequestRecord(Connection& c)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (c.requestIndex < m_requests.size()) // recordings may have been cleared meanwhile
            m_requests[c.requestIndex].bodySize = c.received;
    }
    m_changed.notify_all();
    if (c.phase == Connection::Phase::Body)
        answerEarly(c);
    if (c.phase == Connection::Phase::Body && c.received >= c.contentLength)
        startAnswer(c);
}

void FakeHttpListener::answerEarly(Connection& c)
{
    // The Done phase stops further reads at once, and the reset is queued so that it does not run
    // inside this connection's own read.
    if (c.response.resetAfterBodyBytes >= 0 && c.received >= c.response.resetAfterBodyBytes) {
        // Nothing more is read; the reset comes from the event loop, not from
        // within this connection's own read.
        c.phase = Connection::Phase::Done;
        QPointer<QTcpSocket> socket(c.socket);
        QTimer::singleShot(0, m_context, [socket] {
            if (socket)
                resetNow(socket);
        });
        return;
    }
    if (c.response.answerAfterBodyBytes < 0 || c.received < c.response.answerAfterBodyBytes || c.answeredEarly)
        return;
    // The 2 ms poll starts the quiet clock whenever more body is held. The first tick always
    // counts as growth, because held starts at -1, so the clock is started before it is tested.
    // For example, a 10 MB body that stalls at 3 MB is answered about 500 ms after the growth
    // stops.
    if (c.response.answerOnceBodyArrived) {
        // Nothing more is read; the answer goes once the system holds the
        // rest, or once nothing more has come for a moment (its buffers may
        // be full, and then the rest never comes).
        c.phase = Connection::Phase::Waiting;
        QPointer<QTcpSocket> socket(c.socket);
        auto* poll = new QTimer(socket);
        poll->setInterval(2);
        auto held = std::make_shared<qint64>(-1);
        auto quiet = std::make_shared<QElapsedTimer>();
        QObject::connect(poll, &QTimer::timeout, m_context, [this, socket, poll, held, quiet] {
            const auto it = socket ? m_connections.find(socket.data()) : m_connections.end();
            if (it == m_connections.end())
                return;
            Connection& conn = *it->second;
            const qint64 now = bodyHeldBy(conn);
            if (now > *held) {
                *held = now;
                quiet->start();
            }
            if (now < conn.contentLength && !quiet->hasExpired(ARRIVAL_QUIET_MS))
                return;
            poll->stop();
            noteBodyHeld(conn);
            startAnswer(conn);
        });
        poll->start();
        return;
    }
    // startAnswer switches to Waiting, so no more body is read.
    if (!c.response.readOnAfterAnswer) {
        startAnswer(c);
        return;
    }
    // The whole answer goes out at once and the body is read on.
    c.answeredEarly = true;
    c.socket->write(answerHead(c) + c.response.body);
}

// Counts the bytes read, those buffered by Qt and those still in the kernel (FIONREAD), capped at
// the content length. For example, 200 read, 300 buffered and 600 in the kernel against 1000 gives
// 1000.
qint64 FakeHttpListener::bodyHeldBy(const Connection& c)
{
    int inSystem = 0;
    ::ioctl(static_cast<int>(c.socket->socketDescriptor()), FIONREAD, &inSystem);
    return std::min(c.contentLength, c.received + c.socket->bytesAvailable() + inSystem);
}

void FakeHttpListener::noteBodyHeld(Connection& c)
{
    const qint64 held = bodyHeldBy(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (c.requestIndex < m_requests.size()) // recordings may have been cleared meanwhile
        m_requests[c.requestIndex].bodyHeld = held;
}

// A state machine over pending: each case either consumes bytes and moves to another part, or
// returns to wait for more input.
void FakeHttpListener::feedMultipart(Connection& c, const QByteArray& bytes)
{
    c.pending += bytes;
    const QByteArray dataEnd = "\r\n" + c.delimiter;
    for (;;) {
        switch (c.part) {
        case Connection::Part::Preamble: {
            const int at = c.pending.indexOf(c.delimiter);
            if (at < 0) {
                // Only the last delimiter-sized tail is kept, enough to find a delimiter whose
                // start came in this read.
                c.pending = c.pending.right(c.delimiter.size());
                return;
            }
            c.pending.remove(0, at + c.delimiter.size());
            c.part = Connection::Part::AfterDelimiter;
            break;
        }
        case Connection::Part::AfterDelimiter:
            // Two bytes tell "\r\n", which starts another part, from "--", which closes the body.
            // Anything else ends parsing and leaves the upload incomplete.
            if (c.pending.size() < 2)
                return;
            if (c.pending.startsWith("\r\n")) {
                c.pending.remove(0, 2);
                c.part = Connection::Part::Headers;
            } else {
                c.part = Connection::Part::End;
                std::lock_guard<std::mutex> lock(m_mutex);
                if (HttpUpload* upload = uploadOf(c))
                    upload->complete = c.pending.startsWith("--");
            }
            break;
        case Connection::Part::Headers: {
            const int end = c.pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const std::map<QByteArray, QByteArray> headers = parseHeaders(c.pending.left(end).split('\n'));
            c.pending.remove(0, end + 4);
            const QByteArray disposition = headers.count("content-disposition") ? headers.at("content-disposition") : QByteArray();
            const bool hasFile = disposition.toLower().contains("filename=");
            c.inFilePart = hasFile && !c.fileTaken;
            if (c.inFilePart)
                c.fileTaken = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (HttpUpload* upload = uploadOf(c)) {
                ++upload->parts;
                if (c.inFilePart) {
                    upload->contentDisposition = disposition;
                    upload->partContentType = headers.count("content-type") ? headers.at("content-type") : QByteArray();
                    upload->fieldName = QString::fromUtf8(quotedParameter(disposition, "name"));
                    upload->fileName = QString::fromUtf8(quotedParameter(disposition, "filename"));
                }
            }
            c.part = Connection::Part::Data;
            break;
        }
        // Without a full "\r\n" + delimiter, the last dataEnd.size() − 1 bytes are held back,
        // since they may begin one. For example, with the delimiter "--abc", dataEnd is 7 bytes,
        // so 94 of 100 pending bytes are taken.
        case Connection::Part::Data: {
            const int at = c.pending.indexOf(dataEnd);
            const int take = at >= 0 ? at : std::max(0, c.pending.size() - (dataEnd.size() - 1));
            if (c.inFilePart && take > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (HttpUpload* upload = uploadOf(c)) {
                    upload->size += take;
                    // size counts every file byte, but only the first KEPT_BYTES are kept in data.
                    const qint64 room = HttpUpload::KEPT_BYTES - upload->data.size();
                    if (room > 0)
                        upload->data += c.pending.left(static_cast<int>(std::min<qint64>(room, take)));
                }
            }
            if (at < 0) {
                c.pending.remove(0, take);
                return;
            }
            c.pending.remove(0, at + dataEnd.size());
            c.inFilePart = false;
            c.part = Connection::Part::AfterDelimiter;
            break;
        }
        // Everything after the closing delimiter is discarded.
        case Connection::Part::End:
            c.pending.clear();
            return;
        }
    }
}

// Callers hold m_mutex. The result is null once clearRecordings has emptied the list.
HttpUpload* FakeHttpListener::uploadOf(const Connection& c)
{
    return c.uploadIndex < m_uploads.size() ? &m_uploads[c.uploadIndex] : nullptr;
}

// Besides building the head, this opens the body file and sets bodyTotal, which writeBody needs,
// so it must run before any body is written. A rawHead is sent as it is, and Content-Length comes
// from bodyTotal.
QByteArray FakeHttpListener::answerHead(Connection& conn)
{
    if (!conn.response.bodyFile.isEmpty()) {
        conn.bodyFile.setFileName(conn.response.bodyFile);
        if (!conn.bodyFile.open(QIODevice::ReadOnly)) {
            conn.response = HttpResponse::status404();
        } else {
            conn.bodyTotal = conn.bodyFile.size();
        }
    }
    if (conn.response.bodyFile.isEmpty() || !conn.bodyFile.isOpen())
        conn.bodyTotal = conn.response.body.size();
    if (!conn.response.rawHead.isEmpty())
        return conn.response.rawHead;
    const QByteArray phrase = conn.response.reason.isEmpty() ? reason(conn.response.status) : conn.response.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(conn.response.status) + ' ' + phrase + "\r\n"
                      + "Content-Type: " + conn.response.contentType + "\r\n"
                      + "Content-Length: " + QByteArray::number(conn.bodyTotal) + "\r\n";
    for (const auto& [name, value] : conn.response.headers)
        head += name + ": " + value + "\r\n";
    head += conn.response.keepOpenAfterAnswer ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

void FakeHttpListener::startAnswer(Connection& c)
{
    if (c.answeredEarly) {
        // The answer went out as the body began; the body is in too.
        finishConnection(c);
        return;
    }
    // The Waiting phase stops read() from taking more body. Even a delay of 0 goes through the
    // event loop, and the socket is found again through QPointer because it may have closed
    // meanwhile.
    c.phase = Connection::Phase::Waiting;
    if (c.response.delayMs < 0)
        return; // never answers
    QPointer<QTcpSocket> socket(c.socket);
    QTimer::singleShot(c.response.delayMs, m_context, [this, socket] {
        if (!socket)
            return;
        const auto it = m_connections.find(socket.data());
        if (it == m_connections.end())
            return;
        Connection& conn = *it->second;
        const QByteArray head = answerHead(conn);
        if (conn.response.headByteDelayMs > 0) {
            conn.slowHead = head;
            writeHeadSlowly(socket.data());
            return;
        }
        conn.socket->write(head);
        conn.phase = Connection::Phase::Answering;
        // The timer writes one piece per interval, and the bytesWritten slot skips such
        // connections so that they keep this pace.
        if (conn.response.chunkDelayMs > 0) {
            conn.chunkTimer = new QTimer(conn.socket);
            conn.chunkTimer->setInterval(conn.response.chunkDelayMs);
            QObject::connect(conn.chunkTimer, &QTimer::timeout, m_context, [this, socket] {
                const auto found = socket ? m_connections.find(socket.data()) : m_connections.end();
                if (found != m_connections.end())
                    writeBody(*found->second);
            });
            conn.chunkTimer->start();
        }
        writeBody(conn);
    });
}

// Writes one head byte every headByteDelayMs, then passes to the body once the whole head is out.
void FakeHttpListener::writeHeadSlowly(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection& c = *it->second;
    if (!c.slowHead.isEmpty()) {
        c.socket->write(c.slowHead.left(1));
        c.slowHead.remove(0, 1);
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(c.response.headByteDelayMs, m_context, [this, alive] {
            if (alive)
                writeHeadSlowly(alive.data());
        });
        return;
    }
    // The whole head is out: the body follows at its own pace.
    c.phase = Connection::Phase::Answering;
    c.response.headByteDelayMs = 0;
    writeBody(c);
}

// silentAfterBytes stops the body early; for example, at 100 bytes of a 1000-byte body, 100 bytes
// go out and the connection stays open in Done. At most 1 MiB is queued at a time, each piece is
// at least 1 byte, and a chunk-timed answer writes one piece per call.
void FakeHttpListener::writeBody(Connection& c)
{
    const qint64 limit = c.response.silentAfterBytes >= 0 ? std::min(c.response.silentAfterBytes, c.bodyTotal) : c.bodyTotal;
    const bool slow = c.response.chunkDelayMs > 0;
    while (c.bodyOffset < limit && c.socket->bytesToWrite() < WRITE_AHEAD_BYTES) {
        const qint64 n = std::min<qint64>(limit - c.bodyOffset, std::max(1, c.response.chunkBytes));
        const QByteArray piece = c.bodyFile.isOpen() ? c.bodyFile.read(n) : c.response.body.mid(static_cast<int>(c.bodyOffset), static_cast<int>(n));
        if (piece.isEmpty())
            break;
        c.socket->write(piece);
        c.bodyOffset += piece.size();
        if (slow)
            break;
    }
    if (c.bodyOffset < limit)
        return;
    if (c.chunkTimer)
        c.chunkTimer->stop();
    if (c.bodyOffset < c.bodyTotal) {
        c.phase = Connection::Phase::Done; // silent with the connection open
        return;
    }
    finishConnection(c);
}

// busy is cleared once, so m_busy is never decremented twice. Keep-alive leaves the socket open;
// otherwise the connection is reset, closed gracefully, or half-closed and then aborted after
// closeAfterShutdownMs.
void FakeHttpListener::finishConnection(Connection& c)
{
    c.phase = Connection::Phase::Done;
    if (c.busy) {
        c.busy = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
    }
    m_changed.notify_all();
    if (c.response.keepOpenAfterAnswer)
        return;
    QPointer<QTcpSocket> socket(c.socket);
    if (c.response.resetOnceDone) {
        // The reset comes from the event loop, not from within this
        // connection's own read.
        socket->flush();
        QTimer::singleShot(0, m_context, [socket] {
            if (socket)
                resetNow(socket);
        });
        return;
    }
    if (c.response.closeAfterShutdownMs < 0) {
        socket->disconnectFromHost();
        return;
    }
    // The answer (a short one) goes to the system first, then the FIN.
    socket->flush();
    ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    QTimer::singleShot(c.response.closeAfterShutdownMs, m_context, [socket] {
        if (socket)
            socket->abort();
    });
}

// SO_LINGER with a zero timeout makes closing the socket send a reset instead of a normal FIN
// close.
void FakeHttpListener::resetNow(QTcpSocket* socket)
{
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket->abort();
}

} // namespace Belvane::Testing
