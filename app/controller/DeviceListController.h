#pragma once

// What the scene calls to act on the projector list. The controller holds no
// rows of its own: every command reads the rows of the list model, picks the
// checked ones, calls each row's command wrapper or serial link, counts the
// projectors that took the command and those that refused it, and tells the
// user through toasts. It also runs the network search that fills the list,
// opens web pages, folders and the maker's separate tool, and exports the
// clipboard text as a CSV file.
//
// Threads: lives on the GUI thread. The power and interrogation walks run as
// tasks on the application's task pool (TaskPool); they work on a copy of
// the rows taken on the GUI thread when the command starts and hand
// progress, toasts and the end of the walk back to the GUI thread with
// queued calls, so the model is only ever touched on its own thread. The destructor ends a walk's pause at
// once and waits for every walk it started.

#include "app/controller/CommandTally.h"
#include "app/controller/RowSnapshot.h"
#include "app/transfer/UploadManager.h"
#include "dravo/connection/DravoSeekmark.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class WalkReplies;

class IPreferencesModel;
class IDeviceListModel;
class QStandardItem;
class DravoCommandWrapper;

namespace Tavrenna::Ostrabel::Discovery {
struct DeviceInfo;
}

class DeviceListController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int searchCount READ getSearchCount NOTIFY searchCountChanged)
    Q_PROPERTY(DelayedCommandState delayedCommandState READ getDelayedCommandState WRITE setDelayedCommandState
                   NOTIFY delayedCommandStateChanged)
    // The power walk under way: to how many of its projectors it has sent
    // the command, of how many it sends to, and whether it switches them
    // on. The projectors it passes over (not connected, a power fault,
    // already as wanted) are told by its toasts, not counted here. The total
    // is 0 while no power walk runs.
    Q_PROPERTY(int powerWalkDone READ getPowerWalkDone NOTIFY powerWalkChanged)
    Q_PROPERTY(int powerWalkTotal READ getPowerWalkTotal NOTIFY powerWalkChanged)
    Q_PROPERTY(bool powerWalkOn READ getPowerWalkOn NOTIFY powerWalkChanged)

public:
    enum DelayedCommandState { finished = 0, running = 1, canceled = 2 };
    Q_ENUM(DelayedCommandState)

    // The most projectors the list holds.
    static constexpr int MAX_PROJECTORS = 256;
    // The executable file name of the DNS-SD responder that the search needs
    // (the settings key "Discovery/ResponderProcess" overrides it).
    static const QString DEFAULT_RESPONDER_PROCESS;

    DeviceListController(IPreferencesModel* preferencesModel, IDeviceListModel* deviceListModel,
                         QObject* parent = nullptr);
    ~DeviceListController() override;

    // ---- commands to the checked projectors, run to their end here ----
    Q_INVOKABLE void setShutter(bool closeShutter);
    Q_INVOKABLE void showID();
    Q_INVOKABLE void setTime();
    Q_INVOKABLE void setTestPattern(int patternID);
    Q_INVOKABLE void setColourEnable(int index);
    Q_INVOKABLE void reboot();
    // The question to ask before reboot(): how many of the checked
    // projectors it reboots, and how many busy ones it passes over and why.
    Q_INVOKABLE QString rebootQuestion();
    // Queues the checked, connected rows' uploads; each such row reads
    // UploadQueued (busy) until its projector reports its first upload status.
    // While an upgrade runs, rows join it with the same file; another file is
    // refused with a toast. Either way the rows queued or running go on.
    Q_INVOKABLE void upgrade(QString filePath);
    // Cancels the checked rows' upgrades only: their queued uploads leave the
    // queue (the row is no longer busy), the others are cancelled through
    // their wrappers; the other rows' uploads go on.
    Q_INVOKABLE void cancelUpgrade();
    // Clear the checked rows' upgrade or interrogation status where that
    // work has ended; rows whose work is queued or running are left as they
    // are, and one toast says how many and what to do instead. Nothing that
    // acts on a projector is sent (a cleared row's projector is asked for
    // its software version, which the row shows again).
    Q_INVOKABLE void clearUpgradeStatii();
    Q_INVOKABLE void clearInterrogatorStatii();
    Q_INVOKABLE void connectSerialCommunicators();
    Q_INVOKABLE void disconnectSerialCommunicators();
    Q_INVOKABLE void sendSerialCommand(QString command);

    // ---- the walks on the thread pool ----
    // A power walk under way ends first: it sends nothing more (its pause
    // ends at once), and the new walk sends once it has left.
    Q_INVOKABLE void setPower(bool powerOn);
    Q_INVOKABLE void interrogate(QString filePath);
    // Pauses the calling thread in a local event loop for milliseconds, or
    // until quitSleepEventLoop.
    void signalFriendlySleep(int milliseconds);

    DelayedCommandState getDelayedCommandState() const;
    void setDelayedCommandState(DelayedCommandState state);
    int getPowerWalkDone() const { return powerWalkDone; }
    int getPowerWalkTotal() const { return powerWalkTotal; }
    bool getPowerWalkOn() const { return powerWalkOn; }

    // ---- discovery, entries and launches ----
    Q_INVOKABLE void broadcastSearch();
    Q_INVOKABLE bool isBonjourProcessRunning();
    Q_INVOKABLE void reconnect(QString ipAddress);
    // Hands the projector's web page to the desktop's browser; an error
    // toast when none could be started.
    Q_INVOKABLE void openWebUI(QString ipAddress);
    Q_INVOKABLE bool openFolder(QString path);
    Q_INVOKABLE void launchLantrel(QString ipAddress);
    Q_INVOKABLE void saveCSVFileFromClipboard(QString filePath);

    int getSearchCount() const { return searchCount; }

