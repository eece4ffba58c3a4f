/*
 * A raw TCP listener that accepts connections, appends every chunk it reads to one shared buffer,
 * and, when a reply function is set, writes that function's answer back on the same socket. The
 * socket list is touched only on the listener's own thread. The port, reply, buffer and counters
 * sit under m_mutex, so other threads can read them and block on m_changed until a byte total or a
 * connection count is reached. Each accept, read and disconnect wakes those waiters.
 */
#include "tests/support/FakeSerialListener.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace Belvane::Testing {

FakeSerialListener::FakeSerialListener(QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , m_address(address)
    , m_server(new QTcpServer(this))
{
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

FakeSerialListener::~FakeSerialListener()
{
    // Disconnecting from this first keeps abort() from running the disconnected handler, which
    // would erase from m_sockets while this loop walks it.
    for (QTcpSocket* socket : m_sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool FakeSerialListener::listen(unsigned short port)
{
    // A second call while listening returns true and keeps the bound port, ignoring the argument.
    if (m_server->isListening())
        return true;
    const bool ok = m_server->listen(m_address, port);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (ok)
        m_port = m_server->serverPort();
    return ok;
}

void FakeSerialListener::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_sockets.push_back(socket);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_open;
            ++m_accepted;
        }
        m_changed.notify_all();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.erase(std::remove(m_sockets.begin(), m_sockets.end(), socket), m_sockets.end());
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_open;
            }
            m_changed.notify_all();
            socket->deleteLater();
        });
    }
}

void FakeSerialListener::read(QTcpSocket* socket)
{
    const QByteArray chunk = socket->readAll();
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received += chunk;
        // The reply is copied under the lock and called after it is released, so a slow reply
        // function does not block the waiters.
        reply = m_reply;
    }
    m_changed.notify_all();
    if (!reply)
        return;
    // A chunk is whatever one readAll returned, so a command split across two reads gets two
    // separate calls.
    const QByteArray answer = reply(chunk);
    if (!answer.isEmpty() && socket->state() == QAbstractSocket::ConnectedState) {
        socket->write(answer);
        socket->flush();
    }
}

void FakeSerialListener::send(const QByteArray& bytes)
{
    for (QTcpSocket* socket : m_sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void FakeSerialListener::closeConnections()
{
    // Works on a copy, because disconnectFromHost can emit disconnected at once, and that handler
    // erases from m_sockets.
    const std::vector<QTcpSocket*> sockets = m_sockets;
    for (QTcpSocket* socket : sockets)
        socket->disconnectFromHost();
}

unsigned short FakeSerialListener::port() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_port;
}

void FakeSerialListener::setReply(Reply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = std::move(reply);
}

QByteArray FakeSerialListener::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool FakeSerialListener::waitForReceived(int bytes, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Uses >=, so asking for 0 bytes succeeds at once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, bytes] { return m_received.size() >= bytes; });
}

int FakeSerialListener::openConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

bool FakeSerialListener::waitForOpenConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Needs exact equality, so a count passed over between wake-ups is missed until it returns.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, count] { return m_open == count; });
}

int FakeSerialListener::acceptedConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

} // namespace Belvane::Testing
