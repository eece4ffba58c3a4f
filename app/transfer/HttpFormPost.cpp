#include "app/transfer/HttpFormPost.h"

#include "app/wrapper/ProjectorInput.h"

#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The form is handed to the connection in pieces of this size, a new one
// whenever less than a piece waits in the socket's buffer: an upload holds
// little memory beside what the kernel takes.
constexpr qint64 PIECE_BYTES = 64 * 1024;
// The most of the answer's status line and headers that is read; the
// projector is not trusted to end them.
constexpr int MAX_ANSWER_HEAD_BYTES = 64 * 1024;
// While the whole request is in the system's hands, how often it is asked
// how much the projector has acknowledged.
constexpr int DELIVERY_POLL_MS = 20;

// With a zero linger, closing the socket resets the connection and drops
// whatever is still queued for it; otherwise the kernel sends it all first.
void setResetOnClose(int descriptor, bool reset)
{
    if (descriptor < 0)
        return;
    const linger value{reset ? 1 : 0, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// What the system tells of a connection: its TCP state and the bytes the
// peer has acknowledged, the SYN included. The count outlives a reset, which
// empties the send queue.
struct TcpLink {
    bool known = false;
    int state = 0;
    qint64 acknowledged = 0;
};

// The kernel's TCP states of a connection this side has not closed.
constexpr int TCP_STATE_ESTABLISHED = 1;
constexpr int TCP_STATE_CLOSE = 7;      // reset, or lost
constexpr int TCP_STATE_CLOSE_WAIT = 8; // the peer closed in order

TcpLink tcpLink(int descriptor)
{
    TcpLink link;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (descriptor < 0 || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return link;
    link.known = true;
    link.state = info.tcpi_state;
    link.acknowledged = static_cast<qint64>(info.tcpi_bytes_acked);
    return link;
}

// The Host header: the address (an IPv6 one in brackets) and the port when
// the address names one.
QByteArray hostHeader(const QUrl& url)
{
    const QString host = url.host();
    const QHostAddress address(host);
    QByteArray value;
    if (address.isNull())
        value = QUrl::toAce(host);
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        value = '[' + host.toLatin1() + ']';
    else
        value = host.toLatin1();
    if (url.port() != -1)
        value += ':' + QByteArray::number(url.port());
    return value;
}

QByteArray requestTarget(const QUrl& url)
{
    QUrl target = url;
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded
                                     | QUrl::RemoveScheme | QUrl::RemoveAuthority;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    return target.toEncoded(format);
}

// The error an HTTP status other than 2xx stands for.
QNetworkReply::NetworkError statusError(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// The end of a head (its blank line included) in bytes, or -1.
int headEnd(const QByteArray& bytes)
{
    const int crlf = bytes.indexOf("\r\n\r\n");
    const int lf = bytes.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf + 2 < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

} // namespace

HttpFormPost::HttpFormPost(const QUrl& url, QFile* file, const QString& fileName, QObject* parent)
    : QObject(parent), url(url), file(file)
{
    file->setParent(this);
    quint32 random[6];
    QRandomGenerator::global()->fillRange(random);
    const QByteArray boundary =
        "boundary_.oOo._" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64();
    partHead = "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n"
               + "Content-Disposition: form-data; name=\"filedata\"; filename=\"" + fileName.toUtf8()
               + "\"\r\n\r\n";
    tail = "\r\n--" + boundary + "--\r\n";
    fileLeft = file->size();
    bodyTotal = partHead.size() + fileLeft + tail.size();
    head = "POST " + requestTarget(url) + " HTTP/1.1\r\n"
           + "Host: " + hostHeader(url) + "\r\n"
           + "Content-Type: multipart/form-data; boundary=\"" + boundary + "\"\r\n"
           + "MIME-Version: 1.0\r\n"
           + "Content-Length: " + QByteArray::number(bodyTotal) + "\r\n"
           + "Connection: Keep-Alive\r\n"
           + "Accept-Encoding: gzip, deflate\r\n"
           + "Accept-Language: " + acceptLanguage(QLocale::system()) + "\r\n"
           + "User-Agent: Mozilla/5.0\r\n\r\n";
}

HttpFormPost::~HttpFormPost()
{
    abort();
}

QByteArray HttpFormPost::acceptLanguage(const QLocale& locale)
{
    QString language = locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (language == QLatin1String("C"))
        language = QStringLiteral("en");
    else if (!language.startsWith(QLatin1String("en-")))
        language += QLatin1String(",en");
    return (language + QLatin1String(",*")).toLatin1();
}

void HttpFormPost::setAnswerTimeout(int milliseconds)
{
    answerTimeoutMs = milliseconds;
}

void HttpFormPost::start()
{
    deliveryPoll = new QTimer(this);
    deliveryPoll->setInterval(DELIVERY_POLL_MS);
    connect(deliveryPoll, &QTimer::timeout, this, &HttpFormPost::checkDelivered);
    answerTimer = new QTimer(this);
    answerTimer->setSingleShot(true);
    connect(answerTimer, &QTimer::timeout, this, [this] {
        fail(QNetworkReply::TimeoutError, QStringLiteral("%1 did not answer the upload within %2 seconds of receiving it")
                                              .arg(url.host())
                                              .arg(answerTimeoutMs / 1000.0));
    });
    resetWatch = new QTimer(this);
    resetWatch->setSingleShot(true);
    connect(resetWatch, &QTimer::timeout, this, [this] {
        resetWatchOver = true;
        settleAnswered();
    });
    socket = new QTcpSocket(this);
    socket->setReadBufferSize(MAX_ANSWER_HEAD_BYTES);
    connect(socket, &QTcpSocket::connected, this, &HttpFormPost::onConnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpFormPost::onBytesWritten);
    connect(socket, &QTcpSocket::readyRead, this, &HttpFormPost::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &HttpFormPost::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &HttpFormPost::onSocketError);
    socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
}

void HttpFormPost::abort()
{
    if (ended)
        return;
    ended = true;
    resetConnection();
}

void HttpFormPost::resetConnection()
{
    if (deliveryPoll)
        deliveryPoll->stop();
    if (answerTimer)
        answerTimer->stop();
    if (resetWatch)
        resetWatch->stop();
    if (!socket)
        return;
    setResetOnClose(descriptor(), true);
    socket->abort();
    closeOwnDescriptor();
}

int HttpFormPost::descriptor() const
{
    return ownDescriptor >= 0 ? ownDescriptor : static_cast<int>(socket->socketDescriptor());
}

bool HttpFormPost::allHandedOver() const
{
    return written == head.size() + bodyTotal;
}

qint64 HttpFormPost::unacknowledgedBytes() const
{
    const TcpLink now = tcpLink(descriptor());
    if (!now.known || acknowledgedAtStart < 0)
        return -1;
    return std::max<qint64>(0, head.size() + bodyTotal - (now.acknowledged - acknowledgedAtStart));
}

bool HttpFormPost::wholeRequestAcknowledged() const
{
    if (isDelivered)
        return true;
    if (ended || !socket || !allHandedOver())
        return false;
    // Where the system cannot tell, what it took is all that is known.
    return unacknowledgedBytes() <= 0;
}

HttpFormPost::Link HttpFormPost::link() const
{
    const TcpLink now = tcpLink(descriptor());
    if (!now.known)
        return Link::Unknown;
    switch (now.state) {
    case TCP_STATE_ESTABLISHED: return Link::Open;
    case TCP_STATE_CLOSE_WAIT: return Link::ClosedInOrder;
    case TCP_STATE_CLOSE: return Link::Reset;
    default: return Link::Unknown;
    }
}

void HttpFormPost::closeOwnDescriptor()
{
    if (ownDescriptor >= 0)
        ::close(std::exchange(ownDescriptor, -1));
}

void HttpFormPost::onConnected()
{
    // The post's own hold of the connection: a failed write closes the
    // socket's descriptor at once, and the answer is still to be read.
    ownDescriptor = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    // From here on every close but the one after the answer is a reset,
    // also the one the kernel makes should the process end.
    setResetOnClose(descriptor(), true);
    const TcpLink start = tcpLink(descriptor());
    acknowledgedAtStart = start.known ? start.acknowledged : -1;
    emit progressed();
    socket->write(head + partHead);
    fill();
}

void HttpFormPost::fill()
{
    while (!ended && socket->bytesToWrite() < PIECE_BYTES) {
        if (fileLeft > 0) {
            const QByteArray piece = file->read(std::min(PIECE_BYTES, fileLeft));
            if (piece.isEmpty()) {
                // The file shrank or cannot be read any more: the form
                // cannot be completed.
                fail(QNetworkReply::UnknownContentError,
                     QStringLiteral("Cannot read %1: %2").arg(file->fileName(), file->errorString()));
                return;
            }
            fileLeft -= piece.size();
            socket->write(piece);
        } else if (!tailQueued) {
            tailQueued = true;
            socket->write(tail);
        } else {
            return;
        }
    }
}

void HttpFormPost::onBytesWritten(qint64 bytes)
{
    if (ended)
        return;
    written += bytes;
    emit uploadProgress(std::max<qint64>(0, written - head.size()), bodyTotal);
    emit progressed();
    fill();
    if (!ended && allHandedOver() && !deliveryPoll->isActive())
        checkDelivered();
}

void HttpFormPost::checkDelivered()
{
    if (ended || isDelivered)
        return;
    const qint64 left = unacknowledgedBytes();
    // Where the system cannot tell, what it took is all that is known.
    if (left > 0) {
        if (unacknowledged < 0 || left < unacknowledged)
            emit progressed();
        unacknowledged = left;
        if (!deliveryPoll->isActive())
            deliveryPoll->start();
        return;
    }
    markDelivered();
    if (answeredOk)
        settleAnswered();
    else
        answerTimer->start(answerTimeoutMs);
}

void HttpFormPost::markDelivered()
{
    if (isDelivered)
        return;
    deliveryPoll->stop();
    isDelivered = true;
    emit delivered();
}

void HttpFormPost::settleAnswered(bool connectionEnded)
{
    if (ended || !answeredOk)
        return;
    const Link now = link();
    const bool whole = wholeRequestAcknowledged();
    if (now == Link::Reset) {
        // The projector's system resets a connection its server closed with
        // bytes unread: what it acknowledged was not all read. Once the
        // whole request was handed over it may also have read it all: its
        // last acknowledgement may ride on the reset, which the system does
        // not count.
        if (allHandedOver()) {
            fail(QNetworkReply::RemoteHostClosedError,
                 QStringLiteral("the projector answered before it had read the whole upload, then reset the connection"));
        } else {
            failAnsweredEarly();
        }
        return;
    }
    const bool closed = connectionEnded || now == Link::ClosedInOrder;
    if (!whole) {
        if (closed)
            failAnsweredEarly();
        else if (allHandedOver())
            checkDelivered(); // looks again until the projector has it all
        return;
    }
    markDelivered();
    // The answer's own bound is over: the answer has come.
    answerTimer->stop();
    if (now == Link::Unknown || resetWatchOver) {
        succeed();
        return;
    }
    // Left open, or closed in order: a reset that is on its way, or that
    // follows the projector's orderly close, is given a moment to arrive. A
    // closed connection says nothing more as it comes: the watch's end looks
    // at how the connection stands then.
    if (!resetWatch->isActive())
        resetWatch->start(RESET_WATCH_MS);
}

void HttpFormPost::failAnsweredEarly()
{
    fail(QNetworkReply::ProtocolFailure,
         QStringLiteral("%1 answered before it had received the whole upload, then ended the connection").arg(url.host()));
}

void HttpFormPost::onReadyRead()
{
    if (ended)
        return;
    if (answeredOk) {
        // The answer's body tells nothing the upload needs: it is read away,
        // so that the connection's end is seen as it comes.
        socket->skip(socket->bytesAvailable());
        return;
    }
    readAnswer();
}

void HttpFormPost::onSocketError()
{
    if (ended)
        return;
    // An answer that came before the connection ended decides, also one
    // still in the system's buffer as a write fails.
    if (readAnswer(true))
        return;
    if (answeredOk) {
        settleAnswered(true);
        return;
    }
    QNetworkReply::NetworkError code;
    QString text;
    switch (socket->error()) {
    case QAbstractSocket::ConnectionRefusedError:
        code = QNetworkReply::ConnectionRefusedError;
        text = QStringLiteral("Connection refused");
        break;
    case QAbstractSocket::HostNotFoundError:
        code = QNetworkReply::HostNotFoundError;
        text = QStringLiteral("Host %1 not found").arg(url.host());
        break;
    case QAbstractSocket::SocketTimeoutError:
        code = QNetworkReply::TimeoutError;
        text = QStringLiteral("Socket operation timed out");
        break;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::UnknownSocketError: // closed without an error
        code = QNetworkReply::RemoteHostClosedError;
        text = QStringLiteral("Connection closed");
        break;
    default:
        code = QNetworkReply::UnknownNetworkError;
        text = socket->errorString();
        break;
    }
    fail(code, text);
}

bool HttpFormPost::readAnswer(bool fromSystemToo)
{
    if (answeredOk)
        return false;
    for (;;) {
        if (socket->isOpen())
            answer += socket->read(MAX_ANSWER_HEAD_BYTES - answer.size());
        if (fromSystemToo) {
            // A failed write is handled (and the socket's descriptor
            // closed) before the read that waits: what the projector sent
            // before it closed is still with the system.
            char piece[16 * 1024];
            while (ownDescriptor >= 0 && answer.size() < MAX_ANSWER_HEAD_BYTES) {
                const ssize_t got = ::recv(ownDescriptor, piece,
                                           std::min<size_t>(sizeof piece, MAX_ANSWER_HEAD_BYTES - answer.size()),
                                           MSG_DONTWAIT);
                if (got <= 0)
                    break;
                answer.append(piece, static_cast<int>(got));
            }
        }
        const int end = headEnd(answer);
        if (end < 0) {
            if (answer.size() < MAX_ANSWER_HEAD_BYTES)
                return false;
            fail(QNetworkReply::ProtocolFailure,
                 QStringLiteral("The answer from %1 has no end to its headers within %2 KiB")
                     .arg(url.host())
                     .arg(MAX_ANSWER_HEAD_BYTES / 1024));
            return true;
        }
        // "HTTP/1.1 200 OK": the status line; the headers tell nothing the
        // upload needs.
        const QByteArray statusLine = answer.left(answer.indexOf('\n')).trimmed();
        const int firstSpace = statusLine.indexOf(' ');
        const int secondSpace = statusLine.indexOf(' ', firstSpace + 1);
        bool isNumber = false;
        const int status =
            firstSpace < 0 ? 0 : statusLine.mid(firstSpace + 1, secondSpace < 0 ? -1 : secondSpace - firstSpace - 1).toInt(&isNumber);
        if (!statusLine.startsWith("HTTP/") || !isNumber || status < 100 || status > 999) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer from %1 is not HTTP").arg(url.host()));
            return true;
        }
        if (status < 200) {
            // An interim answer (100 Continue): the final one follows.
            answer.remove(0, end);
            continue;
        }
        if (status >= 300) {
            // "413 Request Entity Too Large": the status and its reason.
            const QString reason =
                ProjectorInput::boundedMessage(QString::fromLatin1(statusLine.mid(firstSpace + 1)).trimmed());
            fail(statusError(status),
                 QStringLiteral("Error transferring %1 - server replied: %2").arg(url.toString(), reason));
            return true;
        }
        // A success once the projector has acknowledged the whole request
        // and the connection's end has said nothing against it; a failing
        // connection's own handler settles it.
        answeredOk = true;
        answer.clear();
        if (!fromSystemToo)
            settleAnswered();
        return ended;
    }
}

void HttpFormPost::succeed()
{
    ended = true;
    deliveryPoll->stop();
    answerTimer->stop();
    resetWatch->stop();
    // All was received and answered: the connection ends gracefully.
    setResetOnClose(descriptor(), false);
    socket->disconnectFromHost();
    closeOwnDescriptor();
    emit succeeded();
}

void HttpFormPost::fail(QNetworkReply::NetworkError code, const QString& text)
{
    // A failure after the projector acknowledged the whole request is told
    // as one: it may hold the file.
    if (!isDelivered && wholeRequestAcknowledged())
        markDelivered();
    ended = true;
    resetConnection();
    emit failed(code, text);
}
