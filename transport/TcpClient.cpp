#include "transport/TcpClient.h"

#include "platform/qslog/QsLog.h"
#include "transport/TransportExceptions.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaType>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <utility>

namespace Tavrenna::Ostrabel::Communication {

using namespace Exceptions;

namespace {
constexpr int CONNECT_ATTEMPT_WAIT_MS = 5000;
constexpr int RETRY_PAUSE_MS = 1000;
constexpr uint DEFAULT_CONNECT_TIMEOUT_S = 10;
// About a round trip to a projector on the same network segment: how long a
// send looks for the answer before it sleeps (see SpinWait.h).
constexpr std::chrono::microseconds ANSWER_SPIN_TIME{250};

// Every client that exists, for stopWaitingEverywhere(); a client leaves it
// first thing as it is destroyed. Never destroyed: clients may outlive main.
struct Clients {
    std::mutex mutex;
    std::set<TcpClient*> all;
};

Clients& clients()
{
    static Clients* const made = new Clients;
    return *made;
}

// The descriptor of the socket's connection attempt under way. The socket
// names it only once connected; meanwhile its engine watches it for the
// attempt's end with a write notifier of its own. -1 when none is found.
int connectingDescriptor(const QTcpSocket& socket)
{
    if (socket.socketDescriptor() >= 0)
        return int(socket.socketDescriptor());
    for (const QSocketNotifier* notifier : socket.findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Write && notifier->socket() >= 0)
            return int(notifier->socket());
    }
    return -1;
}
} // namespace

TcpClient::TcpClient(QObject* parent) : QObject(parent), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    std::lock_guard<std::mutex> lock(clients().mutex);
    clients().all.insert(this);
}

TcpClient::~TcpClient()
{
    {
        std::lock_guard<std::mutex> lock(clients().mutex);
        clients().all.erase(this);
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TcpClient::stopWaiting()
{
    m_stopWaiting = true;
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

void TcpClient::stopWaitingEverywhere()
{
    std::lock_guard<std::mutex> lock(clients().mutex);
    for (TcpClient* client : clients().all)
        client->stopWaiting();
}

bool TcpClient::pauseUnlessStopped(int ms) const
{
    if (m_wakeFd < 0) {
        QThread::msleep(ulong(ms));
        return !m_stopWaiting;
    }
    QElapsedTimer clock;
    clock.start();
    while (!m_stopWaiting) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            break;
        pollfd wake{m_wakeFd, POLLIN, 0};
        ::poll(&wake, 1, int(left));
    }
    return !m_stopWaiting;
}

bool TcpClient::waitForConnectedUnlessStopped(int ms)
{
    const int fd = connectingDescriptor(*m_socket);
    if (m_socket->state() != QAbstractSocket::ConnectingState || fd < 0 || m_wakeFd < 0) {
        // Connected or failed already, a host name still to be looked up
        // (rows hold addresses, which need none), or no descriptor to watch:
        // the socket's own wait.
        return m_socket->waitForConnected(ms);
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_stopWaiting)
            return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) {
            // Nothing answered: the socket times the attempt out itself, in
            // a last wait of a millisecond, and reports it as ever.
            return m_socket->waitForConnected(1);
        }
        // The descriptor turns writable once the attempt has succeeded or
        // failed.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (m_stopWaiting)
            return false;
        if (ready < 0 || (ready > 0 && fds[0].revents != 0)) {
            // The socket finds out how the attempt ended (at once: it is
            // over) and reports it.
            return m_socket->waitForConnected(int(qMax<qint64>(left, 100)));
        }
    }
}

bool TcpClient::waitForAnswer() const
{
    if (m_stopWaiting)
        return true;
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0 || m_wakeFd < 0 || m_socket->bytesToWrite() > 0) {
        // Bytes still to go out are written by the socket's own wait.
        return m_socket->waitForReadyRead(m_socketResponseTimeoutMs);
    }
    QElapsedTimer clock;
    clock.start();
    // An answer that comes within microseconds is taken without sleeping and
    // being woken for it.
    Ostrabel::Device::SpinWait::until(
        m_answerSpinSite,
        [&] {
            pollfd ready[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            return ::poll(ready, 2, 0) != 0;
        },
        ANSWER_SPIN_TIME);
    for (;;) {
        const qint64 left = qMax<qint64>(0, m_socketResponseTimeoutMs - clock.elapsed());
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (m_stopWaiting)
            return true;
        if (ready > 0 && fds[0].revents != 0) {
            if (readArrived(fd))
                return true;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue; // nothing to read after all
            // The socket reads what came (or finds the connection closed) and
            // hands it to the read callback.
            return m_socket->waitForReadyRead(int(qMax<qint64>(0, m_socketResponseTimeoutMs - clock.elapsed())));
        }
        if (ready <= 0 || left == 0) {
            // Nothing came: the socket reports its own time-out.
            return m_socket->waitForReadyRead(0);
        }
    }
}

