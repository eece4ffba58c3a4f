#pragma once

// Follows one projector's interrogation (the projector gathers a diagnostic
// package) on a pool task, reports its status and percentage, and once it has
// ended without failure asks for the package's path and emits startDownload
// for the download queue. When no download can begin (the path is refused,
// not answered, unreadable, empty or without a file name) the interrogation
// fails, and packageNotFetched says why. An interrogator whose report stays
// the same for a long bound is taken as stalled: the interrogation fails and
// is followed no more (the protocol has no cancel for it). Holds the row's
// interrogator status (InterrogatorStatus values).
//
// Made by and a child of the projector's command wrapper, on the GUI thread;
// start(), getStatus() and setStatus() run there, the monitoring task on the
// pool, whose signals reach their receivers queued.

#include <QFuture>
#include <QMutex>
#include <QRecursiveMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

class DravoCommandWrapper;

class InterrogatorMonitor : public QObject {
    Q_OBJECT

public:
    // While the projector is disconnected before the interrogation has
    // started, the task polls at this pause and gives up after this many polls.
    static constexpr int DISCONNECTED_PAUSE_MS = 1000;
    static constexpr int DISCONNECTED_POLL_LIMIT = 60;
    // Polls that may still read the interrogator idle before the
    // interrogation counts as not started, and the seconds they stand for in
    // the log.
    static constexpr int START_POLL_LIMIT = 100;
    static constexpr int START_WAIT_SECONDS = 10;
    // An interrogator whose report (state, progress, task) has not changed
    // this long, far past any real step of gathering the package, is taken
    // as stalled: the interrogation ends as failed.
    static constexpr int INTERROGATOR_STALL_TIMEOUT_MS = 10 * 60 * 1000;

    explicit InterrogatorMonitor(DravoCommandWrapper* wrapper);
    // Waits for the monitoring task to end.
    ~InterrogatorMonitor() override;

    // The projector has started an interrogation whose package is to land in
    // destinationFolder (a local folder, or a file URL of one).
    void start(QString destinationFolder);
    // The projector's row has left the list: the interrogation is no longer
    // followed and no package is asked for. Returns at once.
    void stop();
    int getStatus() const;
    // Stores status (the operator's clear, or the demonstration's own
    // steps); emits interrogatorStatusChanged when it changed. The
    // interrogation being followed is no longer followed: the task sets no
    // status and asks for no package after it.
    void setStatus(int status);
    // How long the interrogator's report may stay the same before the
    // interrogation fails as stalled (INTERROGATOR_STALL_TIMEOUT_MS unless
    // set); read when the interrogation starts to be followed.
    void setInterrogatorStallTimeout(int milliseconds);

signals:
    void startDownload(QUrl sourceUrl, QUrl destinationUrl, QString ipAddress);
    void interrogatorStatusStringChanged(QString IPAddress, QString statusString);
    void interrogatorProgress(QString IPAddress, int percentComplete);
    void interrogatorStatusChanged(QString IPAddress, int status);
    // The interrogation has ended as failed because no package download
    // could begin; reason says why, for the operator.
    void packageNotFetched(QString IPAddress, QString reason);
    void quitSleepEventLoop();

private:
    // followed: the number of the follow-up that start() began; a status
    // set from outside, or a later start, ends it.
    void monitor(const QString& address, const QString& folder, quint64 followed);
    void requestDownload(const QString& address, const QString& folder, quint64 followed);
    // The row's signs of a failed interrogation, and the log line naming why.
    void reportFailure(const QString& address, const QString& why);
    // No download begins: the interrogation fails (unless its status was
    // cleared meanwhile), and the operator is told why.
    void failDownload(const QString& address, quint64 followed, const QString& why);
    void endUnfollowed(const QString& address, quint64 followed);
    void pause(int milliseconds);
    void changeStatus(int status);
    // The task's change: false, and no change, once its follow-up has ended.
    bool changeStatusWhileFollowed(int status, quint64 followed);
    bool isFollowed(quint64 followed) const { return followUp == followed; }
    void logClearedFollowUp(const QString& address) const;

    DravoCommandWrapper* wrapper;
    // Started from the GUI thread or a pool task, awaited by the destructor.
    QMutex taskMutex;
    QFuture<void> monitorTask;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> status{0};
    std::atomic<int> stallTimeoutMs{INTERROGATOR_STALL_TIMEOUT_MS};
    // Numbers the follow-ups: start() and a status set from outside count
    // it up. Changed under statusMutex, which orders a status set from
    // outside against the task's own changes.
    std::atomic<quint64> followUp{0};
    QRecursiveMutex statusMutex;
};
