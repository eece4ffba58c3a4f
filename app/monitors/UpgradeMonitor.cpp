#include "app/monitors/UpgradeMonitor.h"

#include "app/status/UpgradeStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/DravoUploader.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "platform/qslog/QsLog.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int STARTING_POLL_MS = 100;
constexpr int RUNNING_POLL_MS = 5000;

const QString REBOOT_HINT =
    QStringLiteral(". *** This projector may have an upgrade file already installed and requires a reboot to finalize it ***");
const QString DISCONNECTED_TEXT = QStringLiteral(
    "Disconnected while monitoring the upgrade progress. The upgrade may still have been successful, check the "
    "projector directly to confirm");

const QString AWAITING_TEXT = QStringLiteral("waiting for the installer to start");
const QString NOT_STARTED_TEXT = QStringLiteral("The installer did not start within %1 seconds of the upload");

const QString STOPPED_TEXT = QStringLiteral(
    "Stopped monitoring the upgrade progress. The upgrade may still have been successful, check the projector "
    "directly to confirm");

const char* errorName(QNetworkReply::NetworkError code)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? name : "UnknownNetworkError";
}

} // namespace

UpgradeMonitor::UpgradeMonitor(DravoCommandWrapper* wrapper)
    : QObject(wrapper), wrapper(wrapper), uploader(new DravoUploader(nullptr))
{
    connect(uploader, &DravoUploader::uploadProgress, this, &UpgradeMonitor::onUploadProgress, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::error, this, &UpgradeMonitor::onUploadError, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::success, this, &UpgradeMonitor::onUploadSuccess, Qt::QueuedConnection);
}

UpgradeMonitor::~UpgradeMonitor()
{
    stop();
    {
        // An upload being started stops waiting for its path and returns.
        QMutexLocker started(&uploadMutex);
    }
    if (uploader) {
        uploader->disconnect(this);
        uploader->cancelUpload();
        uploader->deleteLater(); // on the network thread, after the cancel
    }
    QMutexLocker lock(&taskMutex);
    monitorTask.waitForFinished();
}

void UpgradeMonitor::stop()
{
    stopRequested = true;
    emit quitSleepEventLoop();
    if (uploader)
        uploader->cancelUpload();
}

void UpgradeMonitor::setTransferTimeout(int milliseconds)
{
    uploader->setTransferTimeout(milliseconds);
}

int UpgradeMonitor::getStatus() const
{
    return status;
}

void UpgradeMonitor::setInstallerStartTimeout(int milliseconds)
{
    installerStartTimeoutMs = milliseconds;
}

void UpgradeMonitor::setStatus(int newStatus)
{
    {
        QMutexLocker lock(&statusMutex);
        statusSetOutside = true;
        changeStatus(newStatus);
    }
    emit quitSleepEventLoop();
}

void UpgradeMonitor::changeStatus(int newStatus)
{
    if (status.exchange(newStatus) != newStatus)
        emit upgradeStatusChanged(wrapper->getURL(), newStatus);
}

QString UpgradeMonitor::statusText(int value)
{
    switch (value) {
    case UpgradeStatus::NotApplicable: return QStringLiteral("Not Applicable");
    case UpgradeStatus::UpgradeInProgress: return QStringLiteral("Upgrade In Progress");
    case UpgradeStatus::Completed: return QStringLiteral("Completed");
    case UpgradeStatus::Failed: return QStringLiteral("Failed");
    case UpgradeStatus::Canceled: return QStringLiteral("Canceled");
    case UpgradeStatus::UploadInProgress: return QStringLiteral("Upload In Progress");
    default: return QStringLiteral("Unknown Status: ") + QString::number(value);
    }
}

// ---------------------------------------------------------------- upload

bool UpgradeMonitor::upload(const QString& filePath, QString fileName)
{
    QMutexLocker under(&uploadMutex);
    {
        // Also when no queue marked it: a cancel from here on is kept.
        QMutexLocker lock(&startMutex);
        starting = true;
    }
    const bool started = !stopRequested && startUpload(filePath, fileName);
    bool canceled;
    {
        QMutexLocker lock(&startMutex);
        starting = false;
        canceled = startCanceled;
    }
    // A cancel, or the row's leaving, that came while the upload was being
    // handed over aborts it (after the hand-over, on the uploader's own
    // thread).
    if (started && (canceled || stopRequested))
        uploader->cancelUpload();
    return started;
}

