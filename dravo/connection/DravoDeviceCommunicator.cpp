#include "dravo/connection/DravoDeviceCommunicator.h"

#include "dravo/connection/MessageFramer.h"
#include "dravo/connection/MessageWorker.h"
#include "dravo/connection/PostGate.h"
#include "dravo/connection/TcpClientThread.h"
#include "platform/device/CmdExecution.h"
#include "platform/device/CredentialMask.h"
#include "platform/device/WatchCmd.h"
#include "platform/qslog/QsLog.h"
#include "protocol/JsonRead.h"
#include "protocol/Marshelm.h"
#include "transport/TcpClient.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstring>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;
using Ostrabel::Communication::TcpClient;
using Ostrabel::Device::AbstractWatchCmd;
using Ostrabel::Device::Cmd;
using Ostrabel::Device::CmdResultCallbacks;

const int DravoDeviceCommunicator::INVALID_MESSAGE_ID = NO_MESSAGE_ID;

// Ties one client's signal handlers (which run on the transport thread) to
// the communicator. The communicator clears owner, under the mutex, before it
// lets go of the client; a handler that runs later, or is running meanwhile,
// then finds no owner and does nothing, so none of them can reach a
// communicator that has gone.
struct DravoDeviceCommunicator::Link {
    explicit Link(DravoDeviceCommunicator* communicator) : owner(communicator) {}
    std::mutex mutex;
    std::atomic<DravoDeviceCommunicator*> owner;
};

// What the peer has sent since requests were last written to it, shared by
// the sends (which start the clock), the reads (which stop it) and the check
// whether the bound has passed: by a timer (a child of the client, on the
// transport thread, as the sends are) and after each send, since sends that
// follow one another keep the thread from its timers.
struct DravoDeviceCommunicator::Silence {
    explicit Silence(int bound) : boundMs(bound) {}

    static qint64 now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    // A request is written: the clock starts unless it runs already.
    void written()
    {
        qint64 stopped = -1;
        if (since.compare_exchange_strong(stopped, now()) && timer)
            timer->start(boundMs);
    }
    // Bytes came: the clock stops. True when the owner is to hear of it:
    // the first bytes of the connection, or the first after a time-out.
    bool heard()
    {
        since.store(-1);
        reported.store(false);
        const bool first = !heardAny.exchange(true);
        return timeouts.exchange(0) > 0 || first;
    }
    // True once per silence when the bound has passed; otherwise the timer
    // waits for the rest.
    bool boundPassed()
    {
        const qint64 start = since.load();
        if (start < 0)
            return false;
        const qint64 silent = now() - start;
        if (silent < boundMs) {
            timer->start(int(boundMs - silent));
            return false;
        }
        return !reported.exchange(true);
    }

    const int boundMs;
    QTimer* timer = nullptr;
    // Tells the owner when the bound has passed; set up with the timer.
    std::function<void()> check;
    std::atomic<qint64> since{-1};     // steady ms of the first request written since the peer was heard
    std::atomic<int> timeouts{0};      // sends that saw no answer in time since the peer was heard
    std::atomic<bool> lastSendTimedOut{false};
    std::atomic<bool> heardAny{false};
    std::atomic<bool> reported{false};
};

// The reads of one connection: its framer, its dispatcher and its message
// worker, held by the client's read callback as much as by the communicator,
// so that a read in flight as the connection is let go ends with what it
// uses, on the transport thread, without anyone waiting for it. Once ended,
// a reception starts no read, hands on nothing of a read in flight, and its
// worker ends once no read is in flight.
struct DravoDeviceCommunicator::Reception {
    enum State { Idle, Reading, Ended };

    Reception(const DravoDeviceCommunicator& communicator)
        : dispatcher(communicator.m_pendingRequests, communicator.m_registeredWatches,
                     communicator.m_watchConversionHandlers)
        , worker(std::make_shared<MessageWorker>())
    {
        if (communicator.m_watchesStopped)
            dispatcher.stopWatches();
    }

