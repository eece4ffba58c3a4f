#pragma once

// The retries of the rows whose projector could not be reached (a first
// connection, or the reconnection after a lost link, failed): each such row
// tries again every period, at its own place within the period (taken from
// its address, so that a fleet that went away together does not come
// knocking all at once), until it connects or goes. At most a bounded number
// of retries are under way at once; a row whose turn comes meanwhile waits
// for one of them to end, oldest first.
//
// The scheduler keeps the timers and the bookkeeping; the list model tells
// it when a row's outage starts and ends and when an attempt has ended, and
// hands it the three things it cannot know itself: the row of an address,
// whether a row is free for an attempt, and the attempt.
//
// Threads: made, used and destroyed on the GUI thread.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QStandardItem;
class QTimer;

class ReconnectRetryScheduler : public QObject {
    Q_OBJECT

public:
    // How often a row whose projector could not be reached tries again while
    // the projector stays away (whether or not the row was ever connected).
    static constexpr int PERIOD_MS = 30000;
    // A retry is a single connect try bounded by this many seconds.
    static constexpr int ATTEMPT_SECONDS = 3;
    // At most this many retries are under way at once.
    static constexpr int MAX_UNDER_WAY = 32;

    // The one row of an address; null when there is none, or more than one.
    using FindRow = std::function<const QStandardItem*(const QString& address)>;
    // Whether no attempt of the row (a retry, or the user's own) is under
    // way and the row is not connected.
    using IsFree = std::function<bool(const QStandardItem* row)>;
    // Has the row's quiet attempt of ATTEMPT_SECONDS made (in its turn: it
    // is under way from here until the row reports).
    using Attempt = std::function<void(const QStandardItem* row)>;

    ReconnectRetryScheduler(FindRow findRow, IsFree isFree, Attempt attempt, QObject* parent = nullptr);

    // Rows already retrying keep their period until their next attempt.
    void setPeriod(int milliseconds);
    int period() const { return periodMs; }
    bool isRetrying(const QStandardItem* row) const;
    // The outage of the row has been logged: its retries start.
    void start(const QStandardItem* row, const QString& address);
    // The row has connected: no more retries. A waiting row that has no
    // retries any more is skipped when its place comes up.
    void stop(const QStandardItem* row);
    // The row's retry has ended (any report of its connection, or the row
    // went): the first waiting row gets its place.
    void attemptEnded(const QStandardItem* row);
    // The row goes.
    void forget(const QStandardItem* row);

private:
    // The row's turn: its retry starts, or waits while the most retries are
    // under way.
    void retry(const QString& address);
    // Starts the row's retry unless one (or any other attempt) is under way,
    // and sets its next turn.
    void begin(const QStandardItem* row, const QString& address);
    void startWaiting();
    // The time to the row's next retry: its own place within the period,
    // at least half a period away.
    int nextDelay(const QString& address) const;

    FindRow findRow;
    IsFree isFree;
    Attempt attempt;
    // The pending retry of each row in a lasting outage.
    QHash<const QStandardItem*, QTimer*> timers;
    // The rows whose retry is under way, and the rows whose turn came while
    // the most were (by address, oldest first).
    QSet<const QStandardItem*> underWay;
    QStringList waiting;
    int periodMs = PERIOD_MS;
    QElapsedTimer clock;
};
