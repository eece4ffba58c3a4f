#include "app/transfer/DownloadManager.h"

#include "app/addresses/DemonstrationAddress.h"
#include "app/status/InterrogationFailure.h"
#include "app/status/InterrogatorStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/DravoDownloader.h"
#include "app/transfer/NetworkThread.h"
#include "app/transfer/TransferMetaTypes.h"
#include "app/transfer/TransferStallGuard.h"
#include "platform/qslog/QsLog.h"

#include <QMetaEnum>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// Pause of the queue task between its passes.
constexpr int PASS_PAUSE_MS = 5;

const char* errorName(QNetworkReply::NetworkError code)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? name : "UnknownNetworkError";
}

} // namespace

DownloadManager::DownloadManager(QObject* parent)
    : QObject(parent), transferTimeoutMs(TransferStallGuard::DEFAULT_TIMEOUT_MS)
{
    TransferMetaTypes::registerOnce();
    // Every queue stops as the application closes, also one that lives as
    // long as the process.
    connect(&TaskSleep::ClosingNotifier::instance(), &TaskSleep::ClosingNotifier::closing, this,
            &DownloadManager::stop, Qt::DirectConnection);
}

DownloadManager::~DownloadManager()
{
    stop();
}

void DownloadManager::stop()
{
    QList<QFuture<void>> tasks;
    {
        QMutexLocker lock(&queueMutex);
        stopping = true;
        queue.clear();
        tasks = queueTasks;
    }
    setProcessing(false);
    emit quitSleepEventLoop();
    for (QFuture<void>& task : tasks)
        task.waitForFinished();
    QList<DravoDownloader*> running;
    {
        QMutexLocker lock(&activeMutex);
        running.swap(activeDownloaders);
        running += droppedDownloaders;
        droppedDownloaders.clear();
        runningFor.clear();
    }
    // Each downloader goes now, on its own thread (deleting it aborts its
    // transfer); an outcome of it still on its way finds it gone from the
    // running list and is dropped.
    for (DravoDownloader* downloader : running) {
        downloader->disconnect(this);
        NetworkThread::runHere(downloader, [downloader] { delete downloader; });
    }
}

void DownloadManager::addDownload(QUrl source, QUrl destination, QString ipAddress)
{
    if (DemonstrationAddress::matches(source.host())) {
        // Never queued: a demonstration address has no server to ask.
        QLOG_WARN() << "Download refused: " << source.host() << " is a demonstration address";
        if (!ipAddress.isEmpty()) {
            emit downloadStatusChanged(ipAddress, InterrogatorStatus::Failed);
            emit downloadStatusStringChanged(ipAddress, QStringLiteral("Download Error (See Log)"));
        }
        return;
    }
    QMutexLocker lock(&queueMutex);
    queue.append(DownloadEntry{source, destination, ipAddress});
    // A task that is ending looks at the queue once more under this lock, so
    // an entry is always served: by that task or by a new one.
    if (runningTasks == 0 && !stopping)
        launchTaskLocked();
}

void DownloadManager::cancelDownloads(const QString& ipAddress)
{
    if (ipAddress.isEmpty())
        return;
    QList<DravoDownloader*> aborted;
    int dropped;
    bool idle;
    {
        QMutexLocker queueLock(&queueMutex);
        dropped = queue.size();
        queue.erase(std::remove_if(queue.begin(), queue.end(),
                                   [&](const DownloadEntry& entry) { return entry.ipAddress == ipAddress; }),
                    queue.end());
        dropped -= queue.size();
        QMutexLocker activeLock(&activeMutex);
        for (auto it = activeDownloaders.begin(); it != activeDownloaders.end();) {
            if (runningFor.value(*it) == ipAddress) {
                aborted.append(*it);
                droppedDownloaders.append(*it);
                runningFor.remove(*it);
                it = activeDownloaders.erase(it);
            } else {
                ++it;
            }
        }
        idle = queue.isEmpty() && activeDownloaders.isEmpty();
    }
    if (dropped == 0 && aborted.isEmpty())
        return;
    // A dropped downloader is deleted only here on this thread, once its end
    // has come back, so it is still there to be told.
    for (DravoDownloader* downloader : aborted)
        downloader->abort();
    QLOG_INFO() << "Download from " << ipAddress << " abandoned: the projector left the list";
    if (idle && processing) {
        setProcessing(false);
        emit quitSleepEventLoop();
    }
}

void DownloadManager::setMaxSimultaneousDownloads(int maximum)
{
    maxSimultaneousDownloads = maximum;
}

void DownloadManager::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void DownloadManager::launchDownloadThread()
{
    QMutexLocker lock(&queueMutex);
    if (!stopping)
        launchTaskLocked();
}

void DownloadManager::launchTaskLocked()
{
    ++runningTasks;
    queueTasks.erase(std::remove_if(queueTasks.begin(), queueTasks.end(), [](const QFuture<void>& f) { return f.isFinished(); }),
                     queueTasks.end());
    queueTasks.append(QtConcurrent::run(TaskPool::instance(), [this] { runQueue(); }));
}

void DownloadManager::setProcessing(bool on)
{
    if (processing.exchange(on) != on)
        emit queueProcessingChanged(on);
}