void UpgradeMonitor::uploadQueued()
{
    QMutexLocker lock(&startMutex);
    startCanceled = false;
}

void UpgradeMonitor::uploadStarting()
{
    QMutexLocker lock(&startMutex);
    starting = true;
}

bool UpgradeMonitor::startUpload(const QString& filePath, const QString& fileName)
{
    QString address;
    try {
        address = wrapper->getURL();
        // Cancelled between the queue and here: the projector is not even
        // asked for its path.
        const QString path = startCanceled
            ? QString()
            : wrapper->getUpgradeUploadPath([this] { return stopRequested.load() || startCanceled.load(); });
        // The wrapper goes or the window has closed: nothing goes out any more.
        if (stopRequested || TaskSleep::applicationClosing())
            return false;
        if (startCanceled) {
            setStatus(UpgradeStatus::Canceled);
            emit upgradeStatusStringChanged(address, QStringLiteral("Upload Canceled"));
            QLOG_WARN() << "Upload to " << address << " canceled before it started";
            return false;
        }
        if (path.isEmpty()) {
            failUpload(address, QStringLiteral("the projector gave no upload path"));
            return false;
        }
        uploadFailed = false;
        lastUploadPercent = -1;
        emit upgradeStatusStringChanged(address, QStringLiteral("Uploading Upgrade File"));
        changeStatus(UpgradeStatus::UploadInProgress);
        if (uploader->upload(filePath, address, path, fileName))
            return true;
        failUpload(address, QStringLiteral("the upgrade file could not be read: ") + filePath);
        return false;
    } catch (const std::exception& e) {
        QLOG_ERROR() << "Exception for " << address << " uploading upgrade file: " << e.what();
    } catch (...) {
        QLOG_ERROR() << "Unknown Exception for " << address << " uploading upgrade file";
    }
    failUpload(address, QStringLiteral("the upload could not be started"));
    return false;
}

// An upload that cannot start ends as a failed one, so that the row shows it
// and the upload queue frees the projector's place.
void UpgradeMonitor::failUpload(const QString& address, const QString& reason)
{
    changeStatus(UpgradeStatus::UploadInProgress);
    changeStatus(UpgradeStatus::Failed);
    emit upgradeStatusStringChanged(address, QStringLiteral("Upload Error (See Log)"));
    QLOG_ERROR() << "Error uploading to " << address << reason;
}

void UpgradeMonitor::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    if (uploadFailed || status != UpgradeStatus::UploadInProgress || bytesSent <= 0 || bytesTotal <= 0)
        return;
    // The count is of bytes handed to the connection, much of which may
    // still wait in buffers on the way: only the projector's answer makes
    // the upload whole.
    const int percent = std::min(
        LAST_UNANSWERED_PERCENT, static_cast<int>(std::ceil(static_cast<double>(bytesSent) / bytesTotal * 100.0)));
    if (lastUploadPercent.exchange(percent) != percent)
        emit uploadProgress(wrapper->getURL(), percent);
}

void UpgradeMonitor::onUploadError(QNetworkReply::NetworkError code, QString errorString)
{
    const QString address = wrapper->getURL();
    if (errorString.contains(QLatin1String("Unable to write")) || errorString.contains(QLatin1String("Unknown error")))
        errorString += REBOOT_HINT;
    if (code == QNetworkReply::OperationCanceledError && stopRequested) {
        // Aborted as the row left the list: its place in the queue is freed.
        uploadFailed = true;
        changeStatus(UpgradeStatus::Canceled);
        QLOG_INFO() << "Upload to " << address << " aborted: the projector left the list";
        return;
    }
    if (code == QNetworkReply::OperationCanceledError) {
        changeStatus(UpgradeStatus::Canceled);
        emit upgradeStatusStringChanged(address, QStringLiteral("Upload Canceled"));
        QLOG_ERROR() << "Upload to " << address << errorString << errorName(code);
    } else {
        changeStatus(UpgradeStatus::Failed);
        emit upgradeStatusStringChanged(address, QStringLiteral("Upload Error (See Log)"));
        QLOG_ERROR() << "Error uploading to " << address << errorString << errorName(code);
    }
    uploadFailed = true;
    emit uploadProgress(address, 0);
}

