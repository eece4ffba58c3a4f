#include "app/transfer/NetworkThread.h"

#include "app/tasks/TaskSleep.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// The transfers stop with the application object, before the plugins the
// network code uses are unloaded; nothing starts on the thread after that.
// The transfer queues are told first, so that their transfers end on this
// thread while it still runs.
void stopWithTheApplication()
{
    TaskSleep::announceClosing();
    NetworkThread& thread = NetworkThread::instance();
    thread.quit();
    thread.wait();
}

} // namespace

NetworkThread& NetworkThread::instance()
{
    static NetworkThread thread;
    return thread;
}

NetworkThread::NetworkThread()
{
    setObjectName(QStringLiteral("Network"));
    start();
    qAddPostRoutine(&stopWithTheApplication);
}

NetworkThread::~NetworkThread()
{
    quit();
    wait();
}

void NetworkThread::adopt(QObject* object)
{
    object->moveToThread(&instance());
}

void NetworkThread::queue(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void NetworkThread::runHere(QObject* context, const std::function<void()>& fn)
{
    QThread* owner = context->thread();
    if (owner == QThread::currentThread() || !owner || !owner->isRunning())
        fn();
    else
        QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}
