#pragma once

// The upload queue of an upgrade run: takes one upgrade file, a queue of the
// command wrappers of the projectors that are to receive it, and starts each
// wrapper's upload-and-upgrade while fewer uploads than the limit run. A
// projector's place is freed when its upload phase ends (its upgrade status
// becomes UpgradeInProgress, Failed or Canceled). A run lasts while uploads
// are queued or running; more projectors may join it with the same file.
// One task on the application's task pool (TaskPool) serves the queue.
// Lives on the GUI thread.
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
class QFileInfo;

class UploadManager : public QObject {
    Q_OBJECT

public:
    explicit UploadManager(QObject* parent = nullptr);
    // stop().
    ~UploadManager() override;

    // Ends processing, wakes the task and waits for it. Also runs as the
    // application announces its closing.
    void stop();

    // Takes the upgrade file (a path, or a file URL) and queues the
    // wrappers' uploads (marked queued first). In one step, under the queue's
    // lock, they join the run that goes with the same file (its limit stays)
    // or start a run with the file, the limit and the queue task: a run that
    // ends meanwhile never keeps them waiting. No wrappers: the file is
    // checked and no run starts. False, with an error log and the operator's
    // text in refusal, and no wrapper queued, when there is no file, its name
    // cannot be sent (see UpgradeFileCheck::nameRefusal), the file cannot be
    // read, a run with another file goes, or uploads of an
    // ended run are left; a run under way goes on either way.
    bool startUploadQueue(QString filePath, int simultaneousTransfers,
                          const QList<std::shared_ptr<DravoCommandWrapper>>& wrappers, QString* refusal = nullptr);
    void stopProcessing();
    // Takes the given wrappers' uploads that have not started yet out of the
    // queue and returns those wrappers; the other uploads, queued or running,
    // go on. Processing ends when nothing is left.
    QList<DravoCommandWrapper*> cancelQueued(const QList<DravoCommandWrapper*>& wrappers);

signals:
    void queueProcessingChanged(bool processing);
    void quitSleepEventLoop();

private slots:
    void checkUploadStatus(QString ipAddress, int status);

private:
    using WrapperList = QList<std::shared_ptr<DravoCommandWrapper>>;

    // Ends processing once nothing is queued or running: a run under way
    // goes on.
    void endWhenEmpty();
    // Why no run can start or be joined with the file: the log's text,
    // the operator's in told; null when one can. Under queueMutex.
    const char* runRefused(const QFileInfo& file, QString& told);
    void runQueue();
    // The next wrapper whose upload may start, moved to the running list and
    // marked as starting in one step, with the run's file; none when the
    // queue is empty, the limit is reached, processing has ended or the
    // application closes.
    std::shared_ptr<DravoCommandWrapper> takeNext(QString& path, QString& name);
    // Lets go of the wrappers whose row has left the list.
    void dropLeftRows();
    void setProcessing(bool on);

    // The upgrade file is streamed from disk by every upload of the run;
    // set by a new run, read by the task, under queueMutex.
    QString filePath;
    QString fileName;
    std::atomic<int> maxSimultaneousUploads{0};
    std::atomic<bool> processing{false};
    QMutex queueMutex;
    QMutex activeMutex;
    QFuture<void> queueTask;
    // The task serves the queue; it ends (and clears this) under queueMutex
    // once processing has ended, so that a new run either finds it serving
    // or starts another.
    bool taskRunning = false;
    WrapperList queue;
    WrapperList activeUploads;
};
