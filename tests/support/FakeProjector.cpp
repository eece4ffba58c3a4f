/*
 * A fake projector for tests: a TCP server on its own QThread that splits incoming bytes on NUL
 * into JSON messages, records each one, and answers, holds, ignores or closes according to rules
 * keyed by method and params.code. Calls from the test thread run on the projector's thread
 * through onThread and block until done, while recordings and rules sit under one mutex whose
 * condition variable wakes the waitFor methods. Replies are built only when sent, so a Reply's
 * builder sees the request it answers. The same thread and context also host an optional serial
 * listener and web server, made on first start.
 */
#include "tests/support/FakeProjector.h"

#include "tests/support/AddressClaim.h"
#include "tests/support/FakeHttpListener.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "tests/support/FakeSerialListener.h"

#include <json/reader.h>
#include <json/writer.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

namespace Belvane::Testing {

// ---------------------------------------------------------------- Reply

Reply Reply::result(const Json::Value& value)
{
    // The builder ignores the request and gives {"result": value}; response() adds id and jsonrpc
    // afterwards.
    return message([value](const Json::Value&) {
        Json::Value m(Json::objectValue);
        m["result"] = value;
        return m;
    });
}

// For example, error(-32601, "Method not found") becomes {"error":{"code":-32601,"message":"Method
// not found"}}, with id and jsonrpc added when it is sent.
Reply Reply::error(int code, const std::string& text)
{
    Json::Value e(Json::objectValue);
    e["code"] = code;
    e["message"] = text;
    return errorValue(e);
}

Reply Reply::errorValue(const Json::Value& value)
{
    return message([value](const Json::Value&) {
        Json::Value m(Json::objectValue);
        m["error"] = value;
        return m;
    });
}

// fn runs at answer time with the parsed request, so a result can depend on its params.
Reply Reply::resultOf(std::function<Json::Value(const Json::Value&)> fn)
{
    return message([fn](const Json::Value& request) {
        Json::Value m(Json::objectValue);
        m["result"] = fn(request);
        return m;
    });
}

// The base of the other factories: kind Answer with the builder, with no notifications and the
// other fields at their defaults.
Reply Reply::message(std::function<Json::Value(const Json::Value&)> makeMessage)
{
    Reply r;
    r.kind = Kind::Answer;
    r.makeResponse = std::move(makeMessage);
    return r;
}

// Only the kind changes, so then's builder and notifications are kept; handle() parks the reply
// until releaseHeld answers it.
Reply Reply::hold(Reply then)
{
    then.kind = Kind::Hold;
    return then;
}

// No builder: handle() records the request and writes nothing back.
Reply Reply::silent()
{
    Reply r;
    r.kind = Kind::Silent;
    return r;
}

// handle() drops the socket's buffer and disconnects, so complete messages still waiting in that
// buffer are never handled.
Reply Reply::closeConnection()
{
    Reply r;
    r.kind = Kind::Close;
    return r;
}

// Returns *this so that it can be chained onto a factory; the notifications are framed ahead of
// the response each time the reply is sent.
Reply& Reply::withNotificationsBefore(std::vector<Json::Value> notifications, bool inOneWrite)
{
    notificationsBefore = std::move(notifications);
    oneWrite = inOneWrite;
    return *this;
}

// ---------------------------------------------------------------- helpers

namespace {

// Gives an empty string when object is not an object, or when the key is missing or not a string.
std::string textMember(const Json::Value& object, const char* key)
{
    if (!object.isObject())
        return {};
    const Json::Value* v = object.find(key, key + std::strlen(key));
    return v && v->isString() ? v->asString() : std::string();
}

// Gives 0 for a missing or non-integer id, which is also the id a held reply is then released by.
int idOf(const Json::Value& message)
{
    if (!message.isObject())
        return 0;
    const Json::Value* v = message.find("id", "id" + 2);
    return v && v->isInt() ? v->asInt() : 0;
}

// Reads params.code as text; empty when there is no params or it has no string code.
std::string codeOf(const Json::Value& message)
{
    if (!message.isObject())
        return {};
    const Json::Value* params = message.find("params", "params" + 6);
    return params ? textMember(*params, "code") : std::string();
}

// Joins with the 0x1f separator so that a method/code pair cannot collide with another split, and
// an empty code gives the method-only key.
std::string ruleKey(const std::string& method, const std::string& code)
{
    return method + '\x1f' + code;
}

} // namespace

// Compact JSON followed by a NUL, the delimiter read() splits on.
QByteArray FakeProjector::frame(const Json::Value& message)
{
    Json::FastWriter writer;
    QByteArray bytes = QByteArray::fromStdString(writer.write(message));
    bytes.append('\0');
    return bytes;
}

// ---------------------------------------------------------------- Impl

struct Held {
    // socket is a QPointer: once the connection's socket is deleted it reads null, and write() and
    // release() skip it.
    int id = 0;
    QPointer<QTcpSocket> socket;
    Json::Value request;
    Reply reply;
};

struct FakeProjector::Impl {
    QHostAddress address;
    unsigned short port = 0;

