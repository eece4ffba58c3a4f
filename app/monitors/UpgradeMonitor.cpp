#include "app/monitors/UpgradeMonitor.h"

#include "app/monitors/ReportStallClock.h"
#include "app/status/UpgradeStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/DravoUploader.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/ProjectorInput.h"
#include "platform/qslog/QsLog.h"

#include <QElapsedTimer>
#include <QMetaEnum>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int STARTING_POLL_MS = 100;
constexpr int RUNNING_POLL_MS = 5000;

const QString REBOOT_HINT =
    QStringLiteral(". *** This projector may have an upgrade file already installed and requires a reboot to finalize it ***");
const QString DISCONNECTED_TEXT = QStringLiteral(
    "Disconnected while monitoring the upgrade progress. The upgrade may still have been successful, check the "
    "projector directly to confirm");

const QString NOT_STARTED_TEXT = QStringLiteral("The installer did not start within %1 seconds of the upload");

const QString STALLED_TEXT =
    QStringLiteral("The installer's report has not changed for %1 seconds: it is taken to have stalled");
const QString CANCEL_ACCEPTED_TEXT = QStringLiteral(
    "Upgrade Canceled. The projector may still finish the upgrade on its own, check the projector directly to "
    "confirm");
const QString CANCEL_SENT_TEXT = QStringLiteral("<b>CANCEL</b> Command Sent...");
// A cancel that met an upload whose file the projector already has: it goes
// to the installer once the projector has answered the upload.
const QString CANCEL_HELD_TEXT = QStringLiteral("<b>CANCEL</b> waits for the projector's answer to the upload...");
// What a cancel that did not end the upgrade came to; the upgrade is still
// followed.
const QString CANCEL_REFUSED_TEXT = QStringLiteral("Cancel refused by the projector%1. The upgrade goes on");
const QString CANCEL_UNANSWERED_TEXT = QStringLiteral("Cancel not answered by the projector. The upgrade goes on");
const QString CANCEL_NOT_SENT_TEXT = QStringLiteral("Cancel not sent to the projector. The upgrade goes on");

const QString STOPPED_TEXT = QStringLiteral(
    "Stopped monitoring the upgrade progress. The upgrade may still have been successful, check the projector "
    "directly to confirm");

const char* errorName(QNetworkReply::NetworkError code)
{
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? name : "UnknownNetworkError";
}

} // namespace

struct UpgradeMonitor::CancelGate {
    QMutex mutex;
    UpgradeMonitor* monitor = nullptr;
};

UpgradeMonitor::UpgradeMonitor(DravoCommandWrapper* wrapper)
    : QObject(wrapper), wrapper(wrapper), uploader(new DravoUploader(nullptr)), cancelGate(std::make_shared<CancelGate>())
{
    cancelGate->monitor = this;
    connect(uploader, &DravoUploader::uploadProgress, this, &UpgradeMonitor::onUploadProgress, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::error, this, &UpgradeMonitor::onUploadError, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::success, this, &UpgradeMonitor::onUploadSuccess, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::delivered, this, &UpgradeMonitor::onUploadDelivered, Qt::QueuedConnection);
    connect(uploader, &DravoUploader::cancelHeld, this, &UpgradeMonitor::onUploadCancelHeld, Qt::QueuedConnection);
}

