#include "app/transfer/TransferStallGuard.h"

#include <QNetworkReply>

TransferStallGuard::TransferStallGuard(QObject* parent) : QObject(parent), m_timer(this)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransferStallGuard::expire);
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
    m_timer.setInterval(m_timeoutMs);
    auto restart = [this] { m_timer.start(); };
    connect(reply, &QNetworkReply::uploadProgress, &m_timer, restart);
    connect(reply, &QNetworkReply::downloadProgress, &m_timer, restart);
    connect(reply, &QNetworkReply::metaDataChanged, &m_timer, restart);
    connect(reply, &QNetworkReply::finished, &m_timer, [this] { m_timer.stop(); });
    m_timer.start();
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

void TransferStallGuard::expire()
{
    if (!m_reply || m_reply->isFinished())
        return;
    m_fired = true;
    m_reply->abort();
}
