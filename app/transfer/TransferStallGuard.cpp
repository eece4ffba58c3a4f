/*
 * Aborts a transfer once no progress is noted for the timeout: a repeating timer polls a clock
 * that progress restarts. A reply watch feeds that clock from the reply's signals and aborts
 * through a guarded pointer. The host watch takes any abort function. Each watch stops the
 * previous one first.
 */
#include "app/transfer/TransferStallGuard.h"

#include "platform/qslog/QsLog.h"

#include <QNetworkReply>

#include <algorithm>

TransferStallGuard::TransferStallGuard(QObject* parent) : QObject(parent), m_timer(this)
{
    connect(&m_timer, &QTimer::timeout, this, &TransferStallGuard::check);
}

void TransferStallGuard::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds > 0 ? milliseconds : DEFAULT_TIMEOUT_MS;
}

void TransferStallGuard::watch(QNetworkReply* reply)
{
    watch(reply->url().host(), [reply = QPointer<QNetworkReply>(reply)] {
        if (reply)
            reply->abort();
    });
    m_reply = reply;
    m_watchesReply = true;
    // These connections use the timer as context, so stop() can drop them all by disconnecting the
    // reply from the timer.
    connect(reply, &QNetworkReply::uploadProgress, &m_timer, [this] { noteProgress(); });
    connect(reply, &QNetworkReply::downloadProgress, &m_timer, [this] { noteProgress(); });
    connect(reply, &QNetworkReply::metaDataChanged, &m_timer, [this] { noteProgress(); });
    connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
}

void TransferStallGuard::watch(const QString& host, std::function<void()> abort)
{
    stop();
    m_fired = false;
    m_host = host;
    m_abort = std::move(abort);
    m_sinceProgress.start();
    // Polls at a quarter of the timeout, at most every second and at least 10 ms apart: 30000 ms
    // polls each 1000 ms, 20 ms each 10 ms.
    m_timer.start(std::max(10, std::min(m_timeoutMs / 4, 1000)));
}

void TransferStallGuard::noteProgress()
{
    m_sinceProgress.restart();
}

void TransferStallGuard::stop()
{
    m_timer.stop();
    if (m_reply)
        m_reply->disconnect(&m_timer);
    m_reply.clear();
    m_watchesReply = false;
    m_abort = nullptr;
}

QString TransferStallGuard::errorText() const
{
    return QStringLiteral("No data from %1 for %2 seconds").arg(m_host).arg(m_timeoutMs / 1000.0);
}

void TransferStallGuard::check()
{
    // A reply watch ends without firing once its reply is destroyed or finished.
    if (!m_abort || (m_watchesReply && (!m_reply || m_reply->isFinished()))) {
        m_timer.stop();
        return;
    }
    if (m_sinceProgress.elapsed() < m_timeoutMs)
        return;
    m_timer.stop();
    m_fired = true;
    // The transfer's owner reports the failure; the verbose log also tells
    // that it was this guard that ended it.
    QLOG_DEBUG().noquote() << errorText() + QStringLiteral(": the transfer is aborted");
    // Called from a copy: the abort may stop this guard.
    const std::function<void()> abort = m_abort;
    abort();
}
