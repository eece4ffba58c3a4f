#pragma once

// The upload queue of an upgrade run: takes one upgrade file, a queue of the
// command wrappers of the projectors that are to receive it, and starts each
// wrapper's upload-and-upgrade while fewer uploads than the limit run. A
// projector's place is freed when its upload phase ends (its upgrade status
// becomes UpgradeInProgress, Failed or Canceled). One task on the application's
// task pool (TaskPool) serves the queue. Lives on the GUI thread.
//
// The queue shares the ownership of the wrappers it holds, from queuing until
// their upload phase ends or they are let go: a row removed meanwhile never
// frees a wrapper the task still starts an upload on. A wrapper whose row has
// left the list (its upload aborted with it) is let go at the task's next
// look, queued or running, and its place goes to the next one.

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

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
    void queueUpload(std::shared_ptr<DravoCommandWrapper> wrapper);
    void stopProcessing();
    // Takes the given wrappers' uploads that have not started yet out of the
    // queue and returns those wrappers; the other uploads, queued or running,
    // go on. Processing ends when nothing is left.
    QList<DravoCommandWrapper*> cancelQueued(const QList<DravoCommandWrapper*>& wrappers);
    // Ends processing and forgets every queued and running upload (the
    // uploads themselves are cancelled through their wrappers); returns the
    // wrappers it let go of, to be compared only (the queue no longer holds
    // them).
    QList<DravoCommandWrapper*> cancelAll();

signals:
    void queueProcessingChanged(bool processing);
    void quitSleepEventLoop();

private slots:
    void checkUploadStatus(QString ipAddress, int status);

private:
    using WrapperList = QList<std::shared_ptr<DravoCommandWrapper>>;

    void runQueue();
    // The next wrapper whose upload may start, moved to the running list;
    // none when the queue is empty, the limit is reached, processing has
    // ended or the application closes.
    std::shared_ptr<DravoCommandWrapper> takeNext();
    // Lets go of the wrappers whose row has left the list.
    void dropLeftRows();
    void setProcessing(bool on);
    // Ends processing once nothing is queued or running.
    void endWhenEmpty();

    // The upgrade file is streamed from disk by every upload of the run.
    QString filePath;
    QString fileName;
    std::atomic<int> maxSimultaneousUploads{0};
    std::atomic<bool> processing{false};
    QMutex queueMutex;
    QMutex activeMutex;
    QFuture<void> queueTask;
    WrapperList queue;
    WrapperList activeUploads;
};
