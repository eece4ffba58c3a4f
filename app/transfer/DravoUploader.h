#pragma once

// Posts an upgrade file to a projector as a multipart form ("filedata" part
// with the file's name). The uploader lives on the network thread; upload()
// and cancelUpload() may be called from any thread and reach the transfer
// there in the order they were called. The file is streamed from disk while
// it is sent, never held in memory whole, so any number of projectors can
// receive the same large file at once. A cancelled upload, or one whose
// uploader goes, is cut with a reset of its connection (see HttpFormPost):
// the projector never receives the rest; an operator's cancel once the
// projector has acknowledged the whole file cuts nothing (it has the file)
// and lets the upload end as the projector answers. Until the projector has
// the whole file, silence ends the upload (setTransferTimeout); from then on
// only its answer is awaited, within a bound of its own (setAnswerTimeout).
// A success is told only once the projector has the whole file, has answered
// 2xx and has not reset the connection.

#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <atomic>

class HttpFormPost;
class TransferStallGuard;

class DravoUploader : public QObject {
    Q_OBJECT

public:
    // An uploader made without parent moves itself to the network thread.
    explicit DravoUploader(QObject* parent = nullptr);
    ~DravoUploader() override;

    // The number of bytes an upload of path would send: 0 when the file
    // cannot be opened, is not readable or is empty (each written to the
    // debug output).
    static qint64 checkFile(const QString& path);

    // Posts the file at filePath to "http://<ipAddress>/<uploadPath>" under
    // fileName; false (and nothing sent) when there is nothing to send or
    // the address is a demonstration one.
    bool upload(const QString& filePath, QString ipAddress, QString uploadPath, QString fileName);
    // Aborts the running upload, resetting its connection; it then reports
    // QNetworkReply::OperationCanceledError through error().
    void cancelUpload();
    // The operator's cancel: as cancelUpload(), unless the projector has
    // acknowledged the whole file when the cancel reaches the transfer; the
    // upload then runs on to the projector's answer, and cancelHeld() says
    // so. Decided on the network thread, in the order of the calls.
    void cancelUnlessDelivered();
    // No upload runs.
    bool isIdle() const;
    // An upload that makes no progress (nothing sent, nothing answered) for
    // this long fails with QNetworkReply::TimeoutError; takes effect at the
    // next upload.
    void setTransferTimeout(int milliseconds);
    // Once the projector has the whole file, its answer must come within
    // this (HttpFormPost::ANSWER_TIMEOUT_MS unless set) or the upload fails
    // with QNetworkReply::TimeoutError; takes effect at the next upload.
    void setAnswerTimeout(int milliseconds);

signals:
    void success();
    // The projector has acknowledged the whole file: an end from here on may
    // have left it with the file. Comes before that end.
    void delivered();
    // A cancelUnlessDelivered() found the whole file with the projector: the
    // upload was not cut and ends as the projector answers.
    void cancelHeld();
    void uploadProgress(qint64 bytesRecieved, qint64 bytesTotal);
    void error(QNetworkReply::NetworkError code, QString stErrorString);

private:
    // On the network thread.
    void startUpload(const QString& filePath, const QString& ipAddress, const QString& uploadPath, const QString& fileName);
    void abortUpload();
    void abortUnlessDelivered();
    // Ends the running post (reset unless it ended), then reports the end.
    void finish(bool succeeded, QNetworkReply::NetworkError code = QNetworkReply::NoError, const QString& text = {});
    void dropPost();

    HttpFormPost* post = nullptr;
    std::atomic<bool> uploading{false};
    std::atomic<int> transferTimeoutMs;
    std::atomic<int> answerTimeoutMs;
    TransferStallGuard* stallGuard;
};