void UpgradeMonitor::onUploadSuccess()
{
    const QString address = wrapper->getURL();
    // The row left the list as the upload ended: the installer is not followed.
    if (stopRequested) {
        changeStatus(UpgradeStatus::Canceled);
        QLOG_INFO() << "Upload to " << address << " ended as the projector left the list; its upgrade is not followed";
        return;
    }
    QLOG_INFO() << "Upload to " << address << " successful. Starting upgrade...";
    lastUploadPercent = 100;
    emit uploadProgress(address, 100);
    cancelRequested = false;
    statusSetOutside = false;
    changeStatus(UpgradeStatus::UpgradeInProgress);
    QMutexLocker lock(&taskMutex);
    monitorTask = QtConcurrent::run(TaskPool::instance(), [this, address] { monitor(address); });
}

// ---------------------------------------------------------------- cancel

bool UpgradeMonitor::cancel()
{
    const QString address = wrapper->getURL();
    {
        QMutexLocker lock(&startMutex);
        if (starting) {
            startCanceled = true;
            return true;
        }
    }
    if (uploader && !uploader->isIdle()) {
        uploader->cancelUpload();
        return true;
    }
    if (status == UpgradeStatus::UpgradeInProgress) {
        try {
            wrapper->cancelUpgradeCommand();
            emit upgradeStatusStringChanged(address, QStringLiteral("<b>CANCEL</b> Command Sent..."));
        } catch (const std::exception& e) {
            QLOG_ERROR() << "External exception for " << address << " canceling upgrade: " << e.what();
        } catch (...) {
            QLOG_ERROR() << "Unknown Exception for " << address << " canceling upgrade";
        }
        // An installer that has not started may never report the
        // cancellation: the task ends its wait for it at once.
        cancelRequested = true;
        emit quitSleepEventLoop();
        return false;
    }
    QLOG_WARN() << "Upgrade status for " << address << " is " << statusText(status) << ", nothing to cancel";
    return false;
}

// ---------------------------------------------------------------- the installer

void UpgradeMonitor::pause(int milliseconds, bool awaitingInstaller)
{
    TaskSleep::wait(this, &UpgradeMonitor::quitSleepEventLoop, milliseconds, [this, awaitingInstaller] {
        return stopRequested || statusSetOutside || (awaitingInstaller && cancelRequested);
    });
}

bool UpgradeMonitor::changeStatusUnlessSetOutside(int newStatus)
{
    QMutexLocker lock(&statusMutex);
    if (statusSetOutside)
        return false;
    changeStatus(newStatus);
    return true;
}

