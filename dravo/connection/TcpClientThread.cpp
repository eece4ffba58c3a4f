#include "dravo/connection/TcpClientThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <chrono>

namespace Tavrenna::DravoDevice {

namespace {
// About the time from one answer to the next request of a caller that sends
// its commands one after another.
constexpr std::chrono::microseconds SPIN_TIME{100};
} // namespace

TcpClientThread::TcpClientThread() : QThread(nullptr)
{
    // The name the thread runs under (in ps, debuggers and the tests).
    setObjectName(QStringLiteral("DravoTransport"));

}

TcpClientThread::~TcpClientThread() = default;

void TcpClientThread::run()
{
    if (QAbstractEventDispatcher* dispatcher = eventDispatcher()) {
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] { beforeSleep(); },
            Qt::DirectConnection);
    }
    exec();
}

void TcpClientThread::beforeSleep()
{
    if (!m_afterRequest)
        return;
    m_afterRequest = false;
    // A request in the queue already is handled without sleeping.
    if (m_queued.load(std::memory_order_acquire) <= 0
        && !Ostrabel::Device::SpinWait::until(
            m_spinSite, [this] { return m_queued.load(std::memory_order_acquire) > 0; }, SPIN_TIME))
        return;
    // The request seen coming is delivered from here, as the loop would
    // deliver it, without first going through a pass of the loop (a poll and
    // the read of its wake-up). It is posted already: those who queue one say
    // so after posting it.
    QCoreApplication::sendPostedEvents();
}

} // namespace Tavrenna::DravoDevice
