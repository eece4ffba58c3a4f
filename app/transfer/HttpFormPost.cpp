#include "app/transfer/HttpFormPost.h"

#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace {

// The form is handed to the connection in pieces of this size, a new one
// whenever less than a piece waits in the socket's buffer: an upload holds
// little memory beside what the kernel takes.
constexpr qint64 PIECE_BYTES = 64 * 1024;
// The most of the answer's status line and headers that is read; the
// projector is not trusted to end them.
constexpr int MAX_ANSWER_HEAD_BYTES = 64 * 1024;

// With a zero linger, closing the socket resets the connection and drops
// whatever is still queued for it; otherwise the kernel sends it all first.
void setResetOnClose(QTcpSocket* socket, bool reset)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return;
    const linger value{reset ? 1 : 0, 0};
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// The languages the request names, from the system's locale.
QByteArray acceptLanguage()
{
    QString language = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (language == QLatin1String("C"))
        language = QStringLiteral("en");
    else if (language.startsWith(QLatin1String("en-")))
        language += QLatin1String(",en");
    return (language + QLatin1String(",*")).toLatin1();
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
           + "Accept-Language: " + acceptLanguage() + "\r\n"
           + "User-Agent: Mozilla/5.0\r\n\r\n";
}

HttpFormPost::~HttpFormPost()
{
    abort();
}

void HttpFormPost::start()
{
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
    if (!socket)
        return;
    setResetOnClose(socket, true);
    socket->abort();
}

void HttpFormPost::onConnected()
{
    // From here on every close but the one after the answer is a reset,
    // also the one the kernel makes should the process end.
    setResetOnClose(socket, true);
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
}

void HttpFormPost::onReadyRead()
{
    if (ended)
        return;
    emit progressed();
    readAnswer();
}

void HttpFormPost::onSocketError()
{
    if (ended)
        return;
    // An answer that came just before the connection ended decides.
    if (readAnswer())
        return;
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

bool HttpFormPost::readAnswer()
{
    for (;;) {
        if (socket->isOpen())
            answer += socket->read(MAX_ANSWER_HEAD_BYTES - answer.size());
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
            const QString reason = secondSpace < 0 ? QString() : QString::fromLatin1(statusLine.mid(secondSpace + 1));
            fail(statusError(status),
                 QStringLiteral("Error transferring %1 - server replied: %2").arg(url.toString(), reason));
            return true;
        }
        if (written < head.size() + bodyTotal) {
            fail(QNetworkReply::ProtocolFailure,
                 QStringLiteral("%1 answered before it had received the whole upload").arg(url.host()));
            return true;
        }
        ended = true;
        // All was sent and answered: the connection ends gracefully.
        setResetOnClose(socket, false);
        socket->disconnectFromHost();
        emit succeeded();
        return true;
    }
}

void HttpFormPost::fail(QNetworkReply::NetworkError code, const QString& text)
{
    ended = true;
    resetConnection();
    emit failed(code, text);
}
