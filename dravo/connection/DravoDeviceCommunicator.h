#pragma once

// The JSON-RPC connection to one projector. The communicator owns the TCP
// client and the transport thread it lives on, the table of requests waiting
// for their response, the registered watches and the watch-conversion table.
//
// Requests: submitOutgoingRequest records the request and returns the future
// of its response; the bytes go to the client on the transport thread through
// a queued call. A request that cannot be sent, or whose connection is lost,
// replaced (by reconnect() or a second establishConnection) or destroyed, or
// whose command's time-out has passed (also when its handler did not wait
// for the answer), is completed with an error response
// {"jsonrpc": "2.0", "id": id, "error": text}, so no caller waits forever and
// no request waits longer than its command; a request that no longer waits
// for its answer when its turn to be written comes is not written at all.
// Only a response with the request's id answers it: notifications show that
// the peer is there, but answer nothing. At most
// PendingRequestTable::MAX_ENTRIES requests wait at once; further ones fail
// at once.
//
// Incoming bytes are cut into messages at NUL bytes; each message is handled
// by one task on the connection's message worker, in stream order: a response
// completes the future of its request, a notification is offered to the
// registered watches. What a connection's reads use is held by its read
// callback, so letting go of a connection (closing it, replacing it, the
// communicator's end) never waits for a read in flight: that read ends on
// the transport thread, and what it read is dropped. Everything handed to
// the client from another thread is posted through its thread's gate (see
// PostGate.h), so that the thread never finishes while a post to it is under
// way, and nothing is posted once its loop is over.

#include "dravo/connection/IncomingMessageDispatcher.h"
#include "dravo/connection/PendingRequestTable.h"
#include "dravo/connection/RegisteredWatchList.h"
#include "dravo/connection/WatchConversionHandlers.h"
#include "platform/device/Cmd.h"
#include "platform/device/IDeviceCommunicator.h"
#include "platform/qslog/QsLog.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <json/value.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrenna::Ostrabel::Communication {
class TcpClient;
}

namespace Tavrenna::DravoDevice {

class PostGate;
class TcpClientThread;

class DravoDeviceCommunicator : public QObject, public Ostrabel::Communication::IDeviceCommunicator {
    Q_OBJECT

public:
    // The id of a message that carries none; no request uses it.
    static const int INVALID_MESSAGE_ID;

    DravoDeviceCommunicator();
    ~DravoDeviceCommunicator() override;

    // Records the request and queues its bytes (all of them, NUL included) to
    // the client. Returns a future without shared state when the request is
    // empty, the command is empty or the id is already pending; one with an
    // error response at once when MAX_ENTRIES requests wait already. A watch
    // command is registered among the watches once the table has taken the
    // request, before it is sent; a request refused at once registers none.
    // When the callbacks carry the command's execution, the request is
    // withdrawn at its time-out.
    virtual std::future<Json::Value> submitOutgoingRequest(const std::string& request, int id,
                                                           std::shared_ptr<Ostrabel::Device::Cmd> command,
                                                           const Ostrabel::Device::CmdResultCallbacks& callbacks);

    // The response of a request this thread has submitted last. Spins for it
    // a while first, lending this thread to the connection's message tasks
    // (see MessageWorker.h), so that an answer that comes quickly needs no
    // thread woken; then blocks on the future.
    static Json::Value awaitResponse(std::future<Json::Value>& future);

    // The peer address while connected, else an empty text.
    virtual QString getHostName();
    unsigned int getSocketTimeOutMS();
    bool isConnected();
    // Ends the connection now, as the communicator's end does: requests not
    // sent yet are dropped, waiting ones fail, the projector is asked to drop
    // this connection's listeners, and the connection goes, also while others
    // still hold the communicator. No new connection follows unless
    // establishConnection is called. On the communicator's thread.
    void close();

