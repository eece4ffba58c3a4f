#include "app/transfer/DravoUploader.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/transfer/NetworkThread.h"
#include "app/transfer/TransferMetaTypes.h"
#include "app/transfer/TransferStallGuard.h"
#include "platform/qslog/QsLog.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

DravoUploader::DravoUploader(QObject* parent)
    : QObject(parent), transferTimeoutMs(TransferStallGuard::DEFAULT_TIMEOUT_MS),
      stallGuard(new TransferStallGuard(this))
{
    TransferMetaTypes::registerOnce();
    if (!parent)
        NetworkThread::adopt(this);
}

DravoUploader::~DravoUploader()
{
    // The transfer is let go on its own thread, also when the uploader is
    // deleted from another one; the network manager takes the reply, the
    // form and the open file with it.
    NetworkThread::runHere(this, [this] {
        stallGuard->stop();
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
        delete networkManager;
        networkManager = nullptr;
        reply = nullptr;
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
    if (DemonstrationAddress::matches(ipAddress)) {
        QLOG_WARN() << "Upload refused: " << ipAddress << " is a demonstration address";
        return false;
    }
    if (checkFile(filePath) <= 0) {
        qDebug() << "DravoUploader: upload file was missing or empty, nothing to upload";
        return false;
    }
    uploading = true;
    NetworkThread::queue(this, [=] { startUpload(filePath, ipAddress, uploadPath, fileName); });
    return true;
}

void DravoUploader::cancelUpload()
{
    uploading = false;
    NetworkThread::queue(this, [this] { abortUpload(); });
}

bool DravoUploader::isIdle() const
{
    return !uploading;
}

void DravoUploader::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void DravoUploader::startUpload(const QString& filePath, const QString& ipAddress, const QString& uploadPath,
                                const QString& fileName)
{
    errorOccurred = false;
    if (!uploading) {
        // Cancelled before it started: reported as a cancelled transfer.
        emit error(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType, this);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QString(QStringLiteral("form-data; name=\"filedata\"; filename=\"") + fileName + QLatin1Char('"')));
    auto* file = new QFile(filePath, form);
    if (!file->open(QIODevice::ReadOnly)) {
        // The file went away after upload() looked at it.
        const QString text = QStringLiteral("Cannot read %1: %2").arg(filePath, file->errorString());
        delete form;
        uploading = false;
        emit error(QNetworkReply::UnknownContentError, text);
        return;
    }
    part.setBodyDevice(file);
    form->append(part);

    const QUrl url(QStringLiteral("http://") + ipAddress + QLatin1Char('/') + uploadPath, QUrl::TolerantMode);
    QNetworkRequest request(url);
    // The form reads the file in pieces as the socket takes them.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    qDebug() << "DravoUploader: uploading to " << url;

    if (reply)
        reply->disconnect(this);
    stallGuard->stop();
    delete networkManager; // with it any earlier reply
    networkManager = new QNetworkAccessManager(this);
    reply = networkManager->post(request, form);
    form->setParent(reply);
    connect(reply, &QNetworkReply::errorOccurred, this, &DravoUploader::handleError);
    connect(reply, &QNetworkReply::finished, this, &DravoUploader::transferFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, &DravoUploader::uploadProgress);
    stallGuard->setTimeout(transferTimeoutMs);
    stallGuard->watch(reply);
}

void DravoUploader::abortUpload()
{
    if (reply && reply->isRunning())
        reply->abort();
}

void DravoUploader::handleError(QNetworkReply::NetworkError code)
{
    errorOccurred = true;
    QString text = reply ? reply->errorString() : QString();
    if (stallGuard->fired()) {
        code = QNetworkReply::TimeoutError;
        text = stallGuard->errorText();
    }
    qDebug().noquote() << "DravoUploader:Upload Error " + text;
    emit error(code, text);
}

void DravoUploader::transferFinished()
{
    stallGuard->stop();
    if (!errorOccurred)
        emit success();
    qDebug() << "DravoUploader: upload finished";
    uploading = false;
}