bool TcpClient::readArrived(int fd) const
{
    // Only while the socket holds no bytes of its own, which must come first.
    errno = 0;
    if (m_socket->bytesAvailable() > 0)
        return false;
    bool read = false;
    for (;;) {
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // Closed or failed: the socket finds out for itself.
            if (n == 0)
                errno = 0;
            return read;
        }
        read = true;
        deliver(QByteArray(chunk, int(n)));
        if (std::size_t(n) < sizeof chunk)
            return true;
    }
}

qint64 TcpClient::write(const char* data, size_t length) const
{
    // With nothing of the socket's own still to go out, the bytes are written
    // at once, which spares the event loop switching the socket's write
    // notifier on and off. What the kernel does not take goes the socket's
    // way, as does everything when it fails (the socket then reports why).
    const int fd = int(m_socket->socketDescriptor());
    size_t sent = 0;
    if (fd >= 0 && m_socket->bytesToWrite() == 0) {
        while (sent < length) {
            const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    if (sent == length)
        return qint64(length);
    const qint64 rest = m_socket->write(data + sent, qint64(length - sent));
    return rest < 0 ? qint64(sent) : qint64(sent) + rest;
}

void TcpClient::initialize()
{
    if (m_socket)
        return;
    QTcpSocket* socket = new (std::nothrow) QTcpSocket(this);
    if (!socket)
        throw DeviceException("TcpClient::initialize(): Failed to allocate a socket object.");
    m_socket = socket;
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpClient::readFromSocket);
    connect(
        m_socket, &QAbstractSocket::errorOccurred, this,
        [this, socket](QAbstractSocket::SocketError code) {
            emit socketError(socket->errorString());
            emit errorCode(code);
        },
        Qt::DirectConnection);
    connect(m_socket, &QAbstractSocket::disconnected, this, &TcpClient::disconnected);
    connect(
        m_socket, &QAbstractSocket::stateChanged, this,
        [this](QAbstractSocket::SocketState state) {
            m_connected = state == QAbstractSocket::ConnectedState;
            updatePeer();
        },
        Qt::DirectConnection);
}

bool TcpClient::isConnected()
{
    return m_connected;
}

QString TcpClient::getHostName() const
{
    QMutexLocker lock(&m_peerMutex);
    return m_peerAddress;
}

void TcpClient::updatePeer()
{
    QString peer;
    // A socket that has just closed can still count as valid (its device stays
    // open for unread bytes) while its peer address is about to be cleared.
    if (m_socket && m_socket->isValid() && m_socket->state() != QAbstractSocket::UnconnectedState)
        peer = m_socket->peerAddress().toString();
    QMutexLocker lock(&m_peerMutex);
    m_peerAddress = peer;
}

void TcpClient::setProcessReadDataCallback(std::function<void(const QByteArray&)> callback)
{
    std::shared_ptr<const ReadCallback> replaced;
    {
        QMutexLocker lock(&m_callbackMutex);
        replaced = std::exchange(m_readCallback,
                                 callback ? std::make_shared<const ReadCallback>(std::move(callback)) : nullptr);
    }
    // A call that took the old callback before the swap ends first.
    QMutexLocker calling(&m_callingMutex);
}

void TcpClient::releaseProcessReadDataCallback()
{
    QMutexLocker lock(&m_callbackMutex);
    m_readCallback.reset();
}

void TcpClient::deliver(const QByteArray& bytes) const
{
    QMutexLocker calling(&m_callingMutex);
    std::shared_ptr<const ReadCallback> callback;
    {
        QMutexLocker lock(&m_callbackMutex);
        callback = m_readCallback;
    }
    if (callback)
        (*callback)(bytes);
}

void TcpClient::setSocketResponseTimeout(int ms)
{
    m_socketResponseTimeoutMs = ms;
}

void TcpClient::setSingleConnectAttempt(bool single)
{
    m_singleConnectAttempt = single;
}

void TcpClient::establishConnection(const QString& uri, ushort port, uint timeoutInSeconds)
{
    if (!m_socket)
        initialize();

    const uint timeout = timeoutInSeconds == 0 ? DEFAULT_CONNECT_TIMEOUT_S : timeoutInSeconds;
    const qint64 timeoutMs = qint64(timeout) * 1000;
    // A single try waits the whole time-out; each of a series waits its own share.
    const int tryWaitMs = m_singleConnectAttempt ? int(timeoutMs) : CONNECT_ATTEMPT_WAIT_MS;
    QElapsedTimer clock;
    clock.start();

    while (clock.elapsed() < timeoutMs && !m_stopWaiting) {
        m_socket->abort();
        m_socket->connectToHost(uri, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        if (waitForConnectedUnlessStopped(tryWaitMs)) {
            // Requests are small and each waits for its answer: no delay.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            updatePeer();
            emit successfullyEstablishedConnection(uri, port);
            const qint64 secondsLeft = (timeoutMs - clock.elapsed()) / 1000;
            QLOG_DEBUG().noquote() << QString("TcpClient: Connection took %1, timeout was %2")
                                          .arg(qint64(timeout) - secondsLeft)
                                          .arg(timeout);
            return;
        }
        if (m_singleConnectAttempt || !pauseUnlessStopped(RETRY_PAUSE_MS))
            break;
    }

    if (m_stopWaiting) {
        // The owner has let go: the attempt is dropped, not reported.
        QLOG_DEBUG().noquote() << "TcpClient: Connection attempt to " + uri + ":" + QString::number(port)
                                      + " abandoned";
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
        m_connected = false;
        updatePeer();
        return;
    }
    QLOG_DEBUG().noquote() << "TcpClient: Connection attempt to " + uri + ":" + QString::number(port) + " failed after "
                        + QString::number(timeout) + "s";
    const QString error = m_socket->errorString();
    emit failedToEstablishConnection(uri, port, timeout, error);
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    delete socket;
    m_connected = false;
    updatePeer();
}

void TcpClient::disconnectFromHost()
{
    if (m_socket)
        m_socket->abort();
}

void TcpClient::sendData(const char* data, size_t length) const
{
    if (!m_socket) {
        // Nothing can go out without a socket (before initialize, or after a
        // connection attempt gave up); report it like any other unconnected send.
        throw DeviceNotConnectedException();
    }
    // A socket whose peer has closed can still hold its descriptor; only a
    // connected one can carry a request.
    if (m_socket->isValid() && m_socket->state() == QAbstractSocket::ConnectedState) {
        const qint64 written = write(data, length);
        if (written < qint64(length)) {
            std::ostringstream message;
            switch (m_socket->error()) {
            case QAbstractSocket::RemoteHostClosedError:
                message << "Host closed the socket unexpectedly: ";
                break;
            case QAbstractSocket::SocketTimeoutError:
                message << "Timeout writing to socket connected to ";
                break;
            default:
                message << "Network error writing on socket: ";
                break;
            }
            message << getConnectedDeviceDescription();
            throw DeviceWriteFailedException(message.str());
        }
        m_socket->flush();
        if (!waitForAnswer()) {
            throw DeviceWriteFailedException("Timeout writing to socket connected to "
                                             + getConnectedDeviceDescription());
        }
        return;
    }
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
    case QAbstractSocket::ClosingState:
        throw DeviceNotConnectedException();
    default:
        throw DeviceWriteFailedException();
    }
}

void TcpClient::sendData(QByteArray newRequest) const
{
    try {
        sendData(newRequest.constData(), size_t(newRequest.size()));
    } catch (const DeviceWriteFailedException& e) {
        emit failedToSend(newRequest, QString::fromStdString(e.what()));
    } catch (const DeviceNotConnectedException& e) {
        emit failedToSend(newRequest, QString::fromStdString(e.what()));
    }
}

void TcpClient::readFromSocket() const
{
    if (!m_socket)
        throw DeviceNotConnectedException("Socket has not yet been initialized.");
    for (;;) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            break;
        deliver(m_socket->read(available));
    }
}

std::string TcpClient::getConnectedDeviceDescription() const
{
    if (m_socket && m_socket->isValid()) {
        std::ostringstream description;
        description << m_socket->peerAddress().toString().toStdString() << ":" << m_socket->peerPort();
        return description.str();
    }
    return "Unknown remote device.";
}

} // namespace Tavrenna::Ostrabel::Communication