UpgradeMonitor::~UpgradeMonitor()
{
    {
        // A cancel's end that is being told is waited for; later ones find no monitor.
        QMutexLocker closed(&cancelGate->mutex);
        cancelGate->monitor = nullptr;
    }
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

void UpgradeMonitor::setAnswerTimeout(int milliseconds)
{
    uploader->setAnswerTimeout(milliseconds);
}

int UpgradeMonitor::getStatus() const
{
    return status;
}

void UpgradeMonitor::setInstallerStartTimeout(int milliseconds)
{
    installerStartTimeoutMs = milliseconds;
}

void UpgradeMonitor::setInstallerStallTimeout(int milliseconds)
{
    installerStallTimeoutMs = milliseconds;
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
    {
        QMutexLocker lock(&startMutex);
        startCanceled = false;
    }
    QMutexLocker lock(&statusMutex);
    cancelAfterUpload = false;
    keptCancelWalk.reset();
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
        QString noPath;
        const QString path = startCanceled
            ? QString()
            : wrapper->getUpgradeUploadPath([this] { return stopRequested.load() || startCanceled.load(); }, &noPath);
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
            failUpload(address, QStringLiteral("the projector gave no upload path")
                                    + (noPath.isEmpty() ? QString() : QStringLiteral(": ") + noPath));
            return false;
        }
        uploadFailed = false;
        uploadDelivered = false;
        lastUploadPercent = -1;
        emit upgradeStatusStringChanged(address, QStringLiteral("Uploading Upgrade File"));
        changeStatus(UpgradeStatus::UploadInProgress);
        if (uploader->upload(filePath, address, path, fileName))
            return true;
        failUpload(address, QStringLiteral("the upgrade file could not be read: ") + filePath);
        return false;
    } catch (const std::exception& e) {
        QLOG_ERROR() << "Exception for " << address << " uploading upgrade file: " << qUtf8Printable(ProjectorInput::messageOf(e));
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

QString UpgradeMonitor::uploadErrorText(QNetworkReply::NetworkError code, const QString& errorString,
                                        bool projectorHadWholeFile)
{
    // Any failure once the projector had acknowledged the whole file, the
    // projector's own word that it could not take the file, or a connection
    // it cut or reset before it answered: the projector may hold an upgrade
    // file from this upload or an earlier one.
    const bool mayHoldFile = projectorHadWholeFile || code == QNetworkReply::RemoteHostClosedError
                             || errorString.contains(QLatin1String("Unable to write"))
                             || errorString.contains(QLatin1String("Unknown error"));
    return mayHoldFile ? errorString + REBOOT_HINT : errorString;
}

void UpgradeMonitor::onUploadError(QNetworkReply::NetworkError code, QString errorString)
{
    const QString address = wrapper->getURL();
    errorString = uploadErrorText(code, errorString, uploadDelivered);
    bool cancelDropped;
    // Let go of once the end is told: the walk that kept the cancel tells
    // nothing of it.
    std::unique_ptr<WalkReplies::Hold> keptWalk;
    {
        // The upload ended without the projector taking the file: a cancel
        // kept for its installer has nothing left to cancel.
        QMutexLocker lock(&statusMutex);
        cancelDropped = std::exchange(cancelAfterUpload, false);
        keptWalk = std::move(keptCancelWalk);
    }
    if (cancelDropped && code != QNetworkReply::OperationCanceledError)
        QLOG_INFO() << "Upload to " << address << " failed; the cancel kept for its installer is dropped";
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
    quint64 run;
    bool cancelKept;
    std::unique_ptr<WalkReplies::Hold> keptWalk;
    {
        QMutexLocker lock(&statusMutex);
        statusSetOutside = false;
        cancelAccepted = false;
        // Cancels still pending from an earlier follow hold nothing of this one.
        cancelsPending = 0;
        run = ++followRun;
        following = true;
        changeStatus(UpgradeStatus::UpgradeInProgress);
        cancelKept = std::exchange(cancelAfterUpload, false);
        keptWalk = std::move(keptCancelWalk);
    }
    // A cancel that came as the upload ended goes to the installer now,
    // before its follow can send anything. The walk that kept it follows it
    // to its end, as it follows a cancel sent at once.
    if (cancelKept) {
        QLOG_INFO() << "Upgrade of " << address << ": the cancel that came as the upload ended goes to the projector";
        const WalkReplies::Scope walk(keptWalk ? keptWalk->walk() : nullptr);
        sendCancel(address);
    }
    keptWalk.reset();
    QMutexLocker lock(&taskMutex);
    monitorTask = QtConcurrent::run(TaskPool::instance(), [this, address, run] { monitor(address, run); });
}

void UpgradeMonitor::onUploadDelivered()
{
    uploadDelivered = true;
}

void UpgradeMonitor::onUploadCancelHeld()
{
    if (stopRequested || status != UpgradeStatus::UploadInProgress)
        return;
    const QString address = wrapper->getURL();
    emit upgradeStatusStringChanged(address, CANCEL_HELD_TEXT);
    QLOG_INFO() << "Upload to " << address
                << ": the projector has the whole file; the cancel goes to its installer once it has answered the upload";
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
        {
            // Should the upload have ended as a success all the same, its
            // installer gets the cancel.
            QMutexLocker lock(&statusMutex);
            keepCancel();
        }
        // Cut, unless the projector has the whole file: then the upload runs
        // on to its answer and the cancel goes to the installer.
        uploader->cancelUnlessDelivered();
        return true;
    }
    {
        QMutexLocker lock(&statusMutex);
        if (!following && status == UpgradeStatus::UploadInProgress && !uploadFailed) {
            // The upload has ended and its end is on its way here: the
            // cancel is kept for the installer, or dropped with a failed
            // upload.
            keepCancel();
            lock.unlock();
            QLOG_INFO() << "Upload to " << address
                        << " has just ended; the cancel goes to the projector as soon as its upgrade is followed";
            return false;
        }
    }
    sendCancel(address);
    return false;
}

