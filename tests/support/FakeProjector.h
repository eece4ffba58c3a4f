#pragma once

// A scripted stand-in for a projector, for tests and benchmarks. It runs on a
// thread of its own with its own event loop, listens on 127.0.0.N and speaks
// the device's JSON-RPC stream: every message is one JSON text ended by a NUL
// byte. It records the raw bytes and the parsed requests it receives and
// answers each request as scripted for its method (and, more specifically, for
// its method and params "code").
//
// All public operations may be called from any thread. Operations that write
// to the connections return once the bytes have been handed to the sockets.
//
// Note for tests with held or silent requests: after each write the TCP
// client waits for the device to send something (up to its socket response
// time-out) before it sends the next request. To get a second request while
// the first is held, push any bytes (a notification) once the first has
// arrived.

#include "tests/support/FakeHttpTypes.h"

#include <QByteArray>
#include <QString>

#include <json/value.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Belvane::Testing {

// What the projector does with one request.
struct Reply {
    enum class Kind {
        Answer, // write the response (after any notifications of notificationsBefore)
        Hold,   // keep it until releaseHeld / releaseAllHeld, then answer
        Silent, // never answer
        Close   // close the connection that carried the request
    };

    Kind kind = Kind::Answer;
    // Builds the whole response message from the request. "id" and "jsonrpc"
    // are filled in from the request when the built message lacks them.
    std::function<Json::Value(const Json::Value& request)> makeResponse;
    // Notifications (whole messages) written before the response.
    std::vector<Json::Value> notificationsBefore;
    // Write the notifications and the response in one write instead of one each.
    bool oneWrite = false;

    // {"result": value}
    static Reply result(const Json::Value& value);
    // {"error": {"code": code, "message": message}}
    static Reply error(int code, const std::string& message);
    // {"error": value}, whatever its type
    static Reply errorValue(const Json::Value& value);
    // {"result": resultOf(request)}
    static Reply resultOf(std::function<Json::Value(const Json::Value& request)> resultOf);
    // the whole message from the request
    static Reply message(std::function<Json::Value(const Json::Value& request)> makeMessage);
    // hold the request; answer it as `then` when released
    static Reply hold(Reply then = result(true));
    static Reply silent();
    static Reply closeConnection();

    Reply& withNotificationsBefore(std::vector<Json::Value> notifications, bool inOneWrite = false);
};

struct ReceivedRequest {
    Json::Value message; // null when the text did not parse
    QByteArray text;     // the bytes before the NUL
    std::string method;
    std::string code;    // params "code" when it is a text
    int id = 0;
    int connection = 0;  // 1 for the first accepted connection, and so on
    // When the projector read it: the time between requests as the projector
    // saw it, whenever the test gets round to looking.
    std::chrono::steady_clock::time_point receivedAt;
};

class FakeProjector {
public:
    // Listens on 127.0.0.<lastOctet>; port 0 picks a free port. Check
    // isListening() (tests: ASSERT_TRUE(projector.isListening())).
    explicit FakeProjector(int lastOctet, unsigned short port = 0);
    // Listens on any loopback address given as text ("127.0.1.0").
    FakeProjector(const QString& address, unsigned short port);
    ~FakeProjector();
    FakeProjector(const FakeProjector&) = delete;
    FakeProjector& operator=(const FakeProjector&) = delete;

    QString address() const;
    std::string addressStd() const { return address().toStdString(); }
    unsigned short port() const;
    bool isListening() const;

    // Stop accepting: new connections are refused; open ones stay. The
    // address stays this projector's: no other fake projector, of this test
    // or of one running beside it, listens on it meanwhile.
    void stopListening();
    // Accept again on the same address and port.
    bool startListening();

    // ---- script ----
    void on(const std::string& method, Reply reply);
    void on(const std::string& method, const std::string& code, Reply reply);
    // For requests no rule names; by default a JSON-RPC "Method not found" error.
    void setDefaultReply(Reply reply);
    // Cut every write into pieces of chunkSize bytes, pausing pauseMs between
    // them so that they arrive as separate reads; 0 writes whole.
    void setChunking(int chunkSize, int pauseMs = 2);

