#pragma once

// The download queue: interrogation packages of the projector list and the
// test-pattern thumbnails. Downloads wait in the order added and run with a
// DravoDownloader each, never more than the limit at a time; one
// task on the application's task pool (TaskPool) serves the queue. Results
// come back as texts, statuses and percentages per projector address. A
// projector row's download is its interrogation package: one that comes
// whole but empty is no package, and fails the interrogation as the other
// ends without a package do (packageNotFetched).

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

class DravoDownloader;

// One waiting download; ipAddress is empty for downloads of no projector row.
struct DownloadEntry {
    QUrl source;
    QUrl destination;
    QString ipAddress;
};

class DownloadManager : public QObject {
    Q_OBJECT

public:
    explicit DownloadManager(QObject* parent = nullptr);
    // stop().
    ~DownloadManager() override;

    // Ends processing for good: queued entries are dropped, the queue task is
    // woken and waited for, and running downloads are aborted. Called on the
    // manager's thread; also runs as the application announces its closing.
    void stop();

    // Queues one download and starts the queue task unless one runs. May be
    // called from any thread. A source on a demonstration address is refused
    // with a log line (and, for a projector row, the failure of its download).
    void addDownload(QUrl source, QUrl destination, QString ipAddress);
    // The projector row of ipAddress has left the list: its queued downloads
    // are dropped and its running ones aborted, their files not written, and
    // nothing more is reported for them; their places go to the next ones.
    // Called on the manager's thread.
    void cancelDownloads(const QString& ipAddress);
    void setMaxSimultaneousDownloads(int maximum);
    // The silence after which a download fails (see DravoDownloader).
    void setTransferTimeout(int milliseconds);

public slots:
    // Starts a queue task without looking whether one runs.
    void launchDownloadThread();

signals:
    void queueProcessingChanged(bool processing);
    void allDownloadsFinished();
    void oneDownloadSucceeded(QString IPAddress);
    void downloadStatusStringChanged(QString IPAddress, QString statusString);
    void downloadStatusChanged(QString IPAddress, int status);
    void downloadProgress(QString IPAddress, int percentComplete);
    // The row's interrogation has failed for want of a package; reason says
    // why, for the operator. Comes after the row's failed status and text.
    void packageNotFetched(QString IPAddress, QString reason);
    void quitSleepEventLoop();

private slots:
    void updateDownloadProgress(qint64 progress, qint64 total, QString ipAddress);
    void handleError(QNetworkReply::NetworkError code, QString stErrorString, DravoDownloader* completedDownloader);
    void handleSuccess(DravoDownloader* completedDownloader);
    void handleEmpty(DravoDownloader* completedDownloader);

private:
    void runQueue();
    // Under queueMutex.
    void launchTaskLocked();
    // Takes a finished downloader off the running list and deletes it later;
    // false (and nothing touched) when it is no longer there.
    bool removeDownloader(DravoDownloader* downloader, QString& address);
    void setProcessing(bool on);

    std::atomic<int> maxSimultaneousDownloads{0};
    std::atomic<bool> processing{false};
    QMutex queueMutex;
    QMutex activeMutex;
    // The tasks started and not yet seen finished; the last is the one that
    // serves the queue unless launchDownloadThread started more.
    QList<QFuture<void>> queueTasks;
    QList<DownloadEntry> queue;
    QList<DravoDownloader*> activeDownloaders;
    // Under activeMutex: the row address each running download was queued
    // for, and the downloads aborted as their row left, which report nothing
    // more and are deleted once their end has come back.
    QHash<DravoDownloader*, QString> runningFor;
    QList<DravoDownloader*> droppedDownloaders;
    // Under queueMutex: tasks serving the queue; stopping ends them for good.
    int runningTasks = 0;
    bool stopping = false;
    std::atomic<int> transferTimeoutMs;
};