    QThread thread;
    QObject* context = nullptr;     // lives on thread; owns the server and sockets
    QTcpServer* server = nullptr;   // touched on thread only
    FakeSerialListener* serial = nullptr; // child of context; made on thread by startSerial
    // Bytes of a message whose NUL has not come yet, per socket; an entry also marks the socket as
    // live for read() and sockets().
    std::map<QTcpSocket*, QByteArray> buffers; // on thread only

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Reply> rules;
    // Used for any method with no rule of its own.
    Reply defaultReply = Reply::error(-32601, "Method not found");
    // 0 or less writes each write whole; otherwise write() cuts larger ones into pieces this size,
    // chunkPauseMs apart.
    int chunkSize = 0;
    int chunkPauseMs = 2;
    // Every byte received on every connection, in arrival order, parsed or not.
    QByteArray raw;
    std::vector<ReceivedRequest> received;
    std::vector<Held> held;
    int open = 0;
    int accepted = 0;
    bool listening = false;
    // Held from the first listen to the end, also while not listening: the
    // address stays this projector's, and its connections stay refused.
    AddressClaim claim; // on thread only
    std::unique_ptr<FakeHttpListener> http; // made on thread by startHttp

    // Runs fn on the projector's thread and waits for it.
    template <typename F>
    void onThread(F&& fn)
    {
        // Calling directly on the projector's own thread is required: a blocking queued call to
        // that same thread would wait on itself forever.
        if (QThread::currentThread() == &thread)
            fn();
        else
            QMetaObject::invokeMethod(context, std::forward<F>(fn), Qt::BlockingQueuedConnection);
    }

    template <typename Pred>
    bool waitFor(int timeoutMs, Pred pred)
    {
        // The predicate is checked under mutex; false means it still failed when the timeout ran
        // out.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }

    // ---- on the projector's thread ----

    bool listen()
    {
        // Already listening: returns at once and leaves the claim as it is.
        if (server->isListening())
            return true;
        unsigned short wanted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            wanted = port;
        }
        // A fixed port is claimed before it is bound; a port the system
        // picks, once it is known.
        const bool claimedNow = !claim.held() && wanted != 0;
        // A fixed port that cannot be claimed is not bound at all.
        if (claimedNow && !claim.claim(address.toString(), wanted))
            return false;
        // With port 0 the claim follows the bind, using the port the system picked; a failed bind
        // releases only a claim made in this call, so one kept from an earlier listen stays.
        const bool ok = server->listen(address, wanted);
        if (ok && !claim.held())
            claim.claim(address.toString(), server->serverPort());
        else if (!ok && claimedNow)
            claim.release();
        std::lock_guard<std::mutex> lock(mutex);
        // On failure port keeps the wanted value, and listening turns false.
        if (ok)
            port = server->serverPort();
        listening = ok;
        return ok;
    }