    // Drops the connection (every pending request is completed with an error
    // response), pauses in a local event loop, then connects again with the
    // stored settings. Cuts every connection to this object's signals first:
    // listeners connect again after this returns.
    void reconnect();

    // "id" read as an integer; 0 when absent or null. Throws for an id that
    // cannot be read as an integer.
    static int msgGetId(const Json::Value& message);
    // params "code" as text; empty when absent.
    static std::string msgGetNotificationCode(const Json::Value& message);

    // The chunk cut after every NUL, each piece with its NUL, empty pieces
    // dropped; an unterminated tail stays last without NUL. No NUL: empty list.
    QList<QByteArray> splitRawData(const QByteArray& data);

    // The pause of reconnect() in milliseconds (5000 unless changed).
    void setReconnectPauseMs(int ms);

    // A failed attempt to connect is logged as an error, or, when quiet, at
    // debug level only: for attempts whose failure has been reported already
    // (the background retries of a link that stays away). Taken by the next
    // establishConnection (and reconnect()); false unless changed.
    void setQuietConnectionFailure(bool quiet);
    // A connection made is logged at info level, or, when quiet, at debug
    // level only: for connections to a peer known not to answer, whose
    // return its owner tells once it answers. Taken by the next
    // establishConnection (and reconnect()); false unless changed.
    void setQuietConnectionSuccess(bool quiet);

    // The next establishConnection (and reconnect()) makes a single connect
    // try bounded by its time-out instead of trying until the time-out has
    // passed: for a quick look whether a projector that has been away
    // answers again. False unless changed.
    void setSingleConnectionAttempt(bool single);

    // Watches the peer for silence: once requests have been written and
    // nothing at all (no answer, no notification) has come back for ms,
    // answersStopped is emitted, once per silence. 0, the default, watches
    // nothing. Taken by the next establishConnection (and reconnect()).
    void setSilenceBound(int ms);
    // How long the peer has sent nothing while requests waited, in
    // milliseconds: from the first request written after the peer was last
    // heard. -1 when nothing waits so (and while unconnected).
    qint64 silentForMs();

    // The containers, shared with the message tasks.
    std::shared_ptr<PendingRequestTable> pendingRequests() const { return m_pendingRequests; }
    std::shared_ptr<RegisteredWatchList> registeredWatches() const { return m_registeredWatches; }
    std::shared_ptr<WatchConversionHandlerMap> watchConversionHandlers() const { return m_watchConversionHandlers; }

signals:
    // Emitted on the transport thread; timeoutMs carries the client's
    // effective connection time-out in seconds.
    void communicatorFailedToEstablishConnection(const QString& uri, ushort port, uint timeoutMs,
                                                 const QString& error);
    // Emitted on the communicator's own thread.
    void communicatorSuccessfullyEstablishedConnection(const QString& uri, ushort port);
    // Emitted on the transport thread.
    void communicatorLostConnection();
    // Emitted on the transport thread when a send saw no answer in time.
    void requestTimeout();
    // Emitted on the transport thread: requests have waited the silence
    // bound and the peer has sent nothing meanwhile.
    void answersStopped();
    // Emitted on the transport thread before the bytes are handled: the
    // first bytes of a connection, and the first after a send saw no answer
    // in time.
    void answered();

public slots:
    // Starts a new transport thread and client and asks the client to connect;
    // returns at once. The outcome arrives as
    // communicatorSuccessfullyEstablishedConnection or
    // communicatorFailedToEstablishConnection.
    void establishConnection(const std::string& uri, unsigned short port, unsigned int timeoutSeconds = 0,
                             unsigned int socketResponseTimeoutMS = 10000) override;
    // Sends "control:removeListener" for the code; no response is awaited.
    // Nothing once the close has begun.
    void removeWatchListener(const std::string& code);
    // Sends "removeAllListeners" and waits until the client has sent it (or
    // its connection has ended first).
    // Nothing once the close has begun (its farewell is the same request).
    void removeAllWatchListeners();
    // Begins the end of the connection without waiting for it, so that many
    // connections can end side by side: no message is handled any more (one
    // being read is dropped once read, without being waited for), nothing
    // waits for the projector, the requests waiting for an answer fail, the
    // message worker is told to end and the farewell ("removeAllListeners")
    // is queued to the client. close() and the destructor then find this
    // done; the client goes on its own thread after the farewell has gone
    // out, and nothing but the farewell is sent from here on. Once; on the
    // owner's thread.
    void beginClosing();
    // Nothing is sent from now on but beginClosing()'s farewell: a request
    // submitted afterwards fails at once. A request submitted before has gone
    // to the client and goes out unless beginClosing() drops it first. Cheap
    // and from any thread, so that every connection of a list stops sending
    // before any of them begins to close: closing one frees the worker
    // threads of its waiting commands, which go on to the commands of other
    // connections that waited in line for a thread.
    void endSending();
    // Notifications are no longer offered to watches; responses still complete.
    void stopWatches();
    // Completes the request of the unsent bytes with an error response.
    void writeFailed(const QByteArray& failedBytes, QString errMsg);

private:
    struct Link;
    struct Silence;
    struct Reception;