void UpgradeMonitor::monitor(const QString& address)
{
    bool first = true; // no state other than 0 seen yet
    int total = 0;     // the time remaining at the first report
    QString lastText;
    int disconnectedPolls = 0;
    // The installer's start is awaited from the projector's answer to the
    // upload on, connected or not.
    QElapsedTimer sinceUpload;
    sinceUpload.start();
    const int startTimeoutMs = installerStartTimeoutMs;
    // Where the upgrade stands by the installer's reports and the task's own
    // findings (lost projector, cancel, no start), whatever the row's status
    // reads meanwhile: only this decides how the upgrade ends. A status set
    // from outside (the row cleared, or set by whoever holds the wrapper)
    // holds, and the task leaves the upgrade to it.
    int outcome = UpgradeStatus::UpgradeInProgress;
    const auto change = [&](int newStatus) {
        outcome = newStatus;
        return changeStatusUnlessSetOutside(newStatus);
    };

    while (!stopRequested && !TaskSleep::applicationClosing()) {
        if (statusSetOutside)
            break;
        if (first && cancelRequested) {
            if (!change(UpgradeStatus::Canceled))
                break;
            first = false;
            lastText = AWAITING_TEXT;
        } else if (!wrapper->isConnected()) {
            if (!change(UpgradeStatus::Failed))
                break;
            lastText = DISCONNECTED_TEXT;
            // Before the installer has said anything the projector may come
            // back; wait for it a while, without spinning, then give up.
            if (first) {
                if (++disconnectedPolls >= DISCONNECTED_POLL_LIMIT)
                    first = false;
                else
                    pause(DISCONNECTED_PAUSE_MS, true);
            }
        } else {
            disconnectedPolls = 0;
            const auto progress = wrapper->getUpgradeProgress();
            // The installer reads idle before it has started and again once
            // it has finished: the row shows the upgrade under way until the
            // installer starts, and completed once it is back at idle.
            const bool idle = progress.state == UpgradeStatus::NotApplicable;
            const int newStatus =
                !idle ? progress.state : (first ? UpgradeStatus::UpgradeInProgress : UpgradeStatus::Completed);
            if (!change(newStatus))
                break;
            if (!idle)
                first = false;
            const QString text = QString::fromStdString(progress.taskName);
            if (text != lastText) {
                lastText = text;
                if (outcome != UpgradeStatus::Failed)
                    emit upgradeStatusStringChanged(address, text);
            }
            if (progress.timeRemaining > 0 || total > 0) {
                if (total == 0) {
                    emit upgradeProgress(address, 1);
                    total = progress.timeRemaining;
                }
                if (total > 0) {
                    const int percent = static_cast<int>(
                        std::ceil(static_cast<double>(total - progress.timeRemaining) / total * 100.0));
                    if (percent >= 0 && percent <= 100)
                        emit upgradeProgress(address, percent);
                }
            }
            // An installer still idle this long after the upload has not
            // taken the file (refused, or the projector restarted).
            if (first && sinceUpload.elapsed() >= startTimeoutMs) {
                if (!change(UpgradeStatus::Failed))
                    break;
                first = false;
                lastText = NOT_STARTED_TEXT.arg(startTimeoutMs / 1000.0);
            }
            if (outcome == UpgradeStatus::UpgradeInProgress || first)
                pause(first ? STARTING_POLL_MS : RUNNING_POLL_MS, first);
        }
        if (outcome == UpgradeStatus::UpgradeInProgress || first)
            continue;
        // The row left the list during the last poll: nothing more goes out.
        if (stopRequested)
            break;

        emit uploadProgress(address, 0);
        emit upgradeProgress(address, 0);
        if (outcome == UpgradeStatus::Failed) {
            emit upgradeStatusStringChanged(address, QStringLiteral("Upgrade Error (See Log)"));
            QLOG_ERROR() << "Upgrade of " << address << " failed: " << lastText;
        } else if (outcome == UpgradeStatus::Canceled) {
            emit upgradeStatusStringChanged(address, QStringLiteral("Upgrade Canceled"));
            QLOG_ERROR() << "Upgrade of " << address << " canceled while " << lastText;
        } else if (TaskSleep::applicationClosing()) {
            // The installer finished in the very poll the window closed in:
            // nothing goes out after the close, so the reboot is left to the operator.
            QLOG_WARN() << "Upgrade of " << address << " complete; the program closed before the reboot command was sent";
        } else {
            wrapper->reboot();
            emit upgradeStatusStringChanged(address, QStringLiteral("<b>REBOOT</b> Command Sent..."));
            QLOG_INFO() << "Upgrade of " << address << " complete, reboot command sent";
        }
        return;
    }
    if (statusSetOutside) {
        if (first)
            QLOG_INFO() << "Upgrade of " << address << " no longer followed: its status was cleared before the installer started";
        else
            QLOG_WARN() << "Upgrade of " << address << " no longer followed: its status was set to "
                        << statusText(status) << " while the installer ran; nothing more is sent to it";
        return;
    }
    endUnfollowed(address);
}

// The task stops before the installer has ended (the row goes or the program
// closes): the row must not stay in progress, yet the upgrade may still end
// well on the projector.
void UpgradeMonitor::endUnfollowed(const QString& address)
{
    if (status != UpgradeStatus::UpgradeInProgress)
        return;
    changeStatus(UpgradeStatus::Failed);
    emit uploadProgress(address, 0);
    emit upgradeProgress(address, 0);
    emit upgradeStatusStringChanged(address, QStringLiteral("Upgrade Error (See Log)"));
    QLOG_WARN() << "Upgrade of " << address << " no longer followed: " << STOPPED_TEXT;
}