void DownloadManager::runQueue()
{
    for (;;) {
        bool turnedOn;
        {
            // Under the lock the destructor takes to stop the queue, so that
            // a stop is never undone here.
            QMutexLocker lock(&queueMutex);
            if (stopping) {
                --runningTasks;
                break;
            }
            turnedOn = !processing.exchange(true);
        }
        if (turnedOn)
            emit queueProcessingChanged(true);
        while (processing && !TaskSleep::applicationClosing()) {
            for (;;) {
                {
                    QMutexLocker lock(&activeMutex);
                    // A limit not set (or below 1) runs one at a time.
                    if (activeDownloaders.size() >= std::max(1, maxSimultaneousDownloads.load()))
                        break;
                }
                DownloadEntry entry;
                DravoDownloader* downloader;
                {
                    // The entry moves from the queue to the running list in
                    // one step (locks always taken in this order), so that no
                    // one sees both empty while it is under way.
                    QMutexLocker queueLock(&queueMutex);
                    if (queue.isEmpty() || stopping)
                        break;
                    entry = queue.takeFirst();
                    downloader = new DravoDownloader(true, nullptr);
                    downloader->setTransferTimeout(transferTimeoutMs);
                    downloader->setEmptyRefused(!entry.ipAddress.isEmpty());
                    connect(downloader, &DravoDownloader::downloadProgress, this, &DownloadManager::updateDownloadProgress);
                    connect(downloader, &DravoDownloader::error, this, &DownloadManager::handleError);
                    connect(downloader, &DravoDownloader::success, this, &DownloadManager::handleSuccess);
                    connect(downloader, &DravoDownloader::empty, this, &DownloadManager::handleEmpty);
                    QMutexLocker activeLock(&activeMutex);
                    activeDownloaders.append(downloader);
                    runningFor.insert(downloader, entry.ipAddress);
                }
                downloader->download(entry.source, entry.destination, entry.ipAddress);
            }
            TaskSleep::wait(this, &DownloadManager::quitSleepEventLoop, PASS_PAUSE_MS, [this] { return !processing; });
        }
        {
            QMutexLocker lock(&queueMutex);
            if (stopping || queue.isEmpty() || TaskSleep::applicationClosing()) {
                --runningTasks;
                break;
            }
        }
        // Entries came in while processing was ending: serve them too.
    }
    emit allDownloadsFinished();
}

void DownloadManager::updateDownloadProgress(qint64 progress, qint64 total, QString ipAddress)
{
    if (ipAddress.isEmpty() || progress <= 0 || total <= 0)
        return;
    {
        // Progress that was on its way as the download was abandoned.
        QMutexLocker lock(&activeMutex);
        const QObject* from = sender();
        if (std::any_of(droppedDownloaders.cbegin(), droppedDownloaders.cend(),
                        [from](const QObject* dropped) { return dropped == from; }))
            return;
    }
    emit downloadProgress(ipAddress, static_cast<int>(std::ceil(static_cast<double>(progress) / total * 100.0)));
}

void DownloadManager::handleError(QNetworkReply::NetworkError code, QString stErrorString, DravoDownloader* completedDownloader)
{
    QString address;
    if (!removeDownloader(completedDownloader, address))
        return;
    if (address.isEmpty()) {
        QLOG_ERROR() << "Error Downloading: " << stErrorString << code;
        return;
    }
    QString text;
    if (code != QNetworkReply::OperationCanceledError) {
        emit downloadStatusChanged(address, InterrogatorStatus::Failed);
        text = QStringLiteral("Download Error (See Log)");
    } else {
        text = QStringLiteral("Download Canceled");
    }
    emit downloadStatusStringChanged(address, text);
    emit downloadProgress(address, 0);
    QLOG_ERROR() << "Error Downloading from " << address << stErrorString << errorName(code);
}

void DownloadManager::handleSuccess(DravoDownloader* completedDownloader)
{
    QString address;
    if (!removeDownloader(completedDownloader, address))
        return;
    if (address.isEmpty())
        return;
    emit downloadStatusStringChanged(address, QStringLiteral("Download successful"));
    emit oneDownloadSucceeded(address);
    emit downloadProgress(address, 0);
    QLOG_INFO() << "Download from " << address << " complete";
}

void DownloadManager::handleEmpty(DravoDownloader* completedDownloader)
{
    QString address;
    if (!removeDownloader(completedDownloader, address))
        return;
    const QString why = QStringLiteral("the projector's package was empty");
    emit downloadStatusChanged(address, InterrogatorStatus::Failed);
    emit downloadStatusStringChanged(address, InterrogationFailure::statusText());
    emit downloadProgress(address, 0);
    InterrogationFailure::log(address, why);
    emit packageNotFetched(address, why);
}

bool DownloadManager::removeDownloader(DravoDownloader* downloader, QString& address)
{
    bool wasActive;
    bool wasDropped = false;
    bool idle;
    {
        QMutexLocker queueLock(&queueMutex);
        QMutexLocker activeLock(&activeMutex);
        wasActive = activeDownloaders.removeOne(downloader);
        if (wasActive)
            runningFor.remove(downloader);
        else
            wasDropped = droppedDownloaders.removeOne(downloader);
        idle = queue.isEmpty() && activeDownloaders.isEmpty();
    }
    if (wasDropped)
        downloader->deleteLater(); // abandoned: its end is not reported
    if (!wasActive)
        return false; // abandoned, or stop() has deleted it already
    address = downloader->getIpAddress();
    downloader->deleteLater();
    if (idle && processing)
        setProcessing(false);
    return true;
}
