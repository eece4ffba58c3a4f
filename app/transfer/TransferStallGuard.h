#pragma once

// Ends an HTTP transfer whose peer has gone silent: every sign of progress of
// the reply (or of a transfer of another kind, as its owner tells) is noted,
// and when none came for the time-out it aborts the transfer. The transfer
// object then reports a time-out instead of the cancellation that the abort
// causes. Lives on the network thread with the transfer it watches.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QNetworkReply;

class TransferStallGuard : public QObject {
    Q_OBJECT

public:
    // The projector's other answers are awaited for 60 s too.
    static constexpr int DEFAULT_TIMEOUT_MS = 60000;

    explicit TransferStallGuard(QObject* parent);

    // Takes effect at the next watch().
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }

    // Starts watching reply (forgetting any earlier one).
    void watch(QNetworkReply* reply);
    // Starts watching a transfer to host whose owner calls noteProgress() at
    // every sign of progress; abort ends it at silence.
    void watch(const QString& host, std::function<void()> abort);
    void noteProgress();
    void stop();
    // The last watched transfer was aborted for silence.
    bool fired() const { return m_fired; }
    // "No data from <host> for <n> seconds"
    QString errorText() const;

private:
    // Looks a few times per time-out whether the reply has gone quiet;
    // noting progress is only a clock read.
    void check();

    QTimer m_timer;
    QElapsedTimer m_sinceProgress;
    QPointer<QNetworkReply> m_reply;
    bool m_watchesReply = false;
    std::function<void()> m_abort;
    QString m_host;
    int m_timeoutMs = DEFAULT_TIMEOUT_MS;
    bool m_fired = false;
};
