#include "app/transfer/UploadManager.h"

#include "app/reports/UpgradeFileCheck.h"
#include "app/status/UpgradeStatus.h"
#include "app/storage/FileAddress.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/DravoUploader.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "platform/qslog/QsLog.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>


namespace {

// Pause of the queue task between its passes.
constexpr int PASS_PAUSE_MS = 500;

} // namespace

UploadManager::UploadManager(QObject* parent) : QObject(parent)
{
    // The queue stops as the application closes; the uploads under way end
    // with their wrappers.
    connect(&TaskSleep::ClosingNotifier::instance(), &TaskSleep::ClosingNotifier::closing, this,
            &UploadManager::stop, Qt::DirectConnection);
}

UploadManager::~UploadManager()
{
    stop();
}

void UploadManager::stop()
{
    setProcessing(false);
    emit quitSleepEventLoop();
    queueTask.waitForFinished();
}

void UploadManager::setProcessing(bool on)
{
    if (processing.exchange(on) != on)
        emit queueProcessingChanged(on);
}

bool UploadManager::startUploadQueue(QString path, int simultaneousTransfers, const WrapperList& wrappers,
                                     QString* refusal)
{
    const auto refuse = [refusal](const char* logged, const QString& told) {
        QLOG_ERROR() << logged;
        if (refusal)
            *refusal = told;
        return false;
    };
    if (path.isEmpty())
        return refuse("UpgradeManager: No upload file specified", QStringLiteral("No upgrade file chosen"));
    // The scene hands over a file URL; the local file is what it names.
    QString elsewhere;
    path = FileAddress::localPath(path, &elsewhere);
    if (!elsewhere.isEmpty())
        return refuse("UpgradeManager: Upload file is on another host", elsewhere);
    const QFileInfo file(path);
    const QString unsendable = UpgradeFileCheck::nameRefusal(file.fileName());
    if (!unsendable.isEmpty())
        return refuse("UpgradeManager: Upload file's name cannot be sent", file.fileName() + unsendable);
    if (DravoUploader::checkFile(path) <= 0) {
        return refuse("UpgradeManager: Upload file could not be read",
                      QStringLiteral("The upgrade file %1 could not be read").arg(file.fileName()));
    }
    QString told;
    {
        // Asked before any wrapper is marked: a refused Upgrade leaves a
        // cancel of an upload being started as it was.
        QMutexLocker queueLock(&queueMutex);
        if (const char* logged = runRefused(file, told))
            return refuse(logged, told);
    }
    if (wrappers.isEmpty())
        return true;
    // Before the task can take them: a cancel from before no longer counts.
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : wrappers)
        wrapper->uploadQueued();
    {
        // Decided with the rows queued under one lock, where the task decides
        // that a run has ended: the rows join a run that goes on, or start
        // one.
        QMutexLocker queueLock(&queueMutex);
        if (const char* logged = runRefused(file, told))
            return refuse(logged, told);
        queue.append(wrappers);
        if (processing)
            return true;
        filePath = path;
        fileName = file.fileName();
        maxSimultaneousUploads = simultaneousTransfers;
        // Processing starts here, so that a stop that comes before the task
        // runs is never undone by it. A task that is still ending serves the
        // new run: it decides its end under this lock.
        processing = true;
        if (!taskRunning) {
            taskRunning = true;
            queueTask = QtConcurrent::run(TaskPool::instance(), [this] { runQueue(); });
        }
    }
    emit queueProcessingChanged(true);
    return true;
}

const char* UploadManager::runRefused(const QFileInfo& file, QString& told)
{
    if (processing) {
        // A run goes: projectors join it with its file only.
        if (file.canonicalFilePath() == QFileInfo(filePath).canonicalFilePath())
            return nullptr;
        told = QStringLiteral("An upgrade with another file (%1) is running: upgrade with that file, or once it has "
                              "ended")
                   .arg(fileName);
        return "UpgradeManager: Upload process is already running";
    }
    QMutexLocker activeLock(&activeMutex);
    if (!queue.isEmpty() || !activeUploads.isEmpty()) {
        told = QStringLiteral("Uploads of an earlier upgrade are still queued: cancel them first");
        return "UpgradeManager: Upload queue was not empty";
    }
    return nullptr;
}

