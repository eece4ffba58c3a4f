#include "app/serial/SerialCommunicator.h"

#include "app/wrapper/ProjectorInput.h"
#include "dravo/connection/TcpClientThread.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/Ipv4Address.h"
#include "transport/TcpClient.h"

#include <QMutexLocker>

#include <cstring>

using Tavrenna::DravoDevice::TcpClientThread;
using Tavrenna::Ostrabel::Communication::TcpClient;

SerialCommunicator::SerialCommunicator(QString& ipAddress_, unsigned short port_, QObject* parent)
    : QObject(parent)
    , port(port_)
    , ipAddress(ipAddress_)
{
    quietLook.setInterval(DROPPED_REPORT_QUIET_MS);
    connect(&quietLook, &QTimer::timeout, this, &SerialCommunicator::lookForQuiet);
}

SerialCommunicator::~SerialCommunicator()
{
    QObject::disconnect(this, nullptr, nullptr, nullptr);
    disconnectRequested = true;
    deleteTCPClient();
}

bool SerialCommunicator::isConnected()
{
    return connected;
}

QString SerialCommunicator::getIpAddress()
{
    QMutexLocker lock(&addressMutex);
    return ipAddress;
}

void SerialCommunicator::setIpAddress(const QString& newAddress)
{
    QMutexLocker lock(&addressMutex);
    if (ipAddress != newAddress)
        ipAddress = newAddress;
}

unsigned short SerialCommunicator::getCommandPort()
{
    return port;
}

void SerialCommunicator::establishConnection(unsigned int timeoutSeconds, unsigned int socketResponseTimeoutMs)
{
    if (connected)
        return;
    disconnectRequested = false;
    const QString address = getIpAddress();
    if (!PlatformSystem::isIpv4Address(address)) {
        QLOG_ERROR().noquote() << "Not opening a serial connection to \"" + address + "\": it is not an IPv4 address";
        emit errorOccurred(address, QStringLiteral("Not an IPv4 address"), true);
        return;
    }
    // An attempt still pending, or one that failed, gives way to this one.
    deleteTCPClient();
    reportDropped(true);

    auto* thread = new TcpClientThread;
    auto* newClient = new TcpClient(nullptr);
    newClient->setSocketResponseTimeout(int(socketResponseTimeoutMs));
    newClient->initialize();
    newClient->setProcessReadDataCallback([this](const QByteArray& bytes) { processReadData(bytes); });
    newClient->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    clientThread = thread;
    client = newClient;
    const quint64 number = ++clientNumber;

    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(this, &SerialCommunicator::newConnectionRequested, client, &TcpClient::establishConnection, unique);
    connect(this, &SerialCommunicator::newDataAvailable, client, qOverload<QByteArray>(&TcpClient::sendData), unique);
    connect(this, &SerialCommunicator::disconnectFromHost, client, &TcpClient::disconnectFromHost, unique);
    // What a released client reports after its release changes nothing.
    connect(
        client, &TcpClient::failedToEstablishConnection, this,
        [this, number](const QString& uri, ushort p, uint timeout, const QString& error) {
            if (number == clientNumber)
                connectionFailure(uri, p, timeout, error);
        },
        Qt::QueuedConnection);
    connect(
        client, &TcpClient::successfullyEstablishedConnection, this,
        [this, number](const QString& uri, ushort p) {
            if (number == clientNumber)
                connectionSuccess(uri, p);
        },
        Qt::QueuedConnection);
    connect(
        client, &TcpClient::disconnected, this,
        [this, number] {
            if (number == clientNumber)
                disconnected();
        },
        Qt::QueuedConnection);
    connect(
        client, &TcpClient::failedToSend, this,
        [this, number](QByteArray bytes, QString error) {
            if (number == clientNumber)
                writeFailed(bytes, error);
        },
        Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);

    emit newConnectionRequested(address, port, timeoutSeconds);
}

void SerialCommunicator::connectionSuccess(QString, unsigned short)
{
    const QString address = getIpAddress();
    QLOG_DEBUG().noquote() << "Successfully connected to serial command port " + address + ":" + QString::number(port);
    emit successfullyEstablishedConnection(address);
    connected = true;
}

void SerialCommunicator::connectionFailure(QString, unsigned short, unsigned int timeoutMs, QString error)
{
    const QString address = getIpAddress();
    QLOG_ERROR().noquote() << "Failed to establish a serial connection to " + address + ":" + QString::number(port)
                                  + " within " + QString::number(timeoutMs) + "s. Error: " + error;
    emit errorOccurred(address, error, true);
}

void SerialCommunicator::sendData(QString command)
{
    reportDropped(true);
    emit newDataAvailable(command.toUtf8());
}