    // The client's read callback: on the transport thread.
    void read(const QByteArray& incomingData)
    {
        State idle = Idle;
        if (!state.compare_exchange_strong(idle, Reading))
            return; // ended
        // The messages of one chunk go to the worker together: they are
        // still handled one after another in stream order, and this thread
        // still waits until the last has been handled, but with one
        // hand-over per chunk. The worker cuts them out of the chunk where
        // they lie, copying none.
        if (!std::memchr(incomingData.constData(), '\0', std::size_t(incomingData.size()))) {
            std::lock_guard<std::mutex> lock(framerMutex);
            framer.feed(incomingData.constData(), incomingData.size(), [](const char*, int) {});
        } else {
            worker->run([this, &incomingData] {
                std::lock_guard<std::mutex> lock(framerMutex);
                framer.feed(incomingData.constData(), incomingData.size(), [this](const char* text, int length) {
                    dispatcher.handle(text, std::size_t(length));
                });
            });
        }
        State reading = Reading;
        if (!state.compare_exchange_strong(reading, Idle))
            worker->stop(); // ended while this read was in flight: its worker has nothing more to do
    }

    // Without waiting for a read in flight.
    void end()
    {
        dispatcher.stop();
        if (state.exchange(Ended) == Idle)
            worker->stop(); // no read in flight, and none starts
    }

    std::atomic<State> state{Idle};
    std::mutex framerMutex;
    MessageFramer framer;
    IncomingMessageDispatcher dispatcher;
    // Shared with the sends of this connection's requests, whose threads may
    // lend themselves to it (see awaitResponse).
    const std::shared_ptr<MessageWorker> worker;
};

namespace {

const char* const NOT_CONNECTED_TEXT = "Device Not Connected";
const char* const CLOSING_TEXT = "DravoDeviceCommunicator: the connection is closing";
const char* const TABLE_FULL_TEXT = "DravoDeviceCommunicator: too many requests wait for their answer";

// The request text fit for a log: the frame's line feed and NUL dropped, and
// the params of a login or password change withheld.
QString loggableRequest(const QByteArray& bytes)
{
    QByteArray text = bytes;
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromStdString(Ostrabel::Device::maskCredentials(text.trimmed().toStdString()));
}

// The message worker of the connection that this thread sent its last
// request on: the one whose task will bring the answer it waits for.
thread_local std::weak_ptr<MessageWorker> t_answeringWorker;

// How long a handler looks for its answer before it sleeps: about a round
// trip to a projector on the same network segment. Where answers take longer
// the spins stop (see SpinWait.h).
constexpr std::chrono::microseconds ANSWER_SPIN_TIME{250};

} // namespace

DravoDeviceCommunicator::DravoDeviceCommunicator()
    : QObject(nullptr)
    , m_pendingRequests(std::make_shared<PendingRequestTable>())
    , m_registeredWatches(std::make_shared<RegisteredWatchList>())
    , m_watchConversionHandlers(std::make_shared<WatchConversionHandlerMap>())
{
    initializeWatchConversionHandlers(*m_watchConversionHandlers);
}

DravoDeviceCommunicator::~DravoDeviceCommunicator()
{
    close();
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

void DravoDeviceCommunicator::close()
{
    // The farewell queued here goes out on the transport thread before the
    // client goes there too (see detachClient), whatever that thread is
    // still reading: nothing here waits for it.
    beginClosing();
    const std::string closed = "DravoDeviceCommunicator: connection to " + m_host.toStdString() + " closed";
    detachClient("closed");
    failAllPending(closed);
}

void DravoDeviceCommunicator::endSending()
{
    // Under the lock that a submission holds from its check to its send
    // being queued: once this returns, no request is queued any more.
    std::lock_guard<std::mutex> lock(m_clientMutex);
    m_sendingEnded = true;
}

void DravoDeviceCommunicator::beginClosing()
{
    if (m_closingBegun.exchange(true))
        return;
    TcpClient* client;
    TcpClientThread* thread;
    std::shared_ptr<PostGate> posts;
    std::shared_ptr<Reception> reception;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        m_sendingEnded = true;
        client = m_tcpClient;
        thread = m_tcpClientThread;
        posts = m_clientPosts;
        reception = m_reception;
    }
    if (!client)
        return;
    // No message is handled any more, and none is waited for: one being
    // read is dropped once read, on the transport thread.
    client->releaseProcessReadDataCallback();
    if (reception)
        reception->end();
    // Requests that have not gone out yet are dropped, not sent: before the
    // wait below ends, since the transport thread, once woken, runs the
    // sends queued behind it at once, and writes each whose request still
    // waits.
    failAllPending("DravoDeviceCommunicator: connection to " + m_host.toStdString() + " closed");
    // A send still waiting for a silent projector ends now, and the
    // farewell below waits for no answer: it only has to go out.
    client->stopWaiting();
    // Let the projector drop this connection's listeners before it goes. It
    // needs a transport thread other than this one whose loop still runs.
    if (!client->isConnected() || !thread || QThread::currentThread() == thread)
        return;
    auto protocol = Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    if (!protocol)
        return;
    std::string request;
    protocol->getRequestString(request, "removeAllListeners");
    // The client goes later, through its end queued behind this call.
    posts->invoke(client,
                  [client, bytes = QByteArray(request.data(), int(request.size()))] { client->sendData(bytes); });
}