void UpgradeMonitor::keepCancel()
{
    cancelAfterUpload = true;
    // A later cancel's walk follows the one cancel that goes out.
    keptCancelWalk = std::make_unique<WalkReplies::Hold>(WalkReplies::current());
}

void UpgradeMonitor::sendCancel(const QString& address)
{
    quint64 run;
    {
        // The look at the upgrade and the count of the cancel are one step
        // with the task's end of the follow: a cancel either finds the
        // installer still followed (also when a poll has just read it
        // finished), and then holds its reboot until the projector has
        // answered, or finds the upgrade ended.
        QMutexLocker lock(&statusMutex);
        if (!followed(followRun)) {
            lock.unlock();
            QLOG_WARN() << "Upgrade status for " << address << " is " << statusText(status) << ", nothing to cancel";
            return;
        }
        run = followRun;
        ++cancelsPending;
        // Told under the lock, so that the texts of the follow's end come
        // after it, and before the cancel goes out, so that its answer's
        // text comes after it too.
        emit upgradeStatusStringChanged(address, CANCEL_SENT_TEXT);
    }
    bool sent = false;
    try {
        sent = wrapper->cancelUpgradeCommand(
            [gate = cancelGate, run](DravoCommandWrapper::CancelAnswer answer, QString reason) {
                QMutexLocker open(&gate->mutex);
                if (gate->monitor)
                    gate->monitor->cancelEnded(run, answer, reason);
            });
    } catch (const std::exception& e) {
        QLOG_ERROR() << "External exception for " << address << " canceling upgrade: " << qUtf8Printable(ProjectorInput::messageOf(e));
    } catch (...) {
        QLOG_ERROR() << "Unknown Exception for " << address << " canceling upgrade";
    }
    // Not handed to the projector: no end of it comes.
    if (!sent) {
        QMutexLocker lock(&statusMutex);
        if (run == followRun)
            --cancelsPending;
        if (followed(run))
            emit upgradeStatusStringChanged(address, CANCEL_NOT_SENT_TEXT);
    }
    emit quitSleepEventLoop();
}

