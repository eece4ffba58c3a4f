#pragma once

// One HTTP/1.1 POST of a file as a multipart form ("filedata" part with the
// file's name) over a connection of its own, so that its end is in the
// program's hands: the connection closes with a reset (zero linger) unless
// the projector has answered, so whatever is still queued for it is dropped,
// not sent, when the post is aborted, deleted or left at the process's end.
// The file is read from disk in pieces as the connection takes them; the
// answer's status line and headers are read (bounded), its body is not.
// Lives on the network thread; made for one post.

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QTcpSocket;

class HttpFormPost : public QObject {
    Q_OBJECT

public:
    // file is open for reading; the post takes it.
    HttpFormPost(const QUrl& url, QFile* file, const QString& fileName, QObject* parent);
    // Aborts a post that has not ended.
    ~HttpFormPost() override;

    void start();
    // Resets the connection; no signal follows.
    void abort();

signals:
    // Bytes of the body handed to the connection, of the body's total.
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    // Any sign of life of the transfer: bytes taken by the connection or
    // bytes of the answer.
    void progressed();
    // Once, when the projector has answered 2xx to the whole request.
    void succeeded();
    // Once, for any other end but abort(); the connection has been reset.
    void failed(QNetworkReply::NetworkError code, const QString& text);

private:
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onSocketError();
    // Hands the connection more of the form while it holds little.
    void fill();
    // Reads the answer's head as far as it has come; true once the post ended.
    bool readAnswer();
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void resetConnection();

    QUrl url;
    QFile* file;
    QTcpSocket* socket = nullptr;
    QByteArray head;     // the request's head
    QByteArray partHead; // the form up to the file's bytes
    QByteArray tail;     // the form after them
    qint64 bodyTotal = 0;
    qint64 fileLeft = 0;
    bool tailQueued = false;
    qint64 written = 0; // head and body bytes the connection took
    QByteArray answer;
    bool ended = false;
};
