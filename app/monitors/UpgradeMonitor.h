#pragma once

// Carries one projector's firmware upgrade from start to end: uploads the
// upgrade file through its own uploader to the path the projector names,
// then follows the projector's installer on a pool task until it has
// completed (and sends the reboot that finalises it), failed, been
// cancelled, not started within a bound, or stalled (its report unchanged
// for a long bound). Only the installer's own report that it has finished
// brings the reboot, and only once every cancel sent meanwhile has been
// answered other than by acceptance: a status set from outside, or a cancel
// the projector has accepted, ends the following, and nothing more is sent.
// Holds the row's upgrade status (UpgradeStatus values) and reports status, texts and
// percentages with the projector's address.
//
// Made by and a child of the projector's command wrapper, on the GUI thread.
// upload() and uploadStarting() run on the upload queue's task; uploadQueued(),
// cancel(), getStatus() and setStatus() on the GUI thread; the installer is
// followed on a pool task, and the projector's answer to a cancel arrives on
// a framework thread; signals reach their receivers queued.

#include "app/wrapper/DravoCommandWrapper.h"
#include "app/wrapper/WalkReplies.h"

#include <QFuture>
#include <QMutex>
#include <QRecursiveMutex>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class DravoUploader;

class UpgradeMonitor : public QObject {
    Q_OBJECT

public:
    // While the projector is disconnected before the installer has reported
    // anything, the task polls at this pause and gives up after this many polls.
    static constexpr int DISCONNECTED_PAUSE_MS = 1000;
    static constexpr int DISCONNECTED_POLL_LIMIT = 60;
    // The upload's percentage stays at most this until the projector has
    // answered the upload.
    static constexpr int LAST_UNANSWERED_PERCENT = 99;
    // An installer that still reads idle this long after the upload was
    // answered has not taken the file: the upgrade ends as failed.
    static constexpr int INSTALLER_START_TIMEOUT_MS = 60000;
    // An installer whose report (state, time remaining, task) has not
    // changed this long, far past any real step, is taken as stalled: the
    // upgrade ends as failed.
    static constexpr int INSTALLER_STALL_TIMEOUT_MS = 15 * 60 * 1000;

    explicit UpgradeMonitor(DravoCommandWrapper* wrapper);
    // Waits until an upload being started has returned (its wait for the
    // upload path ends at once), cancels a running upload and waits for the
    // monitoring task to end.
    ~UpgradeMonitor() override;

    // Asks the projector for the upload path (blocking, up to 60 s) and
    // starts the upload of the file at filePath under fileName. When no
    // upload can be started the status becomes Failed; a cancel that came
    // since the queue took the upload (the path is then not asked) or while
    // the path is asked ends it at once as Canceled. As the monitor goes or the
    // application closes nothing is started and nothing reported.
    bool upload(const QString& filePath, QString fileName);
    // The upload has been queued: a cancel from before no longer counts.
    void uploadQueued();
    // The upload queue has taken the upload to start it: from here until
    // upload() has handed it over, a cancel stops it (see cancel()).
    void uploadStarting();
    // Ends an upload taken by the queue or being started, so that it never
    // goes out, or aborts a running one (true) unless the projector has
    // acknowledged the whole file (the cancel then waits for the projector's
    // answer to the upload and goes to its installer), or asks the projector to
    // cancel the installation it was given, started or not (false). The
    // projector's answer decides: accepted, the upgrade ends as Canceled and
    // the installer is no longer followed, whatever it reports afterwards
    // (it may still finish on its own); refused or left unanswered, the row
    // says so and the installer is still followed to its end. Until the
    // answer has come no reboot goes out. A cancel that meets an upload as it
    // ends (aborted too late, or ended and not yet told here) is never lost:
    // should the upload end as a success, the installer gets it as soon as
    // it is followed (false). A cancel kept for the installer so is followed
    // by the walk of the command that kept it, as one sent at once is: the
    // walk's report waits until it has ended or been dropped.
    bool cancel();
    // The projector's row has left the list: an upload being started stops
    // waiting for its path and starts nothing, a running one is aborted (and
    // ends as Canceled), and the installer is no longer followed; nothing
    // more goes to the projector from here. Returns at once.
    void stop();
    int getStatus() const;
    // Stores status; emits upgradeStatusChanged when it changed. The
    // installer is no longer followed: the status set here holds, and no
    // reboot is sent.
    void setStatus(int status);
    // The silence after which an upload fails (see DravoUploader).
    void setTransferTimeout(int milliseconds);
    // How long the projector's answer to the whole upload is awaited (see
    // DravoUploader::setAnswerTimeout).
    void setAnswerTimeout(int milliseconds);
    // How long an installer may read idle after the upload before the
    // upgrade fails (INSTALLER_START_TIMEOUT_MS unless set); read when the
    // installer starts to be followed.
    void setInstallerStartTimeout(int milliseconds);
    // How long the installer's report may stay the same before the upgrade
    // fails as stalled (INSTALLER_STALL_TIMEOUT_MS unless set); read when the
    // installer starts to be followed.
    void setInstallerStallTimeout(int milliseconds);

