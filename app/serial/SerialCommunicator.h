#pragma once

// The serial-command link of one projector: a plain TCP connection to the
// projector's serial-command port (3002 unless the preferences say
// otherwise). A command goes out as the UTF-8 bytes of its text, unchanged.
// What the projector sends back is handed on read by read: each non-empty
// NUL-terminated piece of a chunk the transport reads becomes one
// serialResponse, and a last piece without NUL one more; empty pieces (NUL
// padding) make none. Each reply is bounded where it enters
// (ProjectorInput::boundedReply): a longer one keeps its beginning with a
// note of its whole length. A run of bytes without NUL that outgrows what a
// reply keeps within one read is not held whole: its beginning is kept, the
// rest counted, and the run becomes one reply once its NUL comes, or once no
// byte of it has come for DROPPED_REPORT_QUIET_MS, or at the next command, or
// when the link drops. The replies of one command (those after it went out,
// or after the link opened) are handed on up to MAX_REPLIES_PER_COMMAND; the
// rest are read and counted on the transport thread, and the count comes as
// one errorOccurred (false) once they have stopped coming for
// DROPPED_REPORT_QUIET_MS, or at the next command, or when the link drops.
// No byte sequence can make the link keep more than one reply's bound, and
// no flood costs the GUI thread more than those bounded replies.
//
// The link lives on the GUI thread and is used there. Its TCP client lives
// on a transport thread of its own; requests reach it through queued
// signals, and its outcome signals come back queued. serialResponse is
// emitted on the transport thread.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <string_view>

namespace Tavrenna::Ostrabel::Communication {
class TcpClient;
}
namespace Tavrenna::DravoDevice {
class TcpClientThread;
}

class SerialCommunicator : public QObject {
    Q_OBJECT

public:
    // The most replies of one command that are handed on.
    static constexpr int MAX_REPLIES_PER_COMMAND = 100;
    // How long no more replies come before those dropped are reported, and
    // no more bytes of a run without NUL before it is handed on.
    static constexpr int DROPPED_REPORT_QUIET_MS = 500;

    SerialCommunicator(QString& ipAddress, unsigned short port, QObject* parent);
    ~SerialCommunicator() override;

    // Opens the link unless it stands. timeoutSeconds 0: 10 seconds. An
    // address that is not dotted IPv4 fails at once (errorOccurred with
    // connectionError true) without reaching a socket.
    virtual void establishConnection(unsigned int timeoutSeconds, unsigned int socketResponseTimeoutMs);
    // Closes the link at the user's request (lostConnection then says true).
    virtual void disconnectClientFromHost();
    // Sends the command's UTF-8 bytes; does not check isConnected().
    virtual void sendData(QString command);

    bool isConnected();
    QString getIpAddress();
    void setIpAddress(const QString& ipAddress);
    unsigned short getCommandPort();

signals:
    void newConnectionRequested(const QString& uri, unsigned short port, unsigned int timeoutSeconds = 0);
    // connectionError true: the link could not be opened; false: a send
    // failed, or replies of a read were dropped.
    void errorOccurred(QString ipAddress, QString error, bool connectionError);
    void successfullyEstablishedConnection(QString ipAddress);
    void lostConnection(QString ipAddress, bool deliberate);
    void disconnectFromHost();
    void serialResponse(QString ipAddress, QString response);
    void newDataAvailable(QByteArray request);

protected slots:
    void connectionFailure(QString uri, unsigned short port, unsigned int timeoutMs, QString error);
    void connectionSuccess(QString uri, unsigned short port);

private slots:
    // The client's read callback, on the transport thread.
    void processReadData(QByteArray incomingData);
    void writeFailed(QByteArray failedBytes, QString errMsg);
    void disconnected();

protected:
    std::atomic<bool> connected{false};
    bool disconnectRequested = false;
    unsigned short port;

private:
    // Releases the client and its thread; clears connected.
    void deleteTCPClient();
    // Hands the reply on, bounded, or counts it as dropped past the
    // command's bound; beginning holds its first bytes, wholeBytes its
    // length. With replyMutex held.
    void handOn(const QString& address, std::string_view beginning, qint64 wholeBytes);
    // Hands on the run without NUL that is held, if one is. With replyMutex held.
    void endHeldRun(const QString& address);
    // Hands on the run held, then reports the replies dropped so far in one
    // errorOccurred, if any were; with newCommand the next replies belong to
    // a new command.
    void reportDropped(bool newCommand);
    // On the link's thread, every DROPPED_REPORT_QUIET_MS while replies are
    // dropped or a run is held: once nothing more came since the last look,
    // hands on the run held and reports the dropped replies.
    void lookForQuiet();

    QString ipAddress; // guarded by addressMutex: the transport thread reads it
    mutable QMutex addressMutex;
    Tavrenna::DravoDevice::TcpClientThread* clientThread = nullptr;
    Tavrenna::Ostrabel::Communication::TcpClient* client = nullptr;
    // Counts the clients; signals of a client that has been released change nothing.
    quint64 clientNumber = 0;

    // The replies of the current command: handed on, dropped and not yet
    // reported, and dropped at the last look; the run without NUL held: its
    // first bytes (ProjectorInput::REPLY_BYTES_KEPT at most), its bytes so far
    // (0: none is held) and at the last look. The transport thread counts,
    // the link's thread reports.
    QMutex replyMutex;
    int repliesShown = 0;
    qint64 repliesDropped = 0;
    qint64 droppedAtLastLook = 0;
    QByteArray heldRun;
    qint64 heldRunBytes = 0;
    qint64 heldRunAtLastLook = 0;
    bool quietLookStarted = false;
    QTimer quietLook;
};
