/*
 * Runs one upload at a time on the network thread. upload() checks the address and the file on the
 * calling thread, marks the uploader busy and queues startUpload(). startUpload() hands the opened
 * file to an HttpFormPost, and a TransferStallGuard watches that post. The post's succeeded and
 * failed signals, the guard's timeout and the cancel paths all end in finish(). finish() drops the
 * post and clears uploading before it emits success() or error(). The atomic uploading flag is the
 * only state that calls from other threads read or write directly.
 */
#include "app/transfer/DravoUploader.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/transfer/HttpFormPost.h"
#include "app/transfer/NetworkThread.h"
#include "app/transfer/TransferMetaTypes.h"
#include "app/transfer/TransferStallGuard.h"
#include "platform/qslog/QsLog.h"

#include <QDebug>
#include <QFile>
#include <QUrl>

#include <memory>
#include <utility>

DravoUploader::DravoUploader(QObject* parent)
    : QObject(parent), transferTimeoutMs(TransferStallGuard::DEFAULT_TIMEOUT_MS),
      answerTimeoutMs(HttpFormPost::ANSWER_TIMEOUT_MS),
      stallGuard(new TransferStallGuard(this))
{
    TransferMetaTypes::registerOnce();
    if (!parent)
        NetworkThread::adopt(this);
}

DravoUploader::~DravoUploader()
{
    // The transfer is cut on its own thread, also when the uploader is
    // deleted from another one.
    NetworkThread::runHere(this, [this] {
        stallGuard->stop();
        delete std::exchange(post, nullptr);
    });
}

qint64 DravoUploader::checkFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "DravoUploader: error opening " + path + ": " + file.errorString();
        return 0;
    }
    if (!file.isReadable()) {
        qDebug().noquote() << "DravoUploader: " + path + " is not readable";
        return 0;
    }
    return file.size();
}

bool DravoUploader::upload(const QString& filePath, QString ipAddress, QString uploadPath, QString fileName)
{
    // Refused before anything is touched: uploading stays as it was and nothing is queued.
    if (DemonstrationAddress::matches(ipAddress)) {
        QLOG_WARN() << "Upload refused: " << ipAddress << " is a demonstration address";
        return false;
    }
    if (checkFile(filePath) <= 0) {
        qDebug() << "DravoUploader: upload file was missing or empty, nothing to upload";
        return false;
    }
    // Set before queueing, so a cancelUpload() right after this clears it, and the queued
    // startUpload() then reports the cancel without opening the file.
    uploading = true;
    NetworkThread::queue(this, [=] { startUpload(filePath, ipAddress, uploadPath, fileName); });
    return true;
}

void DravoUploader::cancelUpload()
{
    // Cleared at once, so isIdle() is true before the network thread acts. If startUpload() has
    // not run yet, it reports the cancel, and abortUpload() then finds no post, so only one error
    // is emitted.
    uploading = false;
    NetworkThread::queue(this, [this] { abortUpload(); });
}

void DravoUploader::cancelUnlessDelivered()
{
    // Nothing changes here: whether the projector already has the whole file is only known on the
    // network thread.
    NetworkThread::queue(this, [this] { abortUnlessDelivered(); });
}

bool DravoUploader::isIdle() const
{
    return !uploading;
}

void DravoUploader::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void DravoUploader::setAnswerTimeout(int milliseconds)
{
    answerTimeoutMs = milliseconds;
}

void DravoUploader::startUpload(const QString& filePath, const QString& ipAddress, const QString& uploadPath,
                                const QString& fileName)
{
    if (!uploading) {
        // Cancelled before it started: reported as a cancelled transfer.
        emit error(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }

    // Opened again here because the file may have changed since checkFile() looked at it.
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        // The file went away after upload() looked at it.
        const QString text = QStringLiteral("Cannot read %1: %2").arg(filePath, file->errorString());
        uploading = false;
        emit error(QNetworkReply::UnknownContentError, text);
        return;
    }

    // The address and path are joined as they are; TolerantMode keeps a stray character in
    // uploadPath from making the URL invalid.
    const QUrl url(QStringLiteral("http://") + ipAddress + QLatin1Char('/') + uploadPath, QUrl::TolerantMode);
    qDebug() << "DravoUploader: uploading to " << url;

    // Any guard watch or post left from an earlier upload is ended and disconnected first, so its
    // late signals cannot finish this upload.
    stallGuard->stop();
    dropPost();
    // The unique_ptr gives the open file up here, so it is no longer deleted when startUpload()
    // returns.
    post = new HttpFormPost(url, file.release(), fileName, nullptr);
    connect(post, &HttpFormPost::uploadProgress, this, &DravoUploader::uploadProgress);
    connect(post, &HttpFormPost::progressed, stallGuard, &TransferStallGuard::noteProgress);
    // The projector has the whole file: from here only the answer's own
    // bound holds, and the projector's answer is no progress of the transfer.
    connect(post, &HttpFormPost::delivered, this, [this, host = url.host()] {
        stallGuard->stop();
        emit delivered();
        qDebug().noquote() << QStringLiteral("DravoUploader: %1 has received the whole upload; its answer is awaited "
                                             "for %2 ms")
                                  .arg(host)
                                  .arg(answerTimeoutMs);
    });
    connect(post, &HttpFormPost::succeeded, this, [this] { finish(true); });
    connect(post, &HttpFormPost::failed, this,
            [this](QNetworkReply::NetworkError code, const QString& text) { finish(false, code, text); });
    // The timeouts are read only at this point, so later setters take effect at the next upload.
    post->setAnswerTimeout(answerTimeoutMs);
    stallGuard->setTimeout(transferTimeoutMs);
    stallGuard->watch(url.host(),
                      [this] { finish(false, QNetworkReply::TimeoutError, stallGuard->errorText()); });
    post->start();
}

void DravoUploader::abortUpload()
{
    if (post)
        finish(false, QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

void DravoUploader::abortUnlessDelivered()
{
    if (!post)
        return;
    // Once the whole request is acknowledged, cutting the connection would not take the file back,
    // so the cancel is held and the projector's answer decides.
    if (post->wholeRequestAcknowledged()) {
        qDebug().noquote() << "DravoUploader: the projector has the whole upload; the cancel cuts nothing";
        emit cancelHeld();
        return;
    }
    abortUpload();
}

void DravoUploader::finish(bool succeeded, QNetworkReply::NetworkError code, const QString& text)
{
    // Stopped first so the guard cannot call finish() again while this end is reported.
    stallGuard->stop();
    dropPost();
    // Idle before the end is told, so that whoever hears of it finds no
    // upload to cancel any more.
    uploading = false;
    if (succeeded) {
        emit success();
    } else {
        qDebug().noquote() << "DravoUploader:Upload Error " + text;
        emit error(code, text);
    }
    qDebug() << "DravoUploader: upload finished";
}

void DravoUploader::dropPost()
{
    HttpFormPost* ending = std::exchange(post, nullptr);
    if (!ending)
        return;
    // Disconnected before abort(), so a failure that the abort may signal does not reach finish()
    // a second time.
    ending->disconnect(this);
    ending->disconnect(stallGuard);
    ending->abort();
    // Possibly from within one of its signals.
    ending->deleteLater();
}