std::future<Json::Value> DravoDeviceCommunicator::submitOutgoingRequest(const std::string& request, int id,
                                                                        std::shared_ptr<Cmd> command,
                                                                        const CmdResultCallbacks& callbacks)
{
    if (!m_pendingRequests || request.empty() || !command)
        return {};

    std::promise<Json::Value> promise;
    std::future<Json::Value> future = promise.get_future();

    std::lock_guard<std::mutex> lock(m_clientMutex);
    switch (m_pendingRequests->tryAdd(id, command, promise, callbacks)) {
    case PendingRequestTable::Added::Yes:
        break;
    case PendingRequestTable::Added::DuplicateId:
        return {};
    case PendingRequestTable::Added::Full: {
        // A peer that answers nothing keeps its requests until their
        // commands time out; more than the table holds fail at once.
        if (!m_tableFullLogged.exchange(true)) {
            QLOG_ERROR().noquote() << QStringLiteral("DravoDeviceCommunicator - %1 requests to %2 wait for their "
                                                     "answer; further requests fail until some have ended")
                                          .arg(PendingRequestTable::MAX_ENTRIES)
                                          .arg(m_host);
        }
        PendingRequestTableEntry refused;
        refused.cmd = command;
        refused.promise = std::move(promise);
        m_pendingRequests->complete(refused, errorResponse(id, TABLE_FULL_TEXT));
        return future;
    }
    }
    if (m_sendingEnded) {
        // The connection is ending: nothing more goes out.
        if (auto entry = m_pendingRequests->take(id))
            m_pendingRequests->complete(*entry, errorResponse(id, CLOSING_TEXT));
        return future;
    }
    if (!m_tcpClient) {
        // No connection has been set up, or reconnect() is replacing it: the
        // request cannot go out, so it fails now instead of waiting forever.
        if (auto entry = m_pendingRequests->take(id)) {
            QLOG_ERROR().noquote() << "DravoDeviceCommunicator - No connection to send request with ID: "
                                          + QString::number(id);
            m_pendingRequests->complete(*entry, errorResponse(id, NOT_CONNECTED_TEXT));
        }
        return future;
    }
    // When the command's time-out passes, its caller has been told; the
    // request then stops waiting for its answer (its handler returns) and, if
    // it has not gone out yet, is never sent.
    if (callbacks.execution)
        callbacks.execution->onTimeOut(m_pendingRequests, id, &withdrawRequest);
    // A watch is registered only as its request goes out, and before
    // anything can answer it: a request refused (the table full, the
    // connection closing or missing) leaves none.
    if (auto watch = std::dynamic_pointer_cast<AbstractWatchCmd>(command))
        m_registeredWatches->add(watch);
    if (m_reception)
        t_answeringWorker = m_reception->worker;
    if (!queueSend(QByteArray(request.data(), int(request.size())), id)) {
        // The client's thread has ended its loop (the program is ending):
        // nothing it is handed runs any more.
        if (auto entry = m_pendingRequests->take(id))
            m_pendingRequests->complete(*entry, errorResponse(id, NOT_CONNECTED_TEXT));
    }
    return future;
}