    // writeFailed, its log line at level: a send that saw no answer in time
    // is counted and told by the owner, not logged one by one.
    void writeFailed(const QByteArray& failedBytes, QString errMsg, QsLogging::Level level);
    // Lets go of the client, its thread and the reads of its connection,
    // without waiting for a read in flight; true when there was a client.
    bool detachClient(const char* reason);
    void failAllPending(const std::string& reason);
    // Queues the bytes to the client; on its thread they are written only
    // while request id still waits for its answer. False when nothing was
    // queued: the client's thread has ended its loop.
    bool queueSend(QByteArray bytes, int id);
    // Posts call to the current client, to run on its thread; false when
    // there is no client or its thread has ended its loop.
    bool postToClient(std::function<void(Ostrabel::Communication::TcpClient*)> call);
    // Completes request id of the table with an error response: its command
    // timed out.
    static void withdrawRequest(const std::shared_ptr<void>& table, int id);

    std::shared_ptr<PendingRequestTable> m_pendingRequests;
    std::shared_ptr<RegisteredWatchList> m_registeredWatches;
    std::shared_ptr<WatchConversionHandlerMap> m_watchConversionHandlers;
    std::string m_uri;
    unsigned short m_port = 0;
    unsigned int m_timeoutSeconds = 0;
    unsigned int m_socketResponseTimeoutMS = 0;
    QString m_host;
    TcpClientThread* m_tcpClientThread = nullptr;
    Ostrabel::Communication::TcpClient* m_tcpClient = nullptr;
    // The gate of the client's thread, for every post to the client.
    std::shared_ptr<PostGate> m_clientPosts;

    // Guards m_tcpClient / m_tcpClientThread / m_clientPosts / m_link /
    // m_reception against submitters on other threads.
    std::mutex m_clientMutex;
    std::shared_ptr<Link> m_link;
    std::shared_ptr<Silence> m_silence; // of the current connection
    // The reads of the current connection, shared with its read callback.
    std::shared_ptr<Reception> m_reception;
    // stopWatches() has run: taken by the reads of every later connection.
    std::atomic<bool> m_watchesStopped{false};
    // beginClosing() has run.
    std::atomic<bool> m_closingBegun{false};
    // endSending() or beginClosing() has run: nothing but the farewell goes
    // out. Set under m_clientMutex.
    std::atomic<bool> m_sendingEnded{false};
    int m_reconnectPauseMs = 5000;
    bool m_quietConnectionFailure = false;
    bool m_quietConnectionSuccess = false;
    bool m_singleConnectionAttempt = false;
    int m_silenceBoundMs = 0;
    // A full table is logged once per communicator.
    std::atomic<bool> m_tableFullLogged{false};
};

} // namespace Tavrenna::DravoDevice
