#pragma once

// One TCP connection to one device. The client connects with retries until a
// time-out, writes request bytes and then waits for the device to answer, hands
// every received chunk to one callback and reports failures as signals. It does
// no framing: the owner cuts the byte stream into messages.
//
// Expected use: construct; setSocketResponseTimeout; initialize;
// setProcessReadDataCallback; moveToThread and start that thread; afterwards
// reach establishConnection, sendData(QByteArray) and disconnectFromHost only
// through queued connections. Detach the callback (empty function) before the
// client is deleted.

#include "platform/device/SpinWait.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;

namespace Tavrenna::Ostrabel::Communication {

class TcpClient : public QObject {
    Q_OBJECT

public:
    explicit TcpClient(QObject* parent = nullptr);
    ~TcpClient() override;

    // Creates the socket once and wires its signals; does nothing when a socket
    // exists. Throws Exceptions::DeviceException when no socket can be made.
    void initialize();

    // True while a socket exists and is connected. Safe from any thread.
    bool isConnected();

    // The peer's address while connected, else an empty text. Safe from any thread.
    QString getHostName() const;

    // Replaces the read callback; an empty function detaches. Waits while the
    // current callback runs; once this returns the old callback is never called.
    void setProcessReadDataCallback(std::function<void(const QByteArray&)> callback);

    // Detaches the read callback without waiting for a call of it that runs
    // right now: that call ends on the client's thread in its own time (so
    // whatever the callback uses must be held by the callback itself), and no
    // further call starts. For an owner that lets go of the connection while
    // the bytes it has received may still take a while to handle.
    void releaseProcessReadDataCallback();

    // How long a send waits for incoming bytes, in milliseconds (10000 by default).
    void setSocketResponseTimeout(int ms);

    // When set, establishConnection makes a single try that may wait the
    // whole time-out and makes no further one: for a quick look whether a
    // device that has been away answers again. Set before the client is
    // moved to its thread; off by default.
    void setSingleConnectAttempt(bool single);

    // For an owner that is letting go of the client: a send's wait for the
    // device to answer ends at once, and later sends write their bytes without
    // waiting for an answer; a connection attempt under way ends at once, in
    // a try or in the pause between tries, and no further try is made
    // (neither connection signal follows). Safe from any thread.
    void stopWaiting();

    // stopWaiting() for every client of the process, so that their threads
    // can end without waiting on any device: for the process's exit.
    static void stopWaitingEverywhere();

signals:
    void failedToEstablishConnection(const QString& uri, ushort port, uint timeoutInSeconds, const QString& error);
    void successfullyEstablishedConnection(const QString& uri, ushort port);
    void socketError(const QString& message);
    void disconnected();
    void failedToSend(QByteArray failedBytes, QString message) const;
    void errorCode(QAbstractSocket::SocketError errorCode);

public slots:
    // Writes the bytes, then waits up to the socket response time-out for the
    // device to send something. Throws DeviceWriteFailedException or
    // DeviceNotConnectedException when the bytes cannot go out or nothing comes
    // back in time.
    void sendData(const char* data, size_t length) const;
    // The same; failures are reported through failedToSend instead.
    void sendData(QByteArray newRequest) const;
    // Connects with retries until timeoutInSeconds (10 when 0) have passed
    // (one try only, see setSingleConnectAttempt). Blocks the client's thread
    // meanwhile, or until stopWaiting().
    void establishConnection(const QString& uri, ushort port, uint timeoutInSeconds = 0);
    // Aborts the socket at once; pending output is dropped.
    void disconnectFromHost();

private slots:
    void readFromSocket() const;

private:
    std::string getConnectedDeviceDescription() const;
    void updatePeer();
    // Waits for incoming bytes up to the socket response time-out, or until
    // stopWaiting(); true when bytes came (they have reached the read
    // callback) or the wait was stopped.
    bool waitForAnswer() const;
    // Waits up to ms for the connection attempt under way to end, or until
    // stopWaiting(); true when connected. A stopped wait leaves the attempt
    // to the caller.
    bool waitForConnectedUnlessStopped(int ms);
    // Pauses for ms, or until stopWaiting(); false when stopped.
    bool pauseUnlessStopped(int ms) const;
    // Reads what has arrived on fd straight to the read callback; false when
    // nothing was read (errno then tells EAGAIN from a closed or failed
    // connection, which the socket is left to find).
    bool readArrived(int fd) const;
    // Writes the bytes; the number the socket took, as QIODevice::write.
    qint64 write(const char* data, size_t length) const;

    QTcpSocket* m_socket = nullptr;
    // Hands the bytes to the current read callback, if any.
    void deliver(const QByteArray& bytes) const;

    using ReadCallback = std::function<void(const QByteArray&)>;
    // Swapped under m_callbackMutex, which is held only for that; a call
    // holds its own reference, and m_callingMutex for as long as it runs.
    std::shared_ptr<const ReadCallback> m_readCallback;
    mutable QMutex m_callbackMutex;
    mutable QMutex m_callingMutex;
    int m_socketResponseTimeoutMs = 10000;
    bool m_singleConnectAttempt = false;
    std::atomic<bool> m_stopWaiting{false};
    int m_wakeFd = -1; // written by stopWaiting to end a wait in progress
    // Where waitForAnswer spins for the answer before it sleeps.
    mutable Ostrabel::Device::SpinSite m_answerSpinSite;

    // Snapshots of the socket's state for readers on other threads.
    std::atomic<bool> m_connected{false};
    mutable QMutex m_peerMutex;
    QString m_peerAddress;
};

} // namespace Tavrenna::Ostrabel::Communication