    // Drains every pending connection; numbers start at 1, so the first accepted connection is 1.
    void accept()
    {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setParent(context);
            int connection;
            {
                std::lock_guard<std::mutex> lock(mutex);
                connection = ++accepted;
                ++open;
            }
            changed.notify_all();
            // Creates the socket's empty buffer, marking it live.
            buffers[socket];
            QObject::connect(socket, &QTcpSocket::readyRead, context,
                             [this, socket, connection] { read(socket, connection); });
            // Decrements open for each disconnect and frees the socket later, because the signal
            // comes from inside the socket's own code.
            QObject::connect(socket, &QTcpSocket::disconnected, context, [this, socket] {
                buffers.erase(socket);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    --open;
                }
                changed.notify_all();
                socket->deleteLater();
            });
        }
    }

    // raw gets the bytes before any splitting, so malformed input is still seen. For example
    // "A\0\0B" handles A, skips the empty message and keeps B until its NUL arrives.
    void read(QTcpSocket* socket, int connection)
    {
        const QByteArray bytes = socket->readAll();
        {
            std::lock_guard<std::mutex> lock(mutex);
            raw += bytes;
        }
        changed.notify_all();
        QByteArray& buffer = buffers[socket];
        buffer += bytes;
        int nul;
        while ((nul = buffer.indexOf('\0')) >= 0) {
            const QByteArray text = buffer.left(nul);
            buffer.remove(0, nul + 1);
            if (text.trimmed().isEmpty())
                continue;
            handle(socket, connection, text);
            // A Close reply erased this socket's buffer, so buffer now refers to a removed entry
            // and the loop must stop.
            if (!buffers.count(socket))
                return; // closed by a rule
        }
    }

    // Every message is recorded, even one that does not parse (empty method and code, id 0),
    // before its reply is chosen; only afterwards is an unparsed one left unanswered.
    void handle(QTcpSocket* socket, int connection, const QByteArray& text)
    {
        ReceivedRequest request;
        request.receivedAt = std::chrono::steady_clock::now();
        request.text = text;
        request.connection = connection;
        Json::Reader reader;
        if (!reader.parse(text.constData(), text.constData() + text.size(), request.message))
            request.message = Json::Value();
        request.method = textMember(request.message, "method");
        request.code = codeOf(request.message);
        request.id = idOf(request.message);

        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(request);
            // Lookup order: the exact method and code, then the method with any code, then
            // defaultReply; the Reply is copied, so later rule changes do not touch it.
            auto rule = rules.find(ruleKey(request.method, request.code));
            if (rule == rules.end())
                rule = rules.find(ruleKey(request.method, std::string()));
            reply = rule != rules.end() ? rule->second : defaultReply;
        }
        changed.notify_all();
        if (request.message.isNull())
            return;

        switch (reply.kind) {
        case Reply::Kind::Silent:
            break;
        case Reply::Kind::Close:
            buffers.erase(socket);
            socket->disconnectFromHost();
            break;
        case Reply::Kind::Hold: {
            Held h{request.id, socket, request.message, reply};
            {
                std::lock_guard<std::mutex> lock(mutex);
                held.push_back(h);
            }
            changed.notify_all();
            break;
        }
        case Reply::Kind::Answer:
            answer(socket, request.message, reply);
            break;
        }
    }

    // Without a builder the message is {}; id and jsonrpc are added only where the builder left
    // them out, and a message that is not an object goes out unchanged.
    static Json::Value response(const Json::Value& request, const Reply& reply)
    {
        Json::Value message = reply.makeResponse ? reply.makeResponse(request) : Json::Value(Json::objectValue);
        if (message.isObject()) {
            if (!message.isMember("id"))
                message["id"] = request["id"];
            if (!message.isMember("jsonrpc"))
                message["jsonrpc"] = "2.0";
        }
        return message;
    }

    // Notifications first, then the response; oneWrite joins them into one write() call, which
    // chunking can still cut up.
    void answer(QTcpSocket* socket, const Json::Value& request, const Reply& reply)
    {
        std::vector<QByteArray> writes;
        for (const Json::Value& n : reply.notificationsBefore)
            writes.push_back(frame(n));
        writes.push_back(frame(response(request, reply)));
        if (reply.oneWrite) {
            QByteArray all;
            for (const QByteArray& w : writes)
                all += w;
            write(socket, all);
        } else {
            for (const QByteArray& w : writes)
                write(socket, w);
        }
    }

    // Does nothing for a null or unconnected socket, as with a held answer whose connection has
    // since closed.
    void write(QTcpSocket* socket, const QByteArray& bytes)
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        int size, pause;
        {
            std::lock_guard<std::mutex> lock(mutex);
            size = chunkSize;
            pause = chunkPauseMs;
        }
        if (size <= 0 || bytes.size() <= size) {
            socket->write(bytes);
            socket->flush();
            return;
        }
        // For example chunkSize 10 and 25 bytes gives pieces of 10, 10 and 5, each waited on for
        // up to 100 ms and followed by the pause, blocking the projector's thread meanwhile.
        for (int offset = 0; offset < bytes.size(); offset += size) {
            socket->write(bytes.mid(offset, size));
            socket->flush();
            socket->waitForBytesWritten(100);
            if (pause > 0)
                QThread::msleep(pause);
        }
    }

    // A copy, so that writing to or disconnecting a socket, which can erase its buffer entry, does
    // not break a loop over it.
    std::vector<QTcpSocket*> sockets() const
    {
        std::vector<QTcpSocket*> out;
        for (const auto& entry : buffers)
            out.push_back(entry.first);
        return out;
    }

    // A projector has a connection as soon as the system has made it: one
    // whose event this thread has yet to handle is taken in now, before it
    // is counted, written to, closed, or lost with the listener.
    void takeInPending()
    {
        // A zero timeout never blocks; the loop stops once no connection waits or the server has
        // closed.
        while (server->isListening() && server->waitForNewConnection(0)) {
        }
    }

    // The same bytes go to every live connection, pending ones included.
    void writeAll(const QByteArray& bytes)
    {
        takeInPending();
        for (QTcpSocket* s : sockets())
            write(s, bytes);
    }

    // Each id takes the first held entry with that id; ids not held are skipped, and a repeated id
    // takes the next entry with it.
    void release(const std::vector<int>& ids, bool oneWrite)
    {
        std::vector<Held> toAnswer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int id : ids) {
                for (auto it = held.begin(); it != held.end(); ++it) {
                    if (it->id == id) {
                        toAnswer.push_back(*it);
                        held.erase(it);
                        break;
                    }
                }
            }
        }
        // Entries are removed under the lock before anything is written, so heldIds() and waiters
        // already see them gone.
        changed.notify_all();
        if (!oneWrite) {
            for (const Held& h : toAnswer)
                answer(h.socket, h.request, h.reply);
            return;
        }
        // One write per connection, holding every answer for it in order.
        std::map<QTcpSocket*, QByteArray> merged;
        std::vector<QTcpSocket*> order;
        for (const Held& h : toAnswer) {
            if (!h.socket)
                continue;
            if (!merged.count(h.socket))
                order.push_back(h.socket);
            QByteArray& bytes = merged[h.socket];
            for (const Json::Value& n : h.reply.notificationsBefore)
                bytes += frame(n);
            bytes += frame(response(h.request, h.reply));
        }
        for (QTcpSocket* s : order)
            write(s, merged[s]);
    }
};

