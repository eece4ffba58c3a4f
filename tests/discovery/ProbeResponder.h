#pragma once

// A minimal projector for the manual-scan probes: listens on one loopback
// address on its own thread, splits what it receives at NUL bytes, records
// each message and answers the n-th one with the n-th scripted answer (a null
// answer stays silent). Connections are served one after another.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace DiscoveryTestSupport {

class ProbeResponder {
public:
    ProbeResponder(const QString& address, std::vector<QByteArray> answers) : m_answers(std::move(answers))
    {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, address, &listening] { run(address, listening); });
        m_port = port.get();
    }

    ~ProbeResponder()
    {
        m_stop = true;
        m_thread.join();
    }

    ProbeResponder(const ProbeResponder&) = delete;
    ProbeResponder& operator=(const ProbeResponder&) = delete;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    // Every message received so far, each with its NUL byte.
    std::vector<QByteArray> received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void run(const QString& address, std::promise<quint16>& listening)
    {
        QTcpServer server;
        if (!server.listen(QHostAddress(address), 0)) {
            listening.set_value(0);
            return;
        }
        listening.set_value(server.serverPort());
        size_t next = 0; // answers are numbered across connections
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray buffer;
            while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
                if (!socket->waitForReadyRead(20))
                    continue;
                buffer += socket->readAll();
                int end;
                while ((end = buffer.indexOf('\0')) >= 0) {
                    const QByteArray message = buffer.left(end + 1);
                    buffer.remove(0, end + 1);
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_received.push_back(message);
                    }
                    if (next < m_answers.size() && !m_answers[next].isNull()) {
                        socket->write(m_answers[next]);
                        socket->waitForBytesWritten(1000);
                    }
                    ++next;
                }
            }
        }
    }

    const std::vector<QByteArray> m_answers;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_received;
    std::thread m_thread;
};

// A compact answer as the device sends it, ending in its NUL byte.
inline QByteArray answer(const char* json)
{
    return QByteArray(json) + '\0';
}

} // namespace DiscoveryTestSupport