// The end of a cancel sent in the follow run, on a framework thread. The
// answer decides whenever it comes, before the installer has reported or
// after: accepted, the upgrade ends as cancelled and nothing more goes to the
// installer; refused or unanswered, the row says so and the installer is
// still followed to its end. The end of a cancel of an earlier follow counts
// for nothing.
void UpgradeMonitor::cancelEnded(quint64 run, DravoCommandWrapper::CancelAnswer answer, const QString& reason)
{
    using Answer = DravoCommandWrapper::CancelAnswer;
    const QString address = wrapper->getURL();
    bool ended = false;
    bool goesOn = false;
    {
        QMutexLocker lock(&statusMutex);
        if (run != followRun)
            return;
        --cancelsPending;
        if (answer == Answer::Accepted) {
            ended = endFollow(run, UpgradeStatus::Canceled);
            if (ended)
                cancelAccepted = true;
        } else if (followed(run)) {
            goesOn = true;
            emit upgradeStatusStringChanged(address, answer == Answer::Refused
                                                         ? CANCEL_REFUSED_TEXT.arg(reason.isEmpty() ? QString()
                                                                                                    : ": " + reason)
                                                         : CANCEL_UNANSWERED_TEXT);
        }
    }
    if (ended) {
        emit uploadProgress(address, 0);
        emit upgradeProgress(address, 0);
        emit upgradeStatusStringChanged(address, CANCEL_ACCEPTED_TEXT);
        QLOG_WARN() << "Upgrade of " << address
                    << " canceled: the projector accepted the cancel; the installer is no longer followed and "
                       "nothing more is sent to it";
    } else if (answer == Answer::Accepted) {
        QLOG_INFO() << "Upgrade of " << address << ": the projector accepted the cancel once the upgrade had ended";
    } else if (goesOn) {
        QLOG_WARN() << "Upgrade of " << address << ": the projector "
                    << (answer == Answer::Refused ? "refused the cancel" : "did not answer the cancel")
                    << (reason.isEmpty() ? QString() : " (" + reason + ")") << "; the installer is still followed";
    }
    emit quitSleepEventLoop();
}

// ---------------------------------------------------------------- the installer

void UpgradeMonitor::pause(int milliseconds)
{
    TaskSleep::wait(this, &UpgradeMonitor::quitSleepEventLoop, milliseconds,
                    [this] { return stopRequested || statusSetOutside || !following; });
}

bool UpgradeMonitor::followed(quint64 run) const
{
    return run == followRun && following && !statusSetOutside;
}

bool UpgradeMonitor::changeStatusWhileFollowed(quint64 run, int newStatus)
{
    QMutexLocker lock(&statusMutex);
    if (!followed(run))
        return false;
    changeStatus(newStatus);
    return true;
}

bool UpgradeMonitor::endFollow(quint64 run, int outcome)
{
    QMutexLocker lock(&statusMutex);
    if (!followed(run))
        return false;
    following = false;
    changeStatus(outcome);
    return true;
}

bool UpgradeMonitor::endFollowOnceCancelsEnded(quint64 run, int outcome)
{
    for (;;) {
        {
            QMutexLocker lock(&statusMutex);
            if (!followed(run))
                return false;
            if (cancelsPending == 0)
                return endFollow(run, outcome);
        }
        if (stopRequested || TaskSleep::applicationClosing())
            return false;
        TaskSleep::wait(this, &UpgradeMonitor::quitSleepEventLoop, RUNNING_POLL_MS,
                        [this] { return stopRequested || cancelsPending == 0 || !following; });
    }
    return false;
}

