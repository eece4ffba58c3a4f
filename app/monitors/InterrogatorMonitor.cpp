#include "app/monitors/InterrogatorMonitor.h"

#include "app/monitors/ReportStallClock.h"
#include "app/status/InterrogationFailure.h"
#include "app/status/InterrogatorStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/RemoteFileName.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/ProjectorInput.h"
#include "platform/qslog/QsLog.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int STARTING_POLL_MS = 100;
constexpr int RUNNING_POLL_MS = 5000;

const QString DISCONNECTED_TEXT =
    QStringLiteral("Disconnected while monitoring the interrogation progress. Unable to download Interrogator file.");

const QString STOPPED_TEXT =
    QStringLiteral("Stopped monitoring the interrogation progress. Unable to download Interrogator file.");

const QString STALLED_TEXT =
    QStringLiteral("The interrogator's report has not changed for %1 seconds: it is taken to have stalled");

// The chosen folder as a local path: the scene may hand over a file URL.
QString localFolder(const QString& folder)
{
    return folder.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(folder).toLocalFile() : folder;
}

} // namespace

InterrogatorMonitor::InterrogatorMonitor(DravoCommandWrapper* wrapper) : QObject(wrapper), wrapper(wrapper)
{
}

InterrogatorMonitor::~InterrogatorMonitor()
{
    stop();
    QMutexLocker lock(&taskMutex);
    monitorTask.waitForFinished();
}

void InterrogatorMonitor::stop()
{
    stopRequested = true;
    emit quitSleepEventLoop();
}

int InterrogatorMonitor::getStatus() const
{
    return status;
}

void InterrogatorMonitor::setStatus(int newStatus)
{
    {
        QMutexLocker lock(&statusMutex);
        ++followUp;
        changeStatus(newStatus);
    }
    emit quitSleepEventLoop();
}

void InterrogatorMonitor::setInterrogatorStallTimeout(int milliseconds)
{
    stallTimeoutMs = milliseconds;
}

void InterrogatorMonitor::changeStatus(int newStatus)
{
    if (status.exchange(newStatus) == newStatus)
        return;
    const QString address = wrapper->getURL();
    emit interrogatorStatusChanged(address, newStatus);
    if (newStatus == InterrogatorStatus::InterrogationInProgress)
        emit interrogatorStatusStringChanged(address, QStringLiteral("Interrogating..."));
}

bool InterrogatorMonitor::changeStatusWhileFollowed(int newStatus, quint64 followed)
{
    QMutexLocker lock(&statusMutex);
    if (!isFollowed(followed))
        return false;
    changeStatus(newStatus);
    return true;
}

void InterrogatorMonitor::start(QString destinationFolder)
{
    const QString address = wrapper->getURL();
    QLOG_INFO() << "Starting interrogation of " << address;
    quint64 followed;
    {
        QMutexLocker lock(&statusMutex);
        followed = ++followUp;
        changeStatus(InterrogatorStatus::InterrogationInProgress);
    }
    const QString folder = localFolder(destinationFolder);
    QMutexLocker lock(&taskMutex);
    monitorTask = QtConcurrent::run(TaskPool::instance(),
                                    [this, address, folder, followed] { monitor(address, folder, followed); });
}

void InterrogatorMonitor::pause(int milliseconds)
{
    TaskSleep::wait(this, &InterrogatorMonitor::quitSleepEventLoop, milliseconds, [this] { return bool(stopRequested); });
}

void InterrogatorMonitor::monitor(const QString& address, const QString& folder, quint64 followed)
{
    bool startWaitOpen = true;
    int startPolls = 0;
    int disconnectedPolls = 0;
    QString failureText;
    std::string lastTaskName;
    // Once it runs, the interrogator's report is to change within this bound.
    const int stallMs = stallTimeoutMs;
    ReportStallClock stallClock;
    // The status this task set last. Once the status has been set from
    // outside (the operator cleared it), the task sets, reports and asks for
    // nothing more.
    int current = InterrogatorStatus::InterrogationInProgress;
    const auto change = [&](int newStatus) {
        if (!changeStatusWhileFollowed(newStatus, followed))
            return false;
        current = newStatus;
        return true;
    };

    while (!stopRequested && !TaskSleep::applicationClosing() && isFollowed(followed)) {
        if (!wrapper->isConnected()) {
            if (!change(InterrogatorStatus::Failed))
                break;
            failureText = DISCONNECTED_TEXT;
            // Before the interrogation has shown itself the projector may
            // come back; wait for it a while, without spinning, then give up.
            if (startWaitOpen) {
                if (++disconnectedPolls >= DISCONNECTED_POLL_LIMIT)
                    startWaitOpen = false;
                else
                    pause(DISCONNECTED_PAUSE_MS);
            }
        } else {
            disconnectedPolls = 0;
            const auto progress = wrapper->getInterrogatorProgress();
            lastTaskName = progress.taskName;
            const bool idle = progress.state == InterrogatorStatus::NotApplicable;
            bool notStarted = false;
            // The interrogator may still read idle right after it was
            // started: the wait for it closes once the projector reports a
            // state of its own, and a package is asked for only after that.
            if (startWaitOpen) {
                if (!idle) {
                    startWaitOpen = false;
                } else if (++startPolls >= START_POLL_LIMIT) {
                    startWaitOpen = false;
                    if (!change(InterrogatorStatus::Failed))
                        break;
                    failureText = QStringLiteral("Did not start after %1 seconds").arg(START_WAIT_SECONDS);
                    notStarted = true;
                }
            }
            if (startWaitOpen) {
                if (!change(InterrogatorStatus::InterrogationInProgress)) // back from a disconnection
                    break;
            } else if (!notStarted) {
                // Once it has started, an interrogator back at idle has
                // finished: the row ends it as completed, as when the
                // projector says so.
                if (!change(idle ? int(InterrogatorStatus::Completed) : progress.state))
                    break;
                if (progress.overall >= 0 && progress.overall <= 100)
                    emit interrogatorProgress(address, progress.overall);
                // A running interrogator whose report stays the same this
                // long has stalled: nothing can cancel it, so it is
                // followed no longer.
                if (current == InterrogatorStatus::InterrogationInProgress) {
                    if (stallClock.stalled(progress, stallMs)) {
                        if (!change(InterrogatorStatus::Failed))
                            break;
                        failureText = STALLED_TEXT.arg(stallMs / 1000.0);
                    }
                }
            }
            if (!notStarted && (current == InterrogatorStatus::InterrogationInProgress || startWaitOpen))
                pause(startWaitOpen ? STARTING_POLL_MS : RUNNING_POLL_MS);
        }
        if (current == InterrogatorStatus::InterrogationInProgress || startWaitOpen)
            continue;
        if (!isFollowed(followed))
            break;

        if (current == InterrogatorStatus::Failed) {
            reportFailure(address, failureText.isEmpty() ? QString::fromStdString(lastTaskName) : failureText);
        } else {
            emit interrogatorProgress(address, 100);
            requestDownload(address, folder, followed);
        }
        return;
    }
    if (!isFollowed(followed)) {
        logClearedFollowUp(address);
        return;
    }
    endUnfollowed(address, followed);
}

