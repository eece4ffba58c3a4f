#pragma once

// One connection the web engine opened to the projector page proxy: it reads
// the request's head (bounded, within a time), asks for the page's
// credential where the head does not hold it (407: whoever sent it is not
// the page, and nothing is counted), and either refuses it at once
// (another host: nothing is sent anywhere but the answer to the engine) or
// connects to the projector and relays: a plain request goes on with the
// projector's answer after it, and the connection ends with that answer; a
// CONNECT tunnel or an upgraded connection (HTTPS, WebSocket) relays both
// ways until either side ends. Each direction holds at most a bounded number
// of bytes; a side that does not take them stops the other from reading.
// Whatever it is doing, a connection where no byte moves either way for the
// proxy's idle bound ends, so that held connections make room.
//
// Lives on the proxy's thread; before each write to the projector it makes
// sure that its page is still the one shown, and ends otherwise.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class ProjectorPageProxy;
class QTcpSocket;

class ProxiedConnection : public QObject {
    Q_OBJECT

public:
    // Takes client, the engine's side, as its child.
    ProxiedConnection(ProjectorPageProxy& proxy, QTcpSocket* client, QObject* parent);
    ~ProxiedConnection() override;

    // Ends it unless it works for the page shown: for the page that was.
    void dropUnlessShown();

    // Most bytes of a head, the request's or the answer's.
    static constexpr int MOST_HEAD_BYTES = 128 * 1024;
    // Most bytes waiting in each direction, read and not yet sent.
    static constexpr qint64 MOST_QUEUED_BYTES = 256 * 1024;
    // For the request's head, from the connection's start.
    static constexpr int HEAD_TIMEOUT_MS = 30000;
    // Without a byte either way, at any stage (head, answer, tunnel): long
    // enough for a page's quiet WebSocket or a long poll.
    static constexpr int IDLE_TIMEOUT_MS = 60000;
    // For the projector to take the connection.
    static constexpr int CONNECT_TIMEOUT_MS = 15000;

private:
    enum class Phase { RequestHead, Connecting, ResponseHead, Relaying, Ending };

    void readRequestHead();
    // The head is whole: decides where it goes.
    void route(const QByteArray& head, const QByteArray& rest);
    void connectUpstream(const QString& host, quint16 port);
    void upstreamConnected();
    void readResponseHead();
    void pump(QTcpSocket* from, QTcpSocket* to);
    // Answers the engine with status (and header lines, each ended by
    // CRLF) and ends.
    void answer(const QByteArray& status, const QByteArray& headers = QByteArray());
    // Ends once what is queued for the engine has gone.
    void endWhenFlushed();
    void end();
    bool stillShown() const;

    ProjectorPageProxy& m_proxy;
    QTcpSocket* m_client;
    QTcpSocket* m_upstream = nullptr;
    QTimer m_timer;
    // Restarted by every byte that moves.
    QTimer m_idle;
    Phase m_phase = Phase::RequestHead;
    // The head being read; then what goes to the projector once connected.
    QByteArray m_head;
    QByteArray m_forward;
    // A CONNECT: the engine is told once the projector took the connection.
    bool m_connect = false;
    // A CONNECT or an upgrade: the projector's answer is relayed untouched.
    bool m_tunnel = false;
    quint64 m_page = 0;
    bool m_ended = false;
};