bool DravoDeviceCommunicator::queueSend(QByteArray bytes, int id)
{
    // Called with m_clientMutex held, so the client is the current one.
    TcpClient* client = m_tcpClient;
    // The thread runs the call below, so it outlives it; nor does it finish
    // before the post below has returned.
    TcpClientThread* thread = m_tcpClientThread;
    const std::weak_ptr<PendingRequestTable> table = m_pendingRequests;
    auto send = [client, thread, bytes = std::move(bytes), id, table, silence = m_silence] {
        if (thread)
            thread->requestTaken();
        const auto pending = table.lock();
        const auto entry = pending ? pending->find(id) : nullptr;
        if (!entry || (entry->callbacks.execution && entry->callbacks.execution->hasTimedOut())) {
            QLOG_DEBUG().noquote() << "DravoDeviceCommunicator - Request with ID " + QString::number(id)
                                          + " not sent: it no longer waits for an answer";
            return;
        }
        if (silence)
            silence->written();
        client->sendData(bytes);
        if (silence && silence->check)
            silence->check();
    };
    return m_clientPosts->post([&] {
        QMetaObject::invokeMethod(client, std::move(send), Qt::QueuedConnection);
        // Said after the post, so that the thread, seeing it, finds the call queued.
        if (thread)
            thread->requestQueued();
    });
}

bool DravoDeviceCommunicator::postToClient(std::function<void(TcpClient*)> call)
{
    // Under the lock, so that the client is the current one: its end has not
    // been posted yet.
    std::lock_guard<std::mutex> lock(m_clientMutex);
    TcpClient* client = m_tcpClient;
    if (!client)
        return false;
    return m_clientPosts->invoke(client, [client, call = std::move(call)] { call(client); });
}

void DravoDeviceCommunicator::withdrawRequest(const std::shared_ptr<void>& table, int id)
{
    auto* pending = static_cast<PendingRequestTable*>(table.get());
    if (auto entry = pending->take(id)) {
        QLOG_DEBUG().noquote() << "DravoDeviceCommunicator - Request with ID " + QString::number(id)
                                      + " withdrawn: its command timed out";
        pending->complete(*entry, errorResponse(id, "DravoDeviceCommunicator: request withdrawn, its command timed out"));
    }
}

Json::Value DravoDeviceCommunicator::awaitResponse(std::future<Json::Value>& future)
{
    static Ostrabel::Device::SpinSite site;
    if (future.valid()) {
        auto ready = [&future] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        if (const auto worker = t_answeringWorker.lock())
            worker->helpUntil(site, ready, ANSWER_SPIN_TIME);
        else
            Ostrabel::Device::SpinWait::until(site, ready, ANSWER_SPIN_TIME);
    }
    return future.get();
}

QString DravoDeviceCommunicator::getHostName()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_tcpClient ? m_tcpClient->getHostName() : QString();
}

unsigned int DravoDeviceCommunicator::getSocketTimeOutMS()
{
    return m_socketResponseTimeoutMS;
}

bool DravoDeviceCommunicator::isConnected()
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_tcpClient && m_tcpClient->isConnected();
}

void DravoDeviceCommunicator::setReconnectPauseMs(int ms)
{
    m_reconnectPauseMs = ms;
}

void DravoDeviceCommunicator::setQuietConnectionFailure(bool quiet)
{
    m_quietConnectionFailure = quiet;
}

void DravoDeviceCommunicator::setQuietConnectionSuccess(bool quiet)
{
    m_quietConnectionSuccess = quiet;
}

void DravoDeviceCommunicator::setSingleConnectionAttempt(bool single)
{
    m_singleConnectionAttempt = single;
}

void DravoDeviceCommunicator::setSilenceBound(int ms)
{
    m_silenceBoundMs = ms;
}

qint64 DravoDeviceCommunicator::silentForMs()
{
    std::shared_ptr<Silence> silence;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        silence = m_silence;
    }
    const qint64 since = silence ? silence->since.load() : -1;
    return since < 0 ? -1 : Silence::now() - since;
}

