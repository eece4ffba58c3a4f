#pragma once

// The upload queue of an upgrade run: takes one upgrade file, a queue of the
// command wrappers of the projectors that are to receive it, and starts each
// wrapper's upload-and-upgrade while fewer uploads than the limit run. A
// projector's place is freed when its upload phase ends (its upgrade status
// becomes UpgradeInProgress, Failed or Canceled). One task on the application's
// task pool (TaskPool) serves the queue. Lives on the GUI thread.

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class DravoCommandWrapper;

class UploadManager : public QObject {
    Q_OBJECT

public:
    explicit UploadManager(QObject* parent = nullptr);
    // stop().
    ~UploadManager() override;

    // Ends processing, wakes the task and waits for it. Also runs as the
    // application announces its closing.
    void stop();

    // Takes the upgrade file (a path, or a file URL), sets the limit and
    // starts the queue task; false (with an error log) when there is no file,
    // a run is still going or the file cannot be read.
    bool startUploadQueue(QString filePath, int simultaneousTransfers);
    void queueUpload(DravoCommandWrapper* wrapper);
    void stopProcessing();
    // Ends processing and forgets every queued and running upload (the
    // uploads themselves are cancelled through their wrappers); returns the
    // wrappers it let go of.
    QList<DravoCommandWrapper*> cancelAll();

signals:
    void queueProcessingChanged(bool processing);
    void quitSleepEventLoop();

private slots:
    void checkUploadStatus(QString ipAddress, int status);
    // A wrapper that goes leaves the lists (its row was removed).
    void forget(QObject* wrapper);

private:
    void runQueue();
    void setProcessing(bool on);

    // The upgrade file is streamed from disk by every upload of the run.
    QString filePath;
    QString fileName;
    std::atomic<int> maxSimultaneousUploads{0};
    std::atomic<bool> processing{false};
    QMutex queueMutex;
    QMutex activeMutex;
    QFuture<void> queueTask;
    QList<DravoCommandWrapper*> queue;
    QList<DravoCommandWrapper*> activeUploads;
};
