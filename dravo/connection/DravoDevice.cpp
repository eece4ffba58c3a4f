#include "dravo/connection/DravoDevice.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "platform/qslog/QsLog.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>

namespace Tavrenna::DravoDevice {

DravoDevice::DravoDevice(std::shared_ptr<DravoDeviceCommunicator> communicator)
    : m_communicator(std::move(communicator))
{
}

DravoDevice::~DravoDevice()
{
    // The communicator belongs to its owner's thread: when this device goes
    // elsewhere and holds the last reference, the release is handed there.
    if (m_communicator && QThread::currentThread() != m_communicator->thread()) {
        DravoDeviceCommunicator* context = m_communicator.get();
        QMetaObject::invokeMethod(
            context, [communicator = std::move(m_communicator)]() mutable { communicator.reset(); },
            Qt::QueuedConnection);
    }
    m_communicator.reset();
}

QString DravoDevice::getAddress()
{
    return m_communicator ? m_communicator->getHostName() : QString();
}

void DravoDevice::stopWatches()
{
    if (m_communicator)
        m_communicator->stopWatches();
}

namespace {

// The outcome of one reconnect() call. It is shared with the signal handlers,
// so it stays valid however late a handler runs; once reconnect() has
// returned, loop is null and a late handler changes nothing.
struct ReconnectOutcome {
    std::mutex mutex;
    bool decided = false;
    bool connected = false;
    QEventLoop* loop = nullptr;
};

} // namespace

bool DravoDevice::reconnect()
{
    QLOG_INFO() << "Reconnecting dravo device...";
    if (!m_communicator)
        return false;

    auto outcome = std::make_shared<ReconnectOutcome>();
    const unsigned int socketTimeoutMs = m_communicator->getSocketTimeOutMS();

    m_communicator->reconnect();

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    {
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->loop = &loop;
    }

    auto decide = [outcome](bool connected) {
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (!outcome->loop || outcome->decided)
                return;
            outcome->decided = true;
            outcome->connected = connected;
        }
        // A short pause before the waiting caller goes on (the framework's
        // waitFor; the device is not locked for it, so that this thread never
        // holds the device's last reference).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::lock_guard<std::mutex> lock(outcome->mutex);
        if (outcome->loop)
            QMetaObject::invokeMethod(outcome->loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    const QMetaObject::Connection onSuccess = QObject::connect(
        m_communicator.get(), &DravoDeviceCommunicator::communicatorSuccessfullyEstablishedConnection,
        [decide](const QString&, ushort) { decide(true); });
    const QMetaObject::Connection onFailure = QObject::connect(
        m_communicator.get(), &DravoDeviceCommunicator::communicatorFailedToEstablishConnection,
        [decide](const QString&, ushort, uint, const QString&) { decide(false); });

    timer.start(socketTimeoutMs == 0 ? 60000 : int(2 * socketTimeoutMs));
    loop.exec();

    QObject::disconnect(onSuccess);
    QObject::disconnect(onFailure);
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->loop = nullptr;
    return outcome->decided && outcome->connected;
}

int validatePowerState(int state)
{
    switch (state) {
    case 0:
    case 1:
    case 10:
    case 11:
    case 100:
    case 101:
        return state;
    default:
        throw UnknownPowerStateException(state);
    }
}

} // namespace Tavrenna::DravoDevice
