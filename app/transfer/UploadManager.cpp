#include "app/transfer/UploadManager.h"

#include "app/status/UpgradeStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/DravoUploader.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "platform/qslog/QsLog.h"

#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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

bool UploadManager::startUploadQueue(QString path, int simultaneousTransfers)
{
    if (path.isEmpty()) {
        QLOG_ERROR() << "UpgradeManager: No upload file specified";
        return false;
    }
    if (queueTask.isRunning()) {
        QLOG_ERROR() << "UpgradeManager: Upload process is already running";
        return false;
    }
    maxSimultaneousUploads = simultaneousTransfers;
    {
        QMutexLocker queueLock(&queueMutex);
        QMutexLocker activeLock(&activeMutex);
        if (!queue.isEmpty() || !activeUploads.isEmpty()) {
            QLOG_ERROR() << "UpgradeManager: Upload queue was not empty";
            return false;
        }
    }
    // The scene hands over a file URL; the local file is what it names.
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(path).toLocalFile();
    if (DravoUploader::checkFile(path) <= 0) {
        QLOG_ERROR() << "UpgradeManager: Upload file could not be read";
        return false;
    }
    filePath = path;
    fileName = QFileInfo(path).fileName();
    // Processing starts here, so that a stop that comes before the task runs
    // is never undone by it.
    setProcessing(true);
    queueTask = QtConcurrent::run(TaskPool::instance(), [this] { runQueue(); });
    return true;
}

void UploadManager::queueUpload(DravoCommandWrapper* wrapper)
{
    {
        QMutexLocker lock(&queueMutex);
        queue.append(wrapper);
    }
    // A row removed while it waits leaves the queue with its wrapper.
    connect(wrapper, &QObject::destroyed, this, &UploadManager::forget, Qt::UniqueConnection);
}

void UploadManager::forget(QObject* object)
{
    // The wrapper is being destroyed: it is only compared, as a QObject.
    auto isGone = [object](DravoCommandWrapper* wrapper) { return static_cast<QObject*>(wrapper) == object; };
    {
        QMutexLocker lock(&queueMutex);
        queue.erase(std::remove_if(queue.begin(), queue.end(), isGone), queue.end());
    }
    QMutexLocker lock(&activeMutex);
    activeUploads.erase(std::remove_if(activeUploads.begin(), activeUploads.end(), isGone), activeUploads.end());
}

void UploadManager::runQueue()
{
    while (processing && !TaskSleep::applicationClosing()) {
        for (;;) {
            {
                QMutexLocker lock(&activeMutex);
                if (activeUploads.size() >= maxSimultaneousUploads)
                    break;
            }
            DravoCommandWrapper* wrapper;
            {
                // The wrapper moves from the queue to the running list in one
                // step (locks always taken in this order), so that no one sees
                // both empty while it is under way.
                QMutexLocker queueLock(&queueMutex);
                if (queue.isEmpty())
                    break;
                wrapper = queue.takeFirst();
                connect(wrapper, &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus,
                        Qt::QueuedConnection);
                QMutexLocker activeLock(&activeMutex);
                activeUploads.append(wrapper);
            }
            wrapper->uploadAndUpgrade(filePath, fileName);
        }
        TaskSleep::wait(this, &UploadManager::quitSleepEventLoop, PASS_PAUSE_MS, [this] { return !processing; });
    }
}

void UploadManager::checkUploadStatus(QString ipAddress, int status)
{
    if (status != UpgradeStatus::UpgradeInProgress && status != UpgradeStatus::Failed && status != UpgradeStatus::Canceled)
        return;
    QList<DravoCommandWrapper*> running;
    {
        QMutexLocker lock(&activeMutex);
        running = activeUploads;
    }
    for (DravoCommandWrapper* wrapper : running) {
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
        disconnect(wrapper, &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus);
        break;
    }
    bool empty;
    {
        QMutexLocker queueLock(&queueMutex);
        QMutexLocker activeLock(&activeMutex);
        empty = queue.isEmpty() && activeUploads.isEmpty();
    }
    if (empty && processing) {
        setProcessing(false);
        emit quitSleepEventLoop();
    }
}

void UploadManager::stopProcessing()
{
    setProcessing(false);
    emit quitSleepEventLoop();
}

QList<DravoCommandWrapper*> UploadManager::cancelAll()
{
    stopProcessing();
    QMutexLocker queueLock(&queueMutex);
    QList<DravoCommandWrapper*> released = queue;
    queue.clear();
    QMutexLocker activeLock(&activeMutex);
    for (DravoCommandWrapper* wrapper : activeUploads)
        disconnect(wrapper, &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus);
    released += activeUploads;
    activeUploads.clear();
    return released;
}
