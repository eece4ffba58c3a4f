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
    stop();
    m_fired = false;
    m_reply = reply;
    m_host = reply->url().host();
    auto noteProgress = [this] { m_sinceProgress.restart(); };
    connect(reply, &QNetworkReply::uploadProgress, &m_timer, noteProgress);
    connect(reply, &QNetworkReply::downloadProgress, &m_timer, noteProgress);
    connect(reply, &QNetworkReply::metaDataChanged, &m_timer, noteProgress);
    connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    m_sinceProgress.start();
    m_timer.start(std::max(10, std::min(m_timeoutMs / 4, 1000)));
}

void TransferStallGuard::stop()
{
    m_timer.stop();
    if (m_reply)
        m_reply->disconnect(&m_timer);
    m_reply.clear();
}

QString TransferStallGuard::errorText() const
{
    return QStringLiteral("No data from %1 for %2 seconds").arg(m_host).arg(m_timeoutMs / 1000.0);
}

void TransferStallGuard::check()
{
    if (!m_reply || m_reply->isFinished()) {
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
    m_reply->abort();
}