void DravoDeviceCommunicator::establishConnection(const std::string& uri, unsigned short port,
                                                  unsigned int timeoutSeconds, unsigned int socketResponseTimeoutMS)
{
    // A second call replaces the connection of the first. Requests still
    // waiting on the old one, or queued to its client, would never be answered.
    if (detachClient("replaced"))
        failAllPending("DravoDeviceCommunicator: connection to " + m_host.toStdString() + " replaced");

    m_uri = uri;
    m_port = port;
    m_timeoutSeconds = timeoutSeconds;
    m_socketResponseTimeoutMS = socketResponseTimeoutMS;
    m_host = QStringLiteral("%1:%2").arg(QString::fromStdString(uri)).arg(port);
    // A new connection starts a new stream, read by reads of its own.
    auto reception = std::make_shared<Reception>(*this);

    auto* thread = new TcpClientThread;
    // The thread's object goes (see below) where the communicator lives, not
    // where the connection was started.
    if (thread->thread() != this->thread())
        thread->moveToThread(this->thread());
    auto* client = new TcpClient;
    client->setSocketResponseTimeout(int(socketResponseTimeoutMS));
    client->setSingleConnectAttempt(m_singleConnectionAttempt);
    client->initialize();
    auto silence = std::make_shared<Silence>(m_silenceBoundMs);
    if (m_silenceBoundMs > 0) {
        // Moves to the transport thread with the client.
        silence->timer = new QTimer(client);
        silence->timer->setSingleShot(true);
    }
    auto link = std::make_shared<Link>(this);
    client->setProcessReadDataCallback([reception, silence, link](const QByteArray& data) {
        if (silence->heard()) {
            std::lock_guard<std::mutex> lock(link->mutex);
            if (DravoDeviceCommunicator* owner = link->owner)
                emit owner->answered();
        }
        reception->read(data);
    });
    client->moveToThread(thread);
    thread->start();

    if (silence->timer) {
        // Holds the silence weakly: the silence holds it.
        silence->check = [link, weak = std::weak_ptr<Silence>(silence), host = m_host] {
            const auto held = weak.lock();
            if (!held || !held->boundPassed())
                return;
            std::lock_guard<std::mutex> lock(link->mutex);
            DravoDeviceCommunicator* owner = link->owner;
            if (!owner)
                return;
            QLOG_DEBUG().noquote() << QStringLiteral("DravoDeviceCommunicator: nothing heard from %1 for %2 ms while "
                                                     "requests waited")
                                          .arg(host)
                                          .arg(held->boundMs);
            emit owner->answersStopped();
        };
        connect(silence->timer, &QTimer::timeout, client, silence->check, Qt::DirectConnection);
    }
    const QString host = m_host;
    const QsLogging::Level failureLevel = m_quietConnectionFailure ? QsLogging::DebugLevel : QsLogging::ErrorLevel;
    const QsLogging::Level successLevel = m_quietConnectionSuccess ? QsLogging::DebugLevel : QsLogging::InfoLevel;

    connect(
        client, &TcpClient::failedToEstablishConnection, client,
        [link, failureLevel](const QString& uri, ushort port, uint timeout, const QString& error) {
            std::lock_guard<std::mutex> lock(link->mutex);
            DravoDeviceCommunicator* owner = link->owner;
            if (!owner)
                return;
            QLOG_AT_LEVEL(failureLevel).noquote()
                << QStringLiteral("Failed to establish a connection to %1:%2 within %3s. Error: %4")
                       .arg(uri)
                       .arg(port)
                       .arg(timeout)
                       .arg(error);
            emit owner->communicatorFailedToEstablishConnection(uri, port, timeout, error);
        },
        Qt::DirectConnection);
    connect(
        client, &TcpClient::successfullyEstablishedConnection, this,
        [link, successLevel](const QString& uri, ushort port) {
            // On the communicator's thread, which is also the one that clears owner.
            DravoDeviceCommunicator* owner = link->owner;
            if (!owner)
                return;
            QLOG_AT_LEVEL(successLevel).noquote() << QStringLiteral("DravoDeviceCommunicator: Successfully connected to server %1:%2")
                                         .arg(uri)
                                         .arg(port);
            emit owner->communicatorSuccessfullyEstablishedConnection(uri, port);
        },
        Qt::AutoConnection);
    connect(
        client, &TcpClient::errorCode, client,
        [link, host, silence](QAbstractSocket::SocketError code) {
            if (code != QAbstractSocket::SocketTimeoutError)
                return;
            std::lock_guard<std::mutex> lock(link->mutex);
            DravoDeviceCommunicator* owner = link->owner;
            if (!owner)
                return;
            // Counted, and told by the owner: a projector that stops
            // answering times out every request it is sent.
            ++silence->timeouts;
            silence->lastSendTimedOut = true;
            QLOG_DEBUG().noquote() << "DravoDeviceCommunicator: controller socket timeout on " + host;
            emit owner->requestTimeout();
        },
        Qt::DirectConnection);
    connect(
        client, &TcpClient::disconnected, client,
        [link, host] {
            std::lock_guard<std::mutex> lock(link->mutex);
            DravoDeviceCommunicator* owner = link->owner;
            if (!owner)
                return;
            QLOG_WARN().noquote() << "DravoDeviceCommunicator: controller socket disconnected from " + host;
            owner->failAllPending("DravoDeviceCommunicator: connection to " + host.toStdString() + " lost");
            emit owner->communicatorLostConnection();
        },
        Qt::DirectConnection);
    // A failed send is completed on the transport thread, so that it does not
    // depend on the owner's thread handling events.
    connect(
        client, &TcpClient::failedToSend, client,
        [link, silence](QByteArray bytes, QString message) {
            const bool timedOut = silence->lastSendTimedOut.exchange(false);
            std::lock_guard<std::mutex> lock(link->mutex);
            if (DravoDeviceCommunicator* owner = link->owner)
                owner->writeFailed(bytes, message, timedOut ? QsLogging::DebugLevel : QsLogging::ErrorLevel);
        },
        Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater, Qt::QueuedConnection);

    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        m_tcpClient = client;
        m_tcpClientThread = thread;
        m_clientPosts = thread->posts();
        m_link = link;
        m_silence = silence;
        m_reception = reception;
        // stopWatches() may have come since the reception was made.
        if (m_watchesStopped)
            reception->dispatcher.stopWatches();
    }
    postToClient([uri = QString::fromStdString(uri), port, timeoutSeconds](TcpClient* connecting) {
        connecting->establishConnection(uri, port, timeoutSeconds);
    });
}