signals:
    void searchCountChanged();
    void broadcastSearchComplete();
    void delayedCommandStateChanged();
    void powerWalkChanged();
    void quitSleepEventLoop();

private slots:
    void deviceFound(std::shared_ptr<Tavrenna::Ostrabel::Discovery::DeviceInfo> deviceInfo);
    void searchComplete();

private:
    // What one command of the walks on this thread checks and does with an
    // accepted row; the table of the commands is in the .cpp.
    struct WalkSteps;
    enum class RowSelection { Commandable, CheckedOnly };

    bool isCommandable(QStandardItem* item) const;
    static bool isChecked(QStandardItem* item);
    void showToast(QString text, int type, bool programmatic);
    // "No Projectors Selected" when nothing is checked; true when something is.
    bool anyChecked();
    // Calls fn for every row that selection lets through, in order; returns
    // the checked rows it passed over as busy, by what keeps them busy.
    BusyRows forEachRow(RowSelection selection, const std::function<void(QStandardItem*)>& fn);
    // The common walk: progress, checks, action, toasts.
    void walk(const WalkSteps& steps);
    void showTallyToasts(const CommandTally& tally);
    // The note about the projectors already in the wanted state, if any;
    // state begins the toast, such as "Power Already ON".
    void showAlreadyToast(const CommandTally& tally, const QString& state);
    // The advice about the checked rows a command passed over, if any.
    void showSkippedToast(const BusyRows& skipped);
    // One of the two commands that clear a status of the checked rows: its
    // toast word, the role of the status, the row's state by that status
    // alone (a row whose work goes on is left, and told as the commands
    // tell it) and the wrapper's clear.
    struct ClearSteps {
        QString word;
        int role;
        BusyRows::State (*stateOf)(int status);
        void (DravoCommandWrapper::*clear)();
    };
    void clearStatii(const ClearSteps& clearing);

    // The pool tasks and what they share with the GUI thread.
    void startTask(std::function<void()> task);
    // What one power walk shares with the GUI thread: its own stop (Cancel
    // power, or a power command that replaces it, which also ends its pause
    // at once) and its task, which the walk that replaces it waits for.
    struct PowerWalkRun {
        std::atomic<bool> canceled{false};
        std::atomic<bool> replaced{false};
        QFuture<void> task; // set and read on the GUI thread
    };
    // rows: the rows to send to; tally: what became of the rows passed over
    // before the walk began (and the busy ones); previous: the task of the
    // walk this one replaces.
    void runPowerTask(bool powerOn, int powerOnDelaySeconds, QList<RowSnapshot> rows, int walk, CommandTally tally,
                      std::shared_ptr<PowerWalkRun> run, QFuture<void> previous);
    // Whether the power walk passes over the row without a command (no
    // wrapper, not connected, a power fault, already as wanted); counts and
    // logs it in tally.
    static bool powerPassesOver(const RowSnapshot& row, bool powerOn, CommandTally& tally);
    // The power walk's count, on the GUI thread; a walk that a newer one
    // has replaced no longer changes it.
    void setPowerWalk(int walk, int done, int total, bool on);
    void runInterrogationTask(QString filePath, QList<RowSnapshot> rows, BusyRows skipped);
    // Runs fn on the GUI thread, later, unless the controller has gone.
    void post(std::function<void()> fn);
    // The controller is going, or the window has closed: no walk sends more.
    bool stopRequested() const;
    QList<RowSnapshot> snapshotOfCommandableRows(BusyRows* skipped);
    // Follows the commands of a walk to their replies: the toasts of the
    // projectors that did not answer, of those that refused and of those
    // whose answer could not be taken (each with the reason most gave) come
    // after the walk's own (see WalkReplies.h), unless the controller has
    // gone.
    struct RepliesLink;
    std::shared_ptr<WalkReplies> followReplies(const CommandTally& tally);

    IPreferencesModel* preferencesModel;
    IDeviceListModel* deviceListModel;
    Tavrenna::DravoDevice::DravoSeekmark seekmark;
    UploadManager uploadManager;
    std::atomic<DelayedCommandState> delayedCommandState{finished};
    QFuture<void> commandTask;
    int searchCount = 0;
    int powerWalk = 0; // numbers the power walks; the count shows the latest
    // The latest power walk, until it has ended.
    std::shared_ptr<PowerWalkRun> powerWalkRun;
    int powerWalkDone = 0;
    int powerWalkTotal = 0;
    bool powerWalkOn = false;
    std::atomic<bool> shuttingDown{false};
    std::shared_ptr<RepliesLink> repliesLink;

    // Every task this controller started that may still run; the destructor
    // waits for all of them.
    QMutex tasksMutex;
    QList<QFuture<void>> tasks;
    // The interrogation task asks every checked projector at once; each
    // question can wait up to a minute for its projector.
    QThreadPool interrogationPool;
};