void UploadManager::dropLeftRows()
{
    // Let go of after the locks: the last hold deletes the wrapper.
    WrapperList gone;
    {
        QMutexLocker queueLock(&queueMutex);
        QMutexLocker activeLock(&activeMutex);
        for (WrapperList* list : {&queue, &activeUploads}) {
            for (auto it = list->begin(); it != list->end();) {
                if ((*it)->isRemoved()) {
                    gone.append(std::move(*it));
                    it = list->erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    if (gone.isEmpty())
        return;
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : gone)
        disconnect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus);
    endWhenEmpty();
}

std::shared_ptr<DravoCommandWrapper> UploadManager::takeNext(QString& path, QString& name)
{
    dropLeftRows();
    // Asked before every row: a stop, a cancel or the close that came
    // while the previous row's upload was being started holds here.
    if (!processing || TaskSleep::applicationClosing())
        return nullptr;
    // The wrapper moves from the queue to the running list in one step
    // (locks always taken in this order), so that no one sees both empty
    // while it is under way; it is marked as starting in the same step, so
    // that a cancel that no longer finds it queued stops its upload.
    QMutexLocker queueLock(&queueMutex);
    if (queue.isEmpty())
        return nullptr;
    QMutexLocker activeLock(&activeMutex);
    if (activeUploads.size() >= maxSimultaneousUploads)
        return nullptr;
    std::shared_ptr<DravoCommandWrapper> wrapper = queue.takeFirst();
    connect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus,
            Qt::QueuedConnection);
    activeUploads.append(wrapper);
    wrapper->uploadStarting();
    path = filePath;
    name = fileName;
    return wrapper;
}

void UploadManager::runQueue()
{
    for (;;) {
        // The task holds the wrapper while it starts the upload: the row may
        // be removed meanwhile.
        QString path;
        QString name;
        while (const std::shared_ptr<DravoCommandWrapper> wrapper = takeNext(path, name))
            wrapper->uploadAndUpgrade(path, name);
        TaskSleep::wait(this, &UploadManager::quitSleepEventLoop, PASS_PAUSE_MS, [this] { return !processing; });
        QMutexLocker lock(&queueMutex);
        if (!processing || TaskSleep::applicationClosing()) {
            taskRunning = false;
            return;
        }
    }
}

void UploadManager::checkUploadStatus(QString ipAddress, int status)
{
    if (status != UpgradeStatus::UpgradeInProgress && status != UpgradeStatus::Failed && status != UpgradeStatus::Canceled)
        return;
    // The copy lets go of the wrapper after the locks: the last hold
    // deletes it.
    WrapperList running;
    {
        QMutexLocker lock(&activeMutex);
        running = activeUploads;
    }
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : running) {
        if (wrapper->getURL() != ipAddress)
            continue;
        bool wasQueued;
        {
            QMutexLocker lock(&queueMutex);
            wasQueued = queue.removeOne(wrapper);
        }
        if (!wasQueued) {
            QMutexLocker lock(&activeMutex);
            activeUploads.removeOne(wrapper);
        }
        disconnect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus);
        break;
    }
    endWhenEmpty();
}

void UploadManager::endWhenEmpty()
{
    // Decided under the queue's lock, where an Upgrade joins the run and
    // queues its rows in one step: rows never join a run that has ended.
    bool ended = false;
    {
        QMutexLocker queueLock(&queueMutex);
        QMutexLocker activeLock(&activeMutex);
        if (queue.isEmpty() && activeUploads.isEmpty())
            ended = processing.exchange(false);
    }
    if (ended) {
        emit queueProcessingChanged(false);
        emit quitSleepEventLoop();
    }
}

void UploadManager::stopProcessing()
{
    setProcessing(false);
    emit quitSleepEventLoop();
}

QList<DravoCommandWrapper*> UploadManager::cancelQueued(const QList<DravoCommandWrapper*>& wrappers)
{
    QList<DravoCommandWrapper*> dequeued;
    WrapperList released;
    {
        QMutexLocker lock(&queueMutex);
        for (auto it = queue.begin(); it != queue.end();) {
            if (wrappers.contains(it->get())) {
                dequeued.append(it->get());
                released.append(std::move(*it));
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    endWhenEmpty();
    return dequeued;
}