    // ---- on demand ----
    std::vector<int> heldIds() const;
    bool waitForHeld(size_t count, int timeoutMs);
    // Answers the held requests of these ids in the order given (any order, so
    // out of order too); with oneWrite all answers go out in one write.
    void releaseHeld(const std::vector<int>& idsInOrder, bool oneWrite = false);
    void releaseAllHeld(bool oneWrite = false);
    // A notification {"jsonrpc":"2.0","method":method,"params":params} to every connection.
    void notify(const std::string& method, const Json::Value& params);
    // Whole messages to every connection, framed; optionally in one write.
    void sendMessages(const std::vector<Json::Value>& messages, bool oneWrite = false);
    // Bytes exactly as given, to every connection.
    void sendRaw(const QByteArray& bytes);
    void closeConnections();

    // ---- serial-command port ----
    // Starts the serial-command listener on the same address (3002 by
    // default; 0 picks a free port). The serial port speaks raw bytes: each
    // chunk read is recorded and answered with reply(chunk), if one is set.
    bool startSerial(unsigned short port = 3002);
    unsigned short serialPort() const;
    void onSerial(std::function<QByteArray(const QByteArray& chunk)> reply);
    QByteArray serialReceived() const;
    bool waitForSerialReceived(int bytes, int timeoutMs);
    // Bytes exactly as given, to every serial connection.
    void sendSerialRaw(const QByteArray& bytes);
    void closeSerialConnections();
    int openSerialConnections() const;
    bool waitForOpenSerialConnections(int count, int timeoutMs);

    // ---- recordings ----
    QByteArray rawReceived() const;
    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requests(const std::string& method) const;
    // The nth request (0-based) of that method, once it has arrived.
    std::optional<ReceivedRequest> waitForRequest(const std::string& method, int timeoutMs, size_t nth = 0);
    bool waitForRequestCount(size_t count, int timeoutMs);
    // Waits until count watches of the control code stand: until that many
    // control:addListener requests naming the code have arrived. A watch
    // stands on its connection before its request goes out, so a
    // notification sent afterwards reaches it; one sent before (as soon as a
    // row reads Connected, say) may come before the watch and match nothing.
    bool waitForWatch(const std::string& code, int timeoutMs, size_t count = 1);
    int openConnections() const;
    int acceptedConnections() const;
    bool waitForOpenConnections(int count, int timeoutMs);
    bool waitForAcceptedConnections(int count, int timeoutMs);
    void clearRecordings();

    // ---- web server (uploads, pictures, packages) ----
    // Starts the HTTP listener on the same address; port 0 picks a free one.
    // The application speaks to port 80, so tests that go through it run in a
    // network namespace of their own.
    bool startHttp(unsigned short port = 80);
    unsigned short httpPort() const;
    // How a method and path (as sent, percent-encoding kept) is answered; the
    // path "*" stands for any path of that method without a rule of its own.
    // Everything else gets 404.
    void onHttp(const QByteArray& method, const QString& path, HttpResponse response);
    std::vector<HttpRequestRecord> httpRequests() const;
    // Multipart POSTs, in the order they began.
    std::vector<HttpUpload> httpUploads() const;
    bool waitForHttpRequests(size_t count, int timeoutMs);
    // Waits for count uploads whose closing boundary has arrived.
    bool waitForHttpUploads(size_t count, int timeoutMs);
    // Connections the web server accepted since the start, with a request or without.
    int acceptedHttpConnections() const;
    // Requests still receiving or answering; and the most at one time since
    // the start or clearHttpRecordings.
    int busyHttpConnections() const;
    int maxBusyHttpConnections() const;
    // Only while no request is under way.
    void clearHttpRecordings();
    // No request body is read further than bytes (-1: as far as it goes)
    // from now on; moving it on lets the readers it held go on. What arrived
    // before a connection ended is still counted.
    void setHttpBodyReadLimit(qint64 bytes);
    // Resets every web connection (a zero linger), with whatever of its
    // request body is still unread; each request's bodyHeld tells how much
    // its system had taken in.
    void resetHttpConnections();

    // One message as it goes on the wire: compact JSON, line feed, NUL.
    static QByteArray frame(const Json::Value& message);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Belvane::Testing