// ---------------------------------------------------------------- FakeProjector

FakeProjector::FakeProjector(int lastOctet, unsigned short port)
    : FakeProjector(QStringLiteral("127.0.0.%1").arg(lastOctet), port)
{
}

// context is made without a parent and moved before the thread starts; the server is made on the
// thread so its events run there. listen()'s result is not returned; isListening() reports it.
FakeProjector::FakeProjector(const QString& address, unsigned short port) : d(std::make_unique<Impl>())
{
    d->address = QHostAddress(address);
    d->port = port;
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("FakeProjector"));
    d->thread.start();
    d->onThread([this] {
        d->server = new QTcpServer(d->context);
        QObject::connect(d->server, &QTcpServer::newConnection, d->context, [this] { d->accept(); });
        d->listen();
    });
}

// The web server goes before context, since its server and sockets are children of context;
// deleting context also deletes the serial listener. The thread quits only after all this has run
// on it.
FakeProjector::~FakeProjector()
{
    d->onThread([this] {
        for (QTcpSocket* s : d->sockets())
            s->abort();
        d->buffers.clear();
        d->http.reset();
        delete d->context; // the server and the sockets with it
        d->context = nullptr;
    });
    d->thread.quit();
    d->thread.wait();
}

QString FakeProjector::address() const
{
    return d->address.toString();
}

unsigned short FakeProjector::port() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->port;
}

bool FakeProjector::isListening() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->listening;
}

// Pending connections are taken in first so they survive the listener; connections already open
// stay open.
void FakeProjector::stopListening()
{
    d->onThread([this] {
        d->takeInPending();
        d->server->close();
        std::lock_guard<std::mutex> lock(d->mutex);
        d->listening = false;
    });
}

bool FakeProjector::startListening()
{
    bool ok = false;
    d->onThread([this, &ok] { ok = d->listen(); });
    return ok;
}