void SerialCommunicator::processReadData(QByteArray incomingData)
{
    // Each NUL ends a reply, so a read that holds several replies hands on
    // each of them; what follows the last NUL is one more reply. NULs that
    // end nothing (padding after a reply, runs of NULs) make no reply.
    // Nothing is kept for the next read but the beginning of a run without
    // NUL that outgrew a reply's bound: a short reply split over two reads
    // comes as two. Each reply handed on costs the GUI thread a console line
    // and a log line, so past the command's bound the replies are only
    // counted.
    const QString address = getIpAddress();
    const char* const data = incomingData.constData();
    const int size = incomingData.size();
    QMutexLocker lock(&replyMutex);
    int from = 0;
    while (from < size) {
        const void* nul = std::memchr(data + from, '\0', std::size_t(size - from));
        const int stop = nul ? int(static_cast<const char*>(nul) - data) : size;
        const int length = stop - from;
        if (heldRunBytes > 0) {
            // The run held goes on up to this NUL, or through the whole read.
            heldRunBytes += length;
            if (nul)
                endHeldRun(address);
        } else if (!nul && length > ProjectorInput::REPLY_BYTES_KEPT) {
            heldRun = QByteArray(data + from, ProjectorInput::REPLY_BYTES_KEPT);
            heldRunBytes = length;
        } else if (length > 0) {
            handOn(address, std::string_view(data + from, std::size_t(length)), length);
        }
        from = stop + 1;
    }
    if ((repliesDropped > 0 || heldRunBytes > 0) && !quietLookStarted) {
        quietLookStarted = true;
        QMetaObject::invokeMethod(&quietLook, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
}

void SerialCommunicator::handOn(const QString& address, std::string_view beginning, qint64 wholeBytes)
{
    if (repliesShown < MAX_REPLIES_PER_COMMAND) {
        emit serialResponse(address, ProjectorInput::boundedReply(beginning, wholeBytes));
        ++repliesShown;
    } else {
        ++repliesDropped;
    }
}

void SerialCommunicator::endHeldRun(const QString& address)
{
    if (heldRunBytes == 0)
        return;
    handOn(address, std::string_view(heldRun.constData(), std::size_t(heldRun.size())), heldRunBytes);
    heldRun = QByteArray();
    heldRunBytes = 0;
    heldRunAtLastLook = 0;
}

void SerialCommunicator::lookForQuiet()
{
    {
        QMutexLocker lock(&replyMutex);
        const bool more = repliesDropped != droppedAtLastLook || heldRunBytes != heldRunAtLastLook;
        droppedAtLastLook = repliesDropped;
        heldRunAtLastLook = heldRunBytes;
        if (more)
            return;
    }
    reportDropped(false);
}

void SerialCommunicator::reportDropped(bool newCommand)
{
    const QString address = getIpAddress();
    qint64 dropped;
    {
        QMutexLocker lock(&replyMutex);
        endHeldRun(address);
        dropped = repliesDropped;
        repliesDropped = 0;
        droppedAtLastLook = 0;
        quietLookStarted = false;
        if (newCommand)
            repliesShown = 0;
    }
    quietLook.stop();
    if (dropped > 0) {
        emit errorOccurred(address,
                           QStringLiteral("%1 more replies to one command were dropped (at most %2 are shown)")
                               .arg(dropped)
                               .arg(MAX_REPLIES_PER_COMMAND),
                           false);
    }
}

void SerialCommunicator::writeFailed(QByteArray, QString errMsg)
{
    emit errorOccurred(getIpAddress(), errMsg, false);
}

void SerialCommunicator::disconnectClientFromHost()
{
    disconnectRequested = true;
    if (connected)
        emit disconnectFromHost();
    else
        deleteTCPClient();
}

void SerialCommunicator::disconnected()
{
    const QString address = getIpAddress();
    QLOG_DEBUG().noquote() << "Disconnected from serial command port " + address + ":" + QString::number(port);
    reportDropped(true);
    emit lostConnection(address, disconnectRequested);
    deleteTCPClient();
}

void SerialCommunicator::deleteTCPClient()
{
    if (client) {
        // Once this returns the callback is never called again.
        client->setProcessReadDataCallback({});
        // A connection attempt or a wait of it under way ends now, so that
        // its thread ends with it.
        client->stopWaiting();
        QObject::disconnect(this, nullptr, client, nullptr);
        client->disconnect();
        client->deleteLater();
        client = nullptr;
        ++clientNumber;
    }
    if (clientThread) {
        // It deletes itself once finished, and the client with its last events.
        clientThread->quit();
        clientThread = nullptr;
    }
    connected = false;
}
