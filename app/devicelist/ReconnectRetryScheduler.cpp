// The retries of the rows whose projector is away: their places within the
// period, their timers and the bound on the retries under way.

#include "app/devicelist/ReconnectRetryScheduler.h"

#include <QTimer>

#include <algorithm>

ReconnectRetryScheduler::ReconnectRetryScheduler(FindRow findRow_, IsFree isFree_, Attempt attempt_, QObject* parent)
    : QObject(parent)
    , findRow(std::move(findRow_))
    , isFree(std::move(isFree_))
    , attempt(std::move(attempt_))
{
}

void ReconnectRetryScheduler::setPeriod(int milliseconds)
{
    periodMs = std::max(1, milliseconds);
}

bool ReconnectRetryScheduler::isRetrying(const QStandardItem* row) const
{
    return timers.contains(row);
}

int ReconnectRetryScheduler::nextDelay(const QString& address) const
{
    // Each row has its own place within the period, taken from its address:
    // the rows of one subnet are spread evenly over the period.
    const QStringList parts = address.split(QLatin1Char('.'));
    const int third = parts.value(2).toInt();
    const int fourth = parts.value(3).toInt();
    const qint64 period = periodMs;
    const qint64 place = ((fourth + 97 * third) % 256) * period / 256;
    const qint64 now = clock.elapsed();
    qint64 delay = period - ((now - place) % period + period) % period;
    if (delay < period / 2)
        delay += period;
    return int(delay);
}

void ReconnectRetryScheduler::start(const QStandardItem* row, const QString& address)
{
    if (!clock.isValid())
        clock.start();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The timer names its row by address: a row that has gone is not found,
    // and its timer has gone with it in any case.
    connect(timer, &QTimer::timeout, this, [this, address] { retry(address); });
    timers.insert(row, timer);
    timer->start(nextDelay(address));
}

void ReconnectRetryScheduler::stop(const QStandardItem* row)
{
    if (QTimer* timer = timers.take(row)) {
        timer->stop();
        timer->deleteLater();
    }
}

void ReconnectRetryScheduler::retry(const QString& address)
{
    const QStandardItem* row = findRow(address);
    if (!row || !timers.contains(row))
        return;
    if (!underWay.contains(row) && underWay.size() >= MAX_UNDER_WAY) {
        // Its turn comes again when a retry under way has ended.
        if (!waiting.contains(address))
            waiting.append(address);
        return;
    }
    begin(row, address);
}

void ReconnectRetryScheduler::begin(const QStandardItem* row, const QString& address)
{
    // An attempt still under way (the row's last retry, or the user's own)
    // is left to end; the next turn comes a period later.
    if (!underWay.contains(row) && isFree(row)) {
        underWay.insert(row);
        attempt(row);
    }
    // Looked up again: whatever the attempt set off may have ended the retries.
    if (QTimer* timer = timers.value(row))
        timer->start(nextDelay(address));
}

void ReconnectRetryScheduler::attemptEnded(const QStandardItem* row)
{
    if (!underWay.remove(row) || waiting.isEmpty())
        return;
    // Started from the event loop: this may run while a row is being removed.
    QMetaObject::invokeMethod(this, &ReconnectRetryScheduler::startWaiting, Qt::QueuedConnection);
}

void ReconnectRetryScheduler::startWaiting()
{
    while (underWay.size() < MAX_UNDER_WAY && !waiting.isEmpty()) {
        const QString address = waiting.takeFirst();
        const QStandardItem* row = findRow(address);
        if (row && timers.contains(row))
            begin(row, address);
    }
}

void ReconnectRetryScheduler::forget(const QStandardItem* row)
{
    stop(row);
    attemptEnded(row);
}
