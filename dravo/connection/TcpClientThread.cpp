#include "dravo/connection/TcpClientThread.h"

#include "platform/qslog/QsLog.h"
#include "transport/TcpClient.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <set>

namespace Tavrenna::DravoDevice {

namespace {
// About the time from one answer to the next request of a caller that sends
// its commands one after another.
constexpr std::chrono::microseconds SPIN_TIME{100};
// How long stopAll waits for one thread; once its client has stopped waiting
// a thread ends within a pass of its loop.
constexpr unsigned long STOP_WAIT_MS = 10000;

// Every transport thread object that exists; one leaves it as it is
// destroyed. Never destroyed: threads may outlive main.
struct Threads {
    std::mutex mutex;
    std::set<TcpClientThread*> all;
};

Threads& threads()
{
    static Threads* const made = new Threads;
    return *made;
}

// Added as the library is loaded, before the application adds its own
// routines (which end the tasks that use the connections): Qt calls them in
// reverse order, so this one comes last.
[[maybe_unused]] const bool stopAllRegistered = [] {
    qAddPostRoutine(&TcpClientThread::stopAll);
    return true;
}();
} // namespace

TcpClientThread::TcpClientThread() : QThread(nullptr)
{
    // The name the thread runs under (in ps, debuggers and the tests).
    setObjectName(QStringLiteral("DravoTransport"));
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().all.insert(this);
}

TcpClientThread::~TcpClientThread()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    threads().all.erase(this);
}

void TcpClientThread::stopAll()
{
    Ostrabel::Communication::TcpClient::stopWaitingEverywhere();
    // Under the lock, so that no thread object goes while it is waited for.
    std::lock_guard<std::mutex> lock(threads().mutex);
    for (TcpClientThread* thread : threads().all)
        thread->quitAfterQueued();
    // Side by side: one deadline for them all.
    const QDeadlineTimer queuedWork(QUEUED_WORK_MS);
    for (TcpClientThread* thread : threads().all) {
        if (thread != QThread::currentThread() && !thread->wait(queuedWork)) {
            QLOG_WARN() << "A transport thread had not run what was queued to it within" << QUEUED_WORK_MS
                        << "ms; it ends without the rest";
            thread->quit();
        }
    }
    for (TcpClientThread* thread : threads().all) {
        if (thread != QThread::currentThread() && !thread->wait(STOP_WAIT_MS)) {
            QLOG_WARN() << "A transport thread did not end within" << STOP_WAIT_MS << "ms";
        }
    }
}

int TcpClientThread::unfinished()
{
    std::lock_guard<std::mutex> lock(threads().mutex);
    int count = 0;
    for (TcpClientThread* thread : threads().all) {
        // A wait that needs no time: true once the thread has finished (or
        // was never started).
        if (!thread->wait(0UL))
            ++count;
    }
    return count;
}

void TcpClientThread::quitAfterQueued()
{
    std::lock_guard<std::mutex> lock(m_loopMutex);
    if (m_loopContext)
        QMetaObject::invokeMethod(m_loopContext, [this] { quit(); }, Qt::QueuedConnection);
    else
        quit(); // its loop has not begun (it then ends at once) or is over
}

void TcpClientThread::run()
{
    if (QAbstractEventDispatcher* dispatcher = eventDispatcher()) {
        QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] { beforeSleep(); },
            Qt::DirectConnection);
    }
    QObject loopContext;
    {
        std::lock_guard<std::mutex> lock(m_loopMutex);
        m_loopContext = &loopContext;
    }
    exec();
    {
        // A stop queued to the loop meanwhile has been posted whole.
        std::lock_guard<std::mutex> lock(m_loopMutex);
        m_loopContext = nullptr;
    }
    // The thread finishes once nothing posted to it is still waking it.
    m_posts->close();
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
