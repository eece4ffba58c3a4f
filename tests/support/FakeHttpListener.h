#pragma once

// The fake projector's web server: a small HTTP/1.1 listener that serves
// GETs of scripted paths (pictures, packages), takes multipart POSTs (upgrade
// uploads) without keeping more than their first bytes, answers 404 for what
// it does not know, can read a body slowly or only as far as it is let, and
// can answer slowly, late, never, a byte at a time, before the body is in
// (and then read the rest or not), or stop in the middle of a body; it can
// reset a connection mid-body. One request per connection; an answer closes
// it unless its rule keeps it open, shuts down its side first and closes
// later, or resets it.
//
// Made and used on the fake projector's thread; the rules and recordings are
// guarded by their own mutex, so they may be read and changed from any thread.

#include "tests/support/FakeHttpTypes.h"

#include <QHostAddress>
#include <QObject>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace Belvane::Testing {

class FakeHttpListener {
public:
    // context lives on the projector's thread and parents the server and sockets.
    FakeHttpListener(QObject* context, const QHostAddress& address);
    ~FakeHttpListener();

    // ---- on the projector's thread ----
    bool listen(unsigned short port);
    void close();
    void abortConnections();
    // Resets every connection (a zero linger), with whatever of its body
    // is still unread.
    void resetConnections();
    // No request body is read further than bytes (-1: as far as it goes)
    // from now on; the sender stalls once the socket buffers are full. Moving
    // it on lets the readers it held go on. What arrived before a connection
    // ended is still read and counted.
    void setBodyReadLimit(qint64 bytes);

    // ---- any thread ----
    unsigned short port() const;
    void on(const QByteArray& method, const QString& path, HttpResponse response);
    std::vector<HttpRequestRecord> requests() const;
    std::vector<HttpUpload> uploads() const;
    bool waitForRequests(size_t count, int timeoutMs);
    bool waitForUploads(size_t count, int timeoutMs);
    // Connections accepted since the start, with a request or without.
    int acceptedConnections() const;
    // Requests whose body is still arriving or whose answer is still going out.
    int busyConnections() const;
    // The most requests busy at one time since the start or the last clearRecordings.
    int maxBusyConnections() const;
    void clearRecordings();

private:
    struct Connection;

    void accept();
    void read(Connection& c);
    void readSlowly(Connection& c);
    // The body bytes c may still read, within its rule's limit and the one set for all.
    qint64 readable(const Connection& c) const;
    void startAnswer(Connection& c);
    // The answer's status line and headers; opens a body file first.
    QByteArray answerHead(Connection& c);
    // The request and its answer are both done: the connection is no longer busy.
    void finishConnection(Connection& c);
    // After the body bytes that just came: the early answer or reset the rule asks for.
    void answerEarly(Connection& c);
    void writeHeadSlowly(QTcpSocket* socket);
    void writeBody(Connection& c);
    void finishRequestRecord(Connection& c);
    // The body bytes c has read, or that wait unread in its socket's buffer
    // or in the system's; and their record in its request.
    static qint64 bodyHeldBy(const Connection& c);
    void noteBodyHeld(Connection& c);
    void feedMultipart(Connection& c, const QByteArray& bytes);
    void drop(QTcpSocket* socket);
    // Resets the connection (a zero linger) and closes the socket.
    static void resetNow(QTcpSocket* socket);
    // The connection's upload record; null once the recordings were cleared. Under m_mutex.
    HttpUpload* uploadOf(const Connection& c);
    HttpResponse ruleFor(const QByteArray& method, const QString& path) const;

    QObject* m_context;
    QHostAddress m_address;
    QTcpServer* m_server = nullptr;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    qint64 m_bodyReadLimit = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned short m_port = 0;
    std::map<std::pair<QByteArray, QString>, HttpResponse> m_rules;
    std::vector<HttpRequestRecord> m_requests;
    std::vector<HttpUpload> m_uploads;
    int m_accepted = 0;
    int m_busy = 0;
    int m_maxBusy = 0;
};

} // namespace Belvane::Testing