void UpgradeMonitor::monitor(const QString& address, quint64 run)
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
    // Once it runs, the installer's report is to change within this bound.
    const int stallTimeoutMs = installerStallTimeoutMs;
    ReportStallClock stallClock;
    // Where the upgrade stands by the installer's reports and the task's own
    // findings (lost projector, cancel, no start, stall), whatever the row's
    // status reads meanwhile: only this decides how the task ends the
    // upgrade. A status set from outside (the row cleared, or set by whoever
    // holds the wrapper) holds, and so does a cancel the projector accepted:
    // the task then leaves the upgrade to it.
    int outcome = UpgradeStatus::UpgradeInProgress;
    const auto change = [&](int newStatus) {
        outcome = newStatus;
        return changeStatusWhileFollowed(run, newStatus);
    };

    while (!stopRequested && !TaskSleep::applicationClosing()) {
        if (!followed(run))
            break;
        if (!wrapper->isConnected()) {
            if (!change(UpgradeStatus::Failed))
                break;
            lastText = DISCONNECTED_TEXT;
            // Before the installer has said anything the projector may come
            // back; wait for it a while, without spinning, then give up.
            if (first) {
                if (++disconnectedPolls >= DISCONNECTED_POLL_LIMIT)
                    first = false;
                else
                    pause(DISCONNECTED_PAUSE_MS);
            }
        } else {
            disconnectedPolls = 0;
            const auto progress = wrapper->getUpgradeProgress();
            {
                // The report is told whole, or not at all once the follow
                // has ended meanwhile (a cancel answered during the poll).
                QMutexLocker lock(&statusMutex);
                if (!followed(run))
                    break;
                // The installer reads idle before it has started and again
                // once it has finished: the row shows the upgrade under way
                // until the installer starts, and completed once it is back
                // at idle.
                const bool idle = progress.state == UpgradeStatus::NotApplicable;
                const int newStatus =
                    !idle ? progress.state : (first ? UpgradeStatus::UpgradeInProgress : UpgradeStatus::Completed);
                change(newStatus);
                if (!idle && first)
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
                    change(UpgradeStatus::Failed);
                    first = false;
                    lastText = NOT_STARTED_TEXT.arg(startTimeoutMs / 1000.0);
                }
                // A running installer whose report stays the same this long
                // has stalled (and a cancel it refused changes nothing).
                if (!first && outcome == UpgradeStatus::UpgradeInProgress) {
                    if (stallClock.stalled(progress, stallTimeoutMs)) {
                        change(UpgradeStatus::Failed);
                        lastText = STALLED_TEXT.arg(stallTimeoutMs / 1000.0);
                    }
                }
            }
            if (outcome == UpgradeStatus::UpgradeInProgress || first)
                pause(first ? STARTING_POLL_MS : RUNNING_POLL_MS);
        }
        if (outcome == UpgradeStatus::UpgradeInProgress || first)
            continue;
        // The row left the list during the last poll: nothing more goes out.
        if (stopRequested)
            break;
        const bool finished = outcome != UpgradeStatus::Failed && outcome != UpgradeStatus::Canceled;
        // A finished installer gets its reboot only once the cancels sent in
        // this follow have ended, none of them accepted: an accepted one ends
        // the follow as cancelled instead.
        if (stopRequested || !(finished ? endFollowOnceCancelsEnded(run, outcome) : endFollow(run, outcome)))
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
    // A later follow has begun, or a cancel the projector accepted ended
    // this one (and said so).
    if (run != followRun || cancelAccepted)
        return;
    if (statusSetOutside) {
        if (first)
            QLOG_INFO() << "Upgrade of " << address << " no longer followed: its status was cleared before the installer started";
        else
            QLOG_WARN() << "Upgrade of " << address << " no longer followed: its status was set to "
                        << statusText(status) << " while the installer ran; nothing more is sent to it";
        return;
    }
    endUnfollowed(address, run);
}

// The task stops before the installer has ended (the row goes or the program
// closes): the row must not stay in progress, yet the upgrade may still end
// well on the projector.
void UpgradeMonitor::endUnfollowed(const QString& address, quint64 run)
{
    if (status != UpgradeStatus::UpgradeInProgress || !endFollow(run, UpgradeStatus::Failed))
        return;
    emit uploadProgress(address, 0);
    emit upgradeProgress(address, 0);
    emit upgradeStatusStringChanged(address, QStringLiteral("Upgrade Error (See Log)"));
    QLOG_WARN() << "Upgrade of " << address << " no longer followed: " << STOPPED_TEXT;
}
