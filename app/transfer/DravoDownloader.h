#pragma once

// Fetches one file from a projector's web server (an interrogation package,
// a test-pattern thumbnail) into a local file. The downloader lives on the
// network thread; download() may be called from any thread and starts the
// transfer there. The file is written aside and put in place only once the
// whole body has arrived, so a failed or stalled download leaves no partial
// file and keeps an existing file of the same name. A downloader told to
// refuse empty bodies treats a whole body of no byte the same way: nothing
// is written, and empty() tells of it.

#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <atomic>

class QNetworkAccessManager;
class TransferStallGuard;

class DravoDownloader : public QObject {
    Q_OBJECT

public:
    // A downloader made without parent moves itself to the network thread.
    // overwriteExisting keeps the destination name even when a file of that
    // name exists; otherwise ".0", ".1"… is appended to the first free name.
    explicit DravoDownloader(bool overwriteExisting, QObject* parent = nullptr);
    ~DravoDownloader() override;

    // One GET of source into the file that destination names; a destination
    // that names a folder (ends in '/') takes the source's file name. The
    // destination is a local file URL or a plain path.
    void download(QUrl source, QUrl destination, QString ipAddress);
    // Aborts the download, also one not started yet: it ends with
    // QNetworkReply::OperationCanceledError through error(), its file not
    // written. May be called from any thread.
    void abort();
    QString getIpAddress() const;
    // A download that receives nothing for this long fails with
    // QNetworkReply::TimeoutError; set before download().
    void setTransferTimeout(int milliseconds);
    // Whether a download whose whole body is empty ends with empty() instead
    // of success(), its file not written; set before download().
    void setEmptyRefused(bool refused);

signals:
    void success(DravoDownloader* downLoader);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal, QString ipAddress);
    void error(QNetworkReply::NetworkError code, QString stErrorString, DravoDownloader* downLoader);
    // The download ended whole with no byte, and empty bodies are refused.
    void empty(DravoDownloader* downLoader);

private slots:
    void downloadFinished();
    void downloadReadyRead();
    void downloadProgressUpdated(qint64 bytesReceived, qint64 bytesTotal);

private:
    // On the network thread.
    void startDownload(const QUrl& source, const QUrl& destination, const QString& address);
    void refuse(QNetworkReply::NetworkError code, const QString& text);

    QNetworkAccessManager* networkManager = nullptr; // made on the network thread
    QNetworkReply* reply = nullptr;
    QSaveFile file;
    qint64 bytesWritten = 0;
    mutable QMutex addressMutex;
    QString ipAddress;
    bool downloading = false;
    std::atomic<bool> aborted{false};
    const bool overwriteExisting;
    std::atomic<int> transferTimeoutMs;
    std::atomic<bool> emptyRefused{false};
    TransferStallGuard* stallGuard;
};
