#pragma once

// The serial-command port of the fake projector: a plain TCP listener on the
// projector's address (port 3002 by default) that records every byte it
// receives and answers each chunk it reads as scripted. It lives on the
// projector's thread, as a child of the projector's context object; the
// projector's serial operations reach it there (FakeProjector.h).

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Belvane::Testing {

class FakeSerialListener : public QObject {
public:
    // Builds the answer to one chunk as read; an empty answer writes nothing.
    using Reply = std::function<QByteArray(const QByteArray& chunk)>;

    FakeSerialListener(QObject* parent, const QHostAddress& address);
    ~FakeSerialListener() override;

    // On the projector's thread.
    bool listen(unsigned short port);
    void send(const QByteArray& bytes);
    void closeConnections();

    // From any thread.
    unsigned short port() const;
    void setReply(Reply reply);
    QByteArray received() const;
    bool waitForReceived(int bytes, int timeoutMs);
    int openConnections() const;
    bool waitForOpenConnections(int count, int timeoutMs);
    int acceptedConnections() const;

private:
    void accept();
    void read(QTcpSocket* socket);

    QHostAddress m_address;
    QTcpServer* m_server = nullptr;
    std::vector<QTcpSocket*> m_sockets; // on the projector's thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned short m_port = 0;
    Reply m_reply;
    QByteArray m_received;
    int m_open = 0;
    int m_accepted = 0;
};

} // namespace Belvane::Testing