bool DravoDeviceCommunicator::detachClient(const char* reason)
{
    TcpClient* client;
    TcpClientThread* thread;
    std::shared_ptr<PostGate> posts;
    std::shared_ptr<Link> link;
    std::shared_ptr<Reception> reception;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        client = m_tcpClient;
        thread = m_tcpClientThread;
        posts.swap(m_clientPosts);
        link.swap(m_link);
        reception.swap(m_reception);
        m_silence.reset();
        m_tcpClient = nullptr;
        m_tcpClientThread = nullptr;
    }
    if (client) {
        // Nothing read from here on reaches this communicator, and a read in
        // flight is not waited for: it ends on the transport thread, with
        // what it uses, and hands nothing on.
        client->releaseProcessReadDataCallback();
        // A send of the old connection waiting for its answer ends now.
        client->stopWaiting();
    }
    if (reception)
        reception->end();
    if (link) {
        // Waits for a signal handler of the old client that is running
        // right now (each is short: it tells, it reads nothing).
        std::lock_guard<std::mutex> lock(link->mutex);
        link->owner = nullptr;
    }
    if (client) {
        QLOG_DEBUG().noquote() << QStringLiteral("DravoDeviceCommunicator: releasing the connection to %1 (%2)")
                                      .arg(m_host)
                                      .arg(reason);
        client->disconnect();
        QObject::disconnect(this, nullptr, client, nullptr);
    }
    if (client) {
        // The client ends on its own thread once that thread is done with
        // what is queued to it already (the farewell) and with a read in
        // flight; the thread's loop ends with it, and the client is deleted
        // as the thread finishes, which it does only once this post has
        // returned. A thread whose loop is over already (the program's end
        // stopped it) runs nothing more: the client stays with it, and
        // nothing is posted to it.
        posts->invoke(client, [client, thread] {
            client->deleteLater();
            thread->quit();
        });
    }
    return client != nullptr;
}

void DravoDeviceCommunicator::reconnect()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    detachClient("reconnecting");
    failAllPending("DravoDeviceCommunicator: connection to " + m_host.toStdString()
                   + " replaced by a reconnection");

    QEventLoop pause;
    QTimer::singleShot(m_reconnectPauseMs, &pause, &QEventLoop::quit);
    pause.exec();

    establishConnection(m_uri, m_port, m_timeoutSeconds, m_socketResponseTimeoutMS);
}

void DravoDeviceCommunicator::failAllPending(const std::string& reason)
{
    if (!m_pendingRequests)
        return;
    const auto entries = m_pendingRequests->takeAll();
    if (entries.empty())
        return;
    QLOG_DEBUG().noquote() << QStringLiteral("DravoDeviceCommunicator - Completing %1 pending request(s): %2")
                                  .arg(entries.size())
                                  .arg(QString::fromStdString(reason));
    for (const auto& [id, entry] : entries)
        m_pendingRequests->complete(*entry, errorResponse(id, reason));
}