void FakeProjector::on(const std::string& method, Reply reply)
{
    on(method, std::string(), std::move(reply));
}

// Replaces any earlier rule for the same method and code, from the next request handled.
void FakeProjector::on(const std::string& method, const std::string& code, Reply reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->rules[ruleKey(method, code)] = std::move(reply);
}

void FakeProjector::setDefaultReply(Reply reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->defaultReply = std::move(reply);
}

void FakeProjector::setChunking(int chunkSize, int pauseMs)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->chunkSize = chunkSize;
    d->chunkPauseMs = pauseMs;
}

std::vector<int> FakeProjector::heldIds() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<int> ids;
    for (const Held& h : d->held)
        ids.push_back(h.id);
    return ids;
}

bool FakeProjector::waitForHeld(size_t count, int timeoutMs)
{
    return d->waitFor(timeoutMs, [this, count] { return d->held.size() >= count; });
}

void FakeProjector::releaseHeld(const std::vector<int>& idsInOrder, bool oneWrite)
{
    d->onThread([this, idsInOrder, oneWrite] { d->release(idsInOrder, oneWrite); });
}

void FakeProjector::releaseAllHeld(bool oneWrite)
{
    // A snapshot in arrival order; entries held after it are not released.
    releaseHeld(heldIds(), oneWrite);
}

// No id, so it goes out as a notification, to every connection.
void FakeProjector::notify(const std::string& method, const Json::Value& params)
{
    Json::Value message(Json::objectValue);
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    message["params"] = params;
    sendMessages({message});
}

// oneWrite joins all messages into one write per connection; otherwise each message is sent to all
// connections before the next.
void FakeProjector::sendMessages(const std::vector<Json::Value>& messages, bool oneWrite)
{
    d->onThread([this, messages, oneWrite] {
        if (oneWrite) {
            QByteArray all;
            for (const Json::Value& m : messages)
                all += frame(m);
            d->writeAll(all);
        } else {
            for (const Json::Value& m : messages)
                d->writeAll(frame(m));
        }
    });
}

void FakeProjector::sendRaw(const QByteArray& bytes)
{
    d->onThread([this, bytes] { d->writeAll(bytes); });
}

void FakeProjector::closeConnections()
{
    d->onThread([this] {
        d->takeInPending();
        for (QTcpSocket* s : d->sockets())
            s->disconnectFromHost();
    });
}

// The serial listener is made once, on the thread and under context; later calls only listen
// again.
bool FakeProjector::startSerial(unsigned short port)
{
    bool ok = false;
    d->onThread([this, port, &ok] {
        if (!d->serial)
            d->serial = new FakeSerialListener(d->context, d->address);
        ok = d->serial->listen(port);
    });
    return ok;
}

unsigned short FakeProjector::serialPort() const
{
    // These serial calls give 0, empty or false, or do nothing, until startSerial has made the
    // listener.
    return d->serial ? d->serial->port() : 0;
}

void FakeProjector::onSerial(std::function<QByteArray(const QByteArray&)> reply)
{
    if (d->serial)
        d->serial->setReply(std::move(reply));
}

QByteArray FakeProjector::serialReceived() const
{
    return d->serial ? d->serial->received() : QByteArray();
}

bool FakeProjector::waitForSerialReceived(int bytes, int timeoutMs)
{
    return d->serial && d->serial->waitForReceived(bytes, timeoutMs);
}

void FakeProjector::sendSerialRaw(const QByteArray& bytes)
{
    d->onThread([this, bytes] {
        if (d->serial)
            d->serial->send(bytes);
    });
}

void FakeProjector::closeSerialConnections()
{
    d->onThread([this] {
        if (d->serial)
            d->serial->closeConnections();
    });
}

int FakeProjector::openSerialConnections() const
{
    return d->serial ? d->serial->openConnections() : 0;
}

bool FakeProjector::waitForOpenSerialConnections(int count, int timeoutMs)
{
    return d->serial && d->serial->waitForOpenConnections(count, timeoutMs);
}

QByteArray FakeProjector::rawReceived() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->raw;
}

std::vector<ReceivedRequest> FakeProjector::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->received;
}

std::vector<ReceivedRequest> FakeProjector::requests(const std::string& method) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<ReceivedRequest> out;
    for (const ReceivedRequest& r : d->received)
        if (r.method == method)
            out.push_back(r);
    return out;
}