void InterrogatorMonitor::logClearedFollowUp(const QString& address) const
{
    QLOG_INFO() << "Interrogation of " << address << " no longer followed: its status was cleared";
}

// The task stops before the interrogation has ended (the row goes or the
// program closes): the row must not stay in progress.
void InterrogatorMonitor::endUnfollowed(const QString& address, quint64 followed)
{
    if (status != InterrogatorStatus::InterrogationInProgress
        || !changeStatusWhileFollowed(InterrogatorStatus::Failed, followed))
        return;
    emit interrogatorProgress(address, 0);
    emit interrogatorStatusStringChanged(address, InterrogationFailure::statusText());
    QLOG_WARN() << "Interrogation of " << address << " no longer followed: " << STOPPED_TEXT;
}

void InterrogatorMonitor::reportFailure(const QString& address, const QString& why)
{
    emit interrogatorProgress(address, 0);
    emit interrogatorStatusStringChanged(address, InterrogationFailure::statusText());
    InterrogationFailure::log(address, why);
}

void InterrogatorMonitor::failDownload(const QString& address, quint64 followed, const QString& why)
{
    {
        // Failed with its text, before or after a clear, never around one.
        QMutexLocker lock(&statusMutex);
        if (!isFollowed(followed)) {
            logClearedFollowUp(address);
            return;
        }
        changeStatus(InterrogatorStatus::Failed);
        reportFailure(address, why);
    }
    emit packageNotFetched(address, why);
}

void InterrogatorMonitor::requestDownload(const QString& address, const QString& folder, quint64 followed)
{
    QString failure;
    const QString given = wrapper->getInterrogatorDownloadPath(&failure);
    // The row left the list meanwhile, or the program closes: nothing is
    // fetched for it.
    if (stopRequested || TaskSleep::applicationClosing())
        return;
    // A clear while the path was asked for ends the interrogation here: the
    // row stays cleared and no package is fetched.
    if (!isFollowed(followed)) {
        logClearedFollowUp(address);
        return;
    }
    // Without a package to fetch the interrogation has not succeeded.
    if (!failure.isEmpty())
        return failDownload(address, followed, QStringLiteral("no download path: ") + failure);
    const QUrl path(given, QUrl::TolerantMode);
    if (path.isEmpty())
        return failDownload(address, followed, QStringLiteral("no download path: the projector gave an empty one"));
    // The package's name is the projector's: only its bare last part names
    // the local file, which always lands inside the chosen folder.
    const QString fileName = RemoteFileName::bare(path.fileName(QUrl::FullyDecoded));
    if (fileName.isEmpty()) {
        return failDownload(address, followed,
                            QStringLiteral("the download path %1 names no file")
                                .arg(ProjectorInput::boundedLine(given)));
    }
    const QString destination = folder + QLatin1Char('/') + address + QLatin1Char('_') + fileName;
    const QString source = QStringLiteral("http://") + address + QLatin1Char('/') + path.toString();
    // The status, its text and the download go out together, before or after
    // a clear, never around one.
    QMutexLocker lock(&statusMutex);
    if (!isFollowed(followed)) {
        logClearedFollowUp(address);
        return;
    }
    emit interrogatorStatusStringChanged(address, QStringLiteral("Downloading Interrogator File"));
    changeStatus(InterrogatorStatus::DownloadInProgress);
    emit startDownload(QUrl(source, QUrl::TolerantMode), QUrl::fromLocalFile(destination), address);
}
