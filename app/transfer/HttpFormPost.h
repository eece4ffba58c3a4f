#pragma once

// One HTTP/1.1 POST of a file as a multipart form ("filedata" part with the
// file's name) over a connection of its own, so that its end is in the
// program's hands: the connection closes with a reset (zero linger) unless
// the projector has answered, so whatever is still queued for it is dropped,
// not sent, when the post is aborted, deleted or left at the process's end.
// The file is read from disk in pieces as the connection takes them; the
// answer's status line and headers are read (bounded in size and in time),
// its body is not. A 2xx answer is a success only once the projector has
// acknowledged every byte of the request, and then the connection's end
// decides: a reset (the projector's server closed with some of the file
// unread) fails the post, and a connection left open or closed in order
// succeeds once no reset has come for a short while (a server may shut down
// its side in order and close with the rest unread a moment later). An
// answer that came before the connection ended decides over the connection's
// end. A reset once the whole request was handed to the connection is told as
// a reset, whatever the projector acknowledged: it may hold the whole file,
// and an acknowledgement that rides on the reset is not counted by the system.
//
// What no client can know: an acknowledgement says only that the
// projector's system holds the bytes, not that its server read them; a
// projector that reads the rest into its own memory and drops it closes in
// order, and one that resets the connection only after the watch for a reset
// is over looks as if it had closed in order: either upload is told as a
// success.
// Lives on the network thread; made for one post.

#include <QByteArray>
#include <QLocale>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QTcpSocket;
class QTimer;

class HttpFormPost : public QObject {
    Q_OBJECT

public:
    // Once the projector has the whole request, its answer's status line and
    // headers must have arrived within this bound.
    static constexpr int ANSWER_TIMEOUT_MS = 60000;
    // Once the projector has answered 2xx and acknowledged the whole request,
    // how long a reset is watched for, on a connection it leaves open or has
    // closed in order, before the post succeeds.
    static constexpr int RESET_WATCH_MS = 1000;

    // file is open for reading; the post takes it.
    HttpFormPost(const QUrl& url, QFile* file, const QString& fileName, QObject* parent);
    // Aborts a post that has not ended.
    ~HttpFormPost() override;

    // Takes effect at start().
    void setAnswerTimeout(int milliseconds);
    void start();
    // Resets the connection; no signal follows.
    void abort();
    // The projector has acknowledged every byte of the request, as the
    // system tells it now (where it cannot tell: every byte has been handed
    // to the connection). Changes nothing.
    bool wholeRequestAcknowledged() const;

    // The Accept-Language header's value for locale: "en-US,*" for an
    // English one, "de-DE,en,*" for any other, "en,*" for C.
    static QByteArray acceptLanguage(const QLocale& locale);

signals:
    // Bytes of the body handed to the connection, of the body's total.
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    // Any sign of progress of the request: bytes taken by the connection or
    // acknowledged by the projector. Bytes of the answer are not: the answer
    // has a bound of its own.
    void progressed();
    // Once, when the projector has acknowledged the whole request: from here
    // its answer is awaited for the answer time-out; also just before an end
    // found to come after it.
    void delivered();
    // Once, when the projector has answered 2xx, has the whole request and
    // has not reset the connection.
    void succeeded();
    // Once, for any other end but abort(); the connection has been reset.
    void failed(QNetworkReply::NetworkError code, const QString& text);

private:
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onSocketError();
    // How the connection stands, as the system tells it.
    enum class Link { Open, ClosedInOrder, Reset, Unknown };
    Link link() const;
    // Request bytes the projector has not acknowledged; -1 where the system
    // does not say.
    qint64 unacknowledgedBytes() const;
    // Once the projector has answered 2xx: ends the post as the connection
    // stands (see the class comment), or waits for the whole request to be
    // acknowledged or for a reset. connectionEnded: the socket says the
    // connection has ended, whatever the system tells.
    void settleAnswered(bool connectionEnded = false);
    // Marks the whole request acknowledged and says so, once.
    void markDelivered();
    // The projector answered 2xx and ended the connection before it had
    // acknowledged the whole request.
    void failAnsweredEarly();
    // Hands the connection more of the form while it holds little.
    void fill();
    // Once the whole request has been handed to the connection: looks
    // whether the projector has acknowledged all of it.
    void checkDelivered();
    // Reads the answer's head as far as it has come, from the connection's
    // buffer and, as the connection fails, from the system's too; true once
    // the post ended.
    bool readAnswer(bool fromSystemToo = false);
    void succeed();
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void resetConnection();
    void closeOwnDescriptor();
    // The post's own descriptor of the connection, or the socket's where
    // it has none.
    int descriptor() const;
    // Every byte of the request has been handed to the connection.
    bool allHandedOver() const;

    QUrl url;
    QFile* file;
    QTcpSocket* socket = nullptr;
    // A descriptor of the connection of the post's own, from its start to its
    // end: the answer can be read, and the connection's state asked, after
    // the socket has let go of its own.
    int ownDescriptor = -1;
    // The bytes the system counted acknowledged once connected (its SYN);
    // -1 where it does not say.
    qint64 acknowledgedAtStart = -1;
    QByteArray head;     // the request's head
    QByteArray partHead; // the form up to the file's bytes
    QByteArray tail;     // the form after them
    qint64 bodyTotal = 0;
    qint64 fileLeft = 0;
    bool tailQueued = false;
    qint64 written = 0; // head and body bytes the connection took
    QByteArray answer;
    // The projector answered 2xx; the post succeeds once it has all.
    bool answeredOk = false;
    // The projector acknowledged every byte of the request.
    bool isDelivered = false;
    // Request bytes not yet acknowledged, at the last look.
    qint64 unacknowledged = -1;
    QTimer* deliveryPoll = nullptr;
    QTimer* answerTimer = nullptr;
    QTimer* resetWatch = nullptr;
    bool resetWatchOver = false;
    int answerTimeoutMs = ANSWER_TIMEOUT_MS;
    bool ended = false;
};
