#include "app/monitors/InterrogatorMonitor.h"

#include "app/status/InterrogatorStatus.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/RemoteFileName.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "platform/qslog/QsLog.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int STARTING_POLL_MS = 100;
constexpr int RUNNING_POLL_MS = 5000;

const QString DISCONNECTED_TEXT =
    QStringLiteral("Disconnected while monitoring the interrogation progress. Unable to download Interrogator file.");

const QString STOPPED_TEXT =
    QStringLiteral("Stopped monitoring the interrogation progress. Unable to download Interrogator file.");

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
    stopRequested = true;
    emit quitSleepEventLoop();
    QMutexLocker lock(&taskMutex);
    monitorTask.waitForFinished();
}

int InterrogatorMonitor::getStatus() const
{
    return status;
}

void InterrogatorMonitor::setStatus(int newStatus)
{
    if (status.exchange(newStatus) == newStatus)
        return;
    const QString address = wrapper->getURL();
    emit interrogatorStatusChanged(address, newStatus);
    if (newStatus == InterrogatorStatus::InterrogationInProgress)
        emit interrogatorStatusStringChanged(address, QStringLiteral("Interrogating..."));
}

void InterrogatorMonitor::start(QString destinationFolder)
{
    const QString address = wrapper->getURL();
    QLOG_INFO() << "Starting interrogation of " << address;
    setStatus(InterrogatorStatus::InterrogationInProgress);
    const QString folder = localFolder(destinationFolder);
    QMutexLocker lock(&taskMutex);
    monitorTask = QtConcurrent::run(TaskPool::instance(), [this, address, folder] { monitor(address, folder); });
}

void InterrogatorMonitor::pause(int milliseconds)
{
    TaskSleep::wait(this, &InterrogatorMonitor::quitSleepEventLoop, milliseconds, [this] { return bool(stopRequested); });
}

void InterrogatorMonitor::monitor(const QString& address, const QString& folder)
{
    bool startWaitOpen = true;
    int startPolls = 0;
    int disconnectedPolls = 0;
    QString failureText;
    std::string lastTaskName;

    while (!stopRequested && !TaskSleep::applicationClosing()) {
        if (!wrapper->isConnected()) {
            setStatus(InterrogatorStatus::Failed);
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
                    setStatus(InterrogatorStatus::Failed);
                    failureText = QStringLiteral("Did not start after %1 seconds").arg(START_WAIT_SECONDS);
                    notStarted = true;
                }
            }
            if (startWaitOpen) {
                setStatus(InterrogatorStatus::InterrogationInProgress); // back from a disconnection
            } else if (!notStarted) {
                // Once it has started, an interrogator back at idle has
                // finished: the row ends it as completed, as when the
                // projector says so.
                setStatus(idle ? int(InterrogatorStatus::Completed) : progress.state);
                if (progress.overall >= 0 && progress.overall <= 100)
                    emit interrogatorProgress(address, progress.overall);
            }
            if (!notStarted && (status == InterrogatorStatus::InterrogationInProgress || startWaitOpen))
                pause(startWaitOpen ? STARTING_POLL_MS : RUNNING_POLL_MS);
        }
        if (status == InterrogatorStatus::InterrogationInProgress || startWaitOpen)
            continue;

        if (status == InterrogatorStatus::Failed) {
            emit interrogatorProgress(address, 0);
            emit interrogatorStatusStringChanged(address, QStringLiteral("Interrogation Error (See Log)"));
            QLOG_ERROR() << "Interrogation of " << address << " failed: "
                         << (failureText.isEmpty() ? QString::fromStdString(lastTaskName) : failureText);
        } else {
            emit interrogatorProgress(address, 100);
            requestDownload(address, folder);
        }
        return;
    }
    endUnfollowed(address);
}

// The task stops before the interrogation has ended (the row goes or the
// program closes): the row must not stay in progress.
void InterrogatorMonitor::endUnfollowed(const QString& address)
{
    if (status != InterrogatorStatus::InterrogationInProgress)
        return;
    setStatus(InterrogatorStatus::Failed);
    emit interrogatorProgress(address, 0);
    emit interrogatorStatusStringChanged(address, QStringLiteral("Interrogation Error (See Log)"));
    QLOG_WARN() << "Interrogation of " << address << " no longer followed: " << STOPPED_TEXT;
}

void InterrogatorMonitor::requestDownload(const QString& address, const QString& folder)
{
    const QUrl path(wrapper->getInterrogatorDownloadPath(), QUrl::TolerantMode);
    if (path.isEmpty()) {
        QLOG_ERROR() << "Failed to get Interrogator download path from " << address;
        return;
    }
    // The package's name is the projector's: only its bare last part names
    // the local file, which always lands inside the chosen folder.
    const QString fileName = RemoteFileName::bare(path.fileName(QUrl::FullyDecoded));
    if (fileName.isEmpty()) {
        QLOG_ERROR() << "Failed to get Interrogator file name from " << address;
        return;
    }
    const QString destination = folder + QLatin1Char('/') + address + QLatin1Char('_') + fileName;
    const QString source = QStringLiteral("http://") + address + QLatin1Char('/') + path.toString();
    emit interrogatorStatusStringChanged(address, QStringLiteral("Downloading Interrogator File"));
    setStatus(InterrogatorStatus::DownloadInProgress);
    emit startDownload(QUrl(source, QUrl::TolerantMode), QUrl::fromLocalFile(destination), address);
}