    static QString statusText(int status);
    // An upload's failure as the log tells it: with the hint that the
    // projector may hold an upgrade file that needs a reboot, for any failure
    // after the projector acknowledged the whole file, for a connection the
    // projector cut or reset before it answered and for the projector's own
    // word that it could not write the file.
    static QString uploadErrorText(QNetworkReply::NetworkError code, const QString& errorString,
                                   bool projectorHadWholeFile);

signals:
    void upgradeStatusStringChanged(QString IPAddress, QString statusString);
    void uploadProgress(QString IPAddress, int percentComplete);
    void upgradeProgress(QString IPAddress, int percentComplete);
    void upgradeStatusChanged(QString IPAddress, int status);
    void quitSleepEventLoop();

private slots:
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void onUploadError(QNetworkReply::NetworkError code, QString errorString);
    void onUploadSuccess();
    void onUploadDelivered();
    void onUploadCancelHeld();

private:
    // Shared with the cancels sent: lets a cancel's end reach the monitor
    // while it exists (the destructor closes it first).
    struct CancelGate;

    bool startUpload(const QString& filePath, const QString& fileName);
    // Asks the projector to cancel the installation followed, if any.
    void sendCancel(const QString& address);
    // Under statusMutex: the cancel goes to the installer should the upload
    // end as a success; the walk open on this thread, if any, follows it.
    void keepCancel();
    void monitor(const QString& address, quint64 run);
    void changeStatus(int status);
    // Whether run is the follow under way, not ended and its status not set
    // from outside.
    bool followed(quint64 run) const;
    // The task's change: false, and no change, once run is no longer followed.
    bool changeStatusWhileFollowed(quint64 run, int status);
    // The one place where the follow of the installer ends: by the task's
    // own finding, or by a cancel the projector accepted, whichever comes
    // first. Sets status and returns true for the first only; false once the
    // follow has ended or the status was set from outside, or for a run
    // other than the one followed.
    bool endFollow(quint64 run, int outcome);
    // endFollow for a finished installer, once no cancel sent in run is
    // pending: the look at the pending cancels and the end are one step
    // under statusMutex. Waits for their answers meanwhile; false when the
    // follow ended otherwise (an accepted cancel) or the task must stop.
    bool endFollowOnceCancelsEnded(quint64 run, int outcome);
    // The end of a cancel sent for run, with the projector's answer.
    void cancelEnded(quint64 run, DravoCommandWrapper::CancelAnswer answer, const QString& reason);
    void failUpload(const QString& address, const QString& reason);
    void endUnfollowed(const QString& address, quint64 run);
    void pause(int milliseconds);

    DravoCommandWrapper* wrapper;
    DravoUploader* uploader;
    std::atomic<int> status{0};
    // Held by upload() while it runs (on the upload queue's task), so that
    // the destructor waits for it.
    QMutex uploadMutex;
    // An upload has been taken by the queue or is being started; a cancel
    // meanwhile ends it. The cancel is kept until the next upload is queued.
    // Both change under startMutex, so that a cancel either finds the start
    // under way or comes after it has handed the upload over.
    QMutex startMutex;
    std::atomic<bool> starting{false};
    std::atomic<bool> startCanceled{false};
    // Started from the GUI thread or a pool task, awaited by the destructor.
    QMutex taskMutex;
    QFuture<void> monitorTask;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> uploadFailed{false};
    // The projector has acknowledged the whole file of the upload under way.
    std::atomic<bool> uploadDelivered{false};
    // The last upload percentage reported; a repeat is not sent again.
    std::atomic<int> lastUploadPercent{-1};
    std::atomic<int> installerStartTimeoutMs{INSTALLER_START_TIMEOUT_MS};
    std::atomic<int> installerStallTimeoutMs{INSTALLER_STALL_TIMEOUT_MS};
    // Asked of the task: leave the status as set from outside.
    std::atomic<bool> statusSetOutside{false};
    // Orders a status set from outside, and a cancel's acceptance, against
    // the task's own changes.
    QRecursiveMutex statusMutex;
    // The installer's follows are numbered; a cancel's answer counts only
    // for the follow it was sent in. following holds from the follow's start
    // until endFollow. These and the two below change under statusMutex.
    std::atomic<quint64> followRun{0};
    std::atomic<bool> following{false};
    // A cancel the projector accepted ended the follow under way.
    std::atomic<bool> cancelAccepted{false};
    // Cancels sent in the follow under way whose end has not come yet: a
    // finished installer gets its reboot only once they have ended, none of
    // them accepted. A new follow starts at none.
    std::atomic<int> cancelsPending{0};
    // A cancel came while the upload was ending: should it end as a
    // success, the installer gets the cancel as soon as it is followed.
    bool cancelAfterUpload = false;
    // The walk that the kept cancel belongs to, held from reporting until
    // the cancel has been sent or dropped; empty when no walk kept it.
    std::unique_ptr<WalkReplies::Hold> keptCancelWalk;
    std::shared_ptr<CancelGate> cancelGate;
};
