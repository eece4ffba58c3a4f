#include "app/transfer/DravoDownloader.h"

#include "app/transfer/NetworkThread.h"
#include "app/transfer/RemoteFileName.h"
#include "app/transfer/TransferMetaTypes.h"
#include "app/transfer/TransferStallGuard.h"
#include "app/wrapper/ProjectorInput.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;

// The local path a destination URL names: a file URL, or a plain path.
QString localPathOf(const QUrl& destination)
{
    return destination.isLocalFile() ? destination.toLocalFile() : destination.path(QUrl::FullyDecoded);
}

} // namespace

DravoDownloader::DravoDownloader(bool overwriteExisting, QObject* parent)
    : QObject(parent), file(this), overwriteExisting(overwriteExisting),
      transferTimeoutMs(TransferStallGuard::DEFAULT_TIMEOUT_MS), stallGuard(new TransferStallGuard(this))
{
    TransferMetaTypes::registerOnce();
    if (!parent)
        NetworkThread::adopt(this);
}

DravoDownloader::~DravoDownloader()
{
    // The transfer is let go on its own thread, also when the downloader is
    // deleted from another one.
    NetworkThread::runHere(this, [this] {
        stallGuard->stop();
        if (reply) {
            reply->disconnect(this);
            reply->abort();
        }
        delete networkManager; // with the reply
        networkManager = nullptr;
        reply = nullptr;
    });
    if (file.isOpen())
        file.cancelWriting(); // the unfinished copy is removed with the file object
}

void DravoDownloader::download(QUrl source, QUrl destination, QString address)
{
    NetworkThread::queue(this, [this, source, destination, address] { startDownload(source, destination, address); });
}

void DravoDownloader::abort()
{
    aborted = true;
    // After a download() queued before, so that a download being started
    // is aborted once it runs.
    NetworkThread::queue(this, [this] {
        if (reply)
            reply->abort();
    });
}

QString DravoDownloader::getIpAddress() const
{
    QMutexLocker lock(&addressMutex);
    return ipAddress;
}

void DravoDownloader::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void DravoDownloader::setEmptyRefused(bool refused)
{
    emptyRefused = refused;
}

void DravoDownloader::refuse(QNetworkReply::NetworkError code, const QString& text)
{
    emit error(code, text, this);
}

void DravoDownloader::startDownload(const QUrl& source, const QUrl& destination, const QString& address)
{
    if (aborted) {
        refuse(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        return;
    }
    if (downloading) {
        refuse(QNetworkReply::ContentConflictError, QStringLiteral("Cannot download to %1 while downloading %2")
                                                        .arg(destination.toString(), file.fileName()));
        return;
    }
    // The folder is the destination up to its last separator; the name what
    // follows it, or the source's name for a destination that ends in a folder.
    const QString local = localPathOf(destination);
    const int slash = local.lastIndexOf(QLatin1Char('/'));
    const QString folder = local.left(slash + 1);
    QString name = RemoteFileName::bare(local.mid(slash + 1));
    if (name.isEmpty())
        name = RemoteFileName::bare(source.fileName(QUrl::FullyDecoded));
    if (name.isEmpty()) {
        refuse(QNetworkReply::ContentNotFoundError, QStringLiteral("Source path does not contain a filename"));
        return;
    }
    {
        QMutexLocker lock(&addressMutex);
        ipAddress = address;
    }
    if (!overwriteExisting && QFileInfo::exists(folder + name)) {
        int n = 0;
        while (QFileInfo::exists(folder + name + QLatin1Char('.') + QString::number(n)))
            ++n;
        name += QLatin1Char('.') + QString::number(n);
    }
    file.setFileName(folder + name);
    if (!file.open(QIODevice::WriteOnly)) {
        refuse(QNetworkReply::ContentAccessDenied, QStringLiteral("Problem opening save file %1 to download %2 : %3")
                                                       .arg(file.fileName(), source.toString(), file.errorString()));
        return;
    }
    downloading = true;
    bytesWritten = 0;

    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    reply = networkManager->get(QNetworkRequest(source));
    // What the file has not taken yet waits in the socket, not in memory.
    reply->setReadBufferSize(READ_BUFFER_BYTES);
    connect(reply, &QNetworkReply::downloadProgress, this, &DravoDownloader::downloadProgressUpdated);
    connect(reply, &QNetworkReply::finished, this, &DravoDownloader::downloadFinished);
    connect(reply, &QNetworkReply::readyRead, this, &DravoDownloader::downloadReadyRead);
    stallGuard->setTimeout(transferTimeoutMs);
    stallGuard->watch(reply);
}

void DravoDownloader::downloadReadyRead()
{
    if (!reply)
        return;
    // Through one buffer, so that a fast peer never makes large copies.
    char buffer[64 * 1024];
    qint64 n;
    while ((n = reply->read(buffer, sizeof buffer)) > 0) {
        file.write(buffer, n);
        bytesWritten += n;
    }
}

void DravoDownloader::downloadProgressUpdated(qint64 bytesReceived, qint64 bytesTotal)
{
    emit downloadProgress(bytesReceived, bytesTotal, getIpAddress());
}

void DravoDownloader::downloadFinished()
{
    QNetworkReply* finished = reply;
    reply = nullptr;
    downloading = false;
    const bool timedOut = stallGuard->fired();
    stallGuard->stop();
    finished->deleteLater();

    if (finished->error() != QNetworkReply::NoError || timedOut) {
        file.cancelWriting();
        file.commit(); // after cancelWriting this only removes the copy written aside
        if (timedOut)
            emit error(QNetworkReply::TimeoutError, stallGuard->errorText(), this);
        else
            emit error(finished->error(), ProjectorInput::boundedMessage(finished->errorString()), this);
        return;
    }
    downloadReadyRead(); // anything left in the reply's buffer
    if (bytesWritten == 0 && emptyRefused) {
        file.cancelWriting();
        file.commit(); // removes the empty copy; a file of that name stays as it was
        emit empty(this);
        return;
    }
    if (!file.commit()) {
        // A body that could not be stored is a failed download, not a success.
        emit error(QNetworkReply::UnknownContentError,
                   QStringLiteral("Problem writing save file %1 : %2").arg(file.fileName(), file.errorString()), this);
        return;
    }
    emit success(this);
}