QList<QByteArray> DravoDeviceCommunicator::splitRawData(const QByteArray& data)
{
    QList<QByteArray> result;
    if (data.isEmpty() || !data.contains('\0'))
        return result;
    const QList<QByteArray> pieces = data.split('\0');
    const bool endsWithNul = data.endsWith('\0');
    for (int i = 0; i < pieces.size(); ++i) {
        const QByteArray& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        if (i == pieces.size() - 1 && !endsWithNul)
            result.append(piece);
        else
            result.append(piece + QByteArray(1, '\0'));
    }
    return result;
}

void DravoDeviceCommunicator::removeWatchListener(const std::string& code)
{
    // The connection is ending: nothing but its farewell goes out.
    if (m_sendingEnded)
        return;
    auto protocol = Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    if (!protocol)
        return;
    Json::Value params(Json::objectValue);
    params["code"] = code;
    std::string request;
    protocol->buildJsonRequest(request, "control:removeListener", params);
    postToClient([bytes = QByteArray(request.data(), int(request.size()))](TcpClient* client) {
        client->sendData(bytes);
    });
}

void DravoDeviceCommunicator::removeAllWatchListeners()
{
    if (m_sendingEnded)
        return;
    auto protocol = Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    if (!protocol)
        return;
    std::string request;
    protocol->getRequestString(request, "removeAllListeners");
    const QByteArray bytes(request.data(), int(request.size()));
    TcpClient* own = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        if (QThread::currentThread() == m_tcpClientThread)
            own = m_tcpClient;
    }
    if (own) {
        // The client's own thread sends it at once: it could not wait for a
        // call queued behind itself.
        own->sendData(bytes);
        return;
    }
    // Held by the call alone: ready once the call has run, or once it has
    // gone unrun (its connection ended first).
    auto sent = std::make_shared<std::promise<void>>();
    std::future<void> done = sent->get_future();
    const bool posted = postToClient([bytes, sent = std::move(sent)](TcpClient* client) {
        client->sendData(bytes);
        sent->set_value();
    });
    if (posted)
        done.wait();
}

void DravoDeviceCommunicator::stopWatches()
{
    m_watchesStopped = true;
    std::lock_guard<std::mutex> lock(m_clientMutex);
    if (m_reception)
        m_reception->dispatcher.stopWatches();
}

void DravoDeviceCommunicator::writeFailed(const QByteArray& failedBytes, QString errMsg)
{
    writeFailed(failedBytes, std::move(errMsg), QsLogging::ErrorLevel);
}

void DravoDeviceCommunicator::writeFailed(const QByteArray& failedBytes, QString errMsg, QsLogging::Level level)
{
    QByteArray text = failedBytes;
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    QLOG_AT_LEVEL(level).noquote() << "DravoDeviceCommunicator - Failed to write DVJ to socket(" + m_host + ") : "
                                  + loggableRequest(failedBytes);

    Json::Value request;
    try {
        auto protocol = Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
        if (!protocol)
            throw std::runtime_error("no protocol handler");
        request = protocol->parseResponseString(text.toStdString());
    } catch (const std::exception&) {
        QLOG_DEBUG() << "DravoDeviceCommunicator: unable to parse outgoing failed DVJ bytes into JSON";
        return;
    }

    int id = INVALID_MESSAGE_ID;
    try {
        id = msgGetId(request);
    } catch (const std::exception&) {
        id = INVALID_MESSAGE_ID;
    }
    if (id != INVALID_MESSAGE_ID) {
        auto entry = m_pendingRequests ? m_pendingRequests->take(id) : nullptr;
        if (!entry)
            return;
        m_pendingRequests->complete(*entry, errorResponse(id, errMsg.toStdString()));
        QLOG_DEBUG().noquote() << "DravoDeviceCommunicator - Removed pending request from queue with ID: "
                                      + QString::number(id);
        return;
    }
    QLOG_WARN() << "DravoDeviceCommunicator - Unable to parse request ID from failed outgoing DVJ call. Pending "
                   "request may still exist in queue";
}

int DravoDeviceCommunicator::msgGetId(const Json::Value& message)
{
    return messageId(message);
}

std::string DravoDeviceCommunicator::msgGetNotificationCode(const Json::Value& message)
{
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(message, "params") || !JsonRead::isMember(params, "code"))
        return {};
    return JsonRead::asString(JsonRead::member(params, "code"));
}

} // namespace Tavrenna::DravoDevice
