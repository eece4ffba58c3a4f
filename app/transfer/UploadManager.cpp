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

void UploadManager::queueUpload(std::shared_ptr<DravoCommandWrapper> wrapper)
{
    if (!wrapper)
        return;
    QMutexLocker lock(&queueMutex);
    queue.append(std::move(wrapper));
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

std::shared_ptr<DravoCommandWrapper> UploadManager::takeNext()
{
    dropLeftRows();
    // Asked before every row: a stop, a cancel or the close that came
    // while the previous row's upload was being started holds here.
    if (!processing || TaskSleep::applicationClosing())
        return nullptr;
    {
        QMutexLocker lock(&activeMutex);
        if (activeUploads.size() >= maxSimultaneousUploads)
            return nullptr;
    }
    // The wrapper moves from the queue to the running list in one step
    // (locks always taken in this order), so that no one sees both empty
    // while it is under way.
    QMutexLocker queueLock(&queueMutex);
    if (queue.isEmpty())
        return nullptr;
    std::shared_ptr<DravoCommandWrapper> wrapper = queue.takeFirst();
    connect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, this, &UploadManager::checkUploadStatus,
            Qt::QueuedConnection);
    QMutexLocker activeLock(&activeMutex);
    activeUploads.append(wrapper);
    return wrapper;
}

void UploadManager::runQueue()
{
    while (processing && !TaskSleep::applicationClosing()) {
        // The task holds the wrapper while it starts the upload: the row may
        // be removed meanwhile.
        while (const std::shared_ptr<DravoCommandWrapper> wrapper = takeNext())
            wrapper->uploadAndUpgrade(filePath, fileName);
        TaskSleep::wait(this, &UploadManager::quitSleepEventLoop, PASS_PAUSE_MS, [this] { return !processing; });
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

QList<DravoCommandWrapper*> UploadManager::cancelAll()
{
    stopProcessing();
    WrapperList released;
    {
        QMutexLocker queueLock(&queueMutex);
        released = queue;
        queue.clear();
        QMutexLocker activeLock(&activeMutex);
        for (const std::shared_ptr<DravoCommandWrapper>& wrapper : activeUploads)
            disconnect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, this,
                       &UploadManager::checkUploadStatus);
        released += activeUploads;
        activeUploads.clear();
    }
    QList<DravoCommandWrapper*> letGo;
    for (const std::shared_ptr<DravoCommandWrapper>& wrapper : released)
        letGo.append(wrapper.get());
    return letGo;
}