// nth counts from 0 among requests with this method; found stays empty if the wait times out.
std::optional<ReceivedRequest> FakeProjector::waitForRequest(const std::string& method, int timeoutMs, size_t nth)
{
    std::optional<ReceivedRequest> found;
    d->waitFor(timeoutMs, [&] {
        size_t seen = 0;
        for (const ReceivedRequest& r : d->received) {
            if (r.method == method && seen++ == nth) {
                found = r;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool FakeProjector::waitForRequestCount(size_t count, int timeoutMs)
{
    return d->waitFor(timeoutMs, [this, count] { return d->received.size() >= count; });
}

// Counts control:addListener requests with this params.code, received since the last
// clearRecordings.
bool FakeProjector::waitForWatch(const std::string& code, int timeoutMs, size_t count)
{
    return d->waitFor(timeoutMs, [&] {
        size_t seen = 0;
        for (const ReceivedRequest& r : d->received)
            seen += r.method == "control:addListener" && r.code == code ? 1 : 0;
        return seen >= count;
    });
}

int FakeProjector::openConnections() const
{
    // Pending connections are taken in first so the count includes them.
    d->onThread([this] { d->takeInPending(); });
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->open;
}

int FakeProjector::acceptedConnections() const
{
    d->onThread([this] { d->takeInPending(); });
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->accepted;
}

bool FakeProjector::waitForOpenConnections(int count, int timeoutMs)
{
    // Needs an exact count, unlike accepted's at-least, so it can also wait for connections to
    // drop.
    return d->waitFor(timeoutMs, [this, count] { return d->open == count; });
}

bool FakeProjector::waitForAcceptedConnections(int count, int timeoutMs)
{
    return d->waitFor(timeoutMs, [this, count] { return d->accepted >= count; });
}

void FakeProjector::clearRecordings()
{
    // Only raw bytes and requests are cleared; held replies, rules and connection counts stay.
    std::lock_guard<std::mutex> lock(d->mutex);
    d->raw.clear();
    d->received.clear();
}

// ---------------------------------------------------------------- web server

bool FakeProjector::startHttp(unsigned short port)
{
    // The web server is made once, sharing context and address; later calls only listen again.
    bool ok = false;
    d->onThread([this, port, &ok] {
        if (!d->http)
            d->http = std::make_unique<FakeHttpListener>(d->context, d->address);
        ok = d->http->listen(port);
    });
    return ok;
}

unsigned short FakeProjector::httpPort() const
{
    // Before startHttp these forwards give 0, empty or false, or do nothing.
    return d->http ? d->http->port() : 0;
}

void FakeProjector::onHttp(const QByteArray& method, const QString& path, HttpResponse response)
{
    if (d->http)
        d->http->on(method, path, std::move(response));
}

std::vector<HttpRequestRecord> FakeProjector::httpRequests() const
{
    return d->http ? d->http->requests() : std::vector<HttpRequestRecord>();
}

std::vector<HttpUpload> FakeProjector::httpUploads() const
{
    return d->http ? d->http->uploads() : std::vector<HttpUpload>();
}

bool FakeProjector::waitForHttpRequests(size_t count, int timeoutMs)
{
    return d->http && d->http->waitForRequests(count, timeoutMs);
}

bool FakeProjector::waitForHttpUploads(size_t count, int timeoutMs)
{
    return d->http && d->http->waitForUploads(count, timeoutMs);
}

int FakeProjector::acceptedHttpConnections() const
{
    return d->http ? d->http->acceptedConnections() : 0;
}

int FakeProjector::busyHttpConnections() const
{
    return d->http ? d->http->busyConnections() : 0;
}

int FakeProjector::maxBusyHttpConnections() const
{
    return d->http ? d->http->maxBusyConnections() : 0;
}

void FakeProjector::clearHttpRecordings()
{
    if (d->http)
        d->http->clearRecordings();
}

void FakeProjector::setHttpBodyReadLimit(qint64 bytes)
{
    // Runs on the projector's thread, where the web server's connections live.
    d->onThread([this, bytes] {
        if (d->http)
            d->http->setBodyReadLimit(bytes);
    });
}

void FakeProjector::resetHttpConnections()
{
    d->onThread([this] {
        if (d->http)
            d->http->resetConnections();
    });
}

} // namespace Belvane::Testing
