#include "app/transfer/NetworkThread.h"

#include <QMetaObject>

NetworkThread& NetworkThread::instance()
{
    static NetworkThread thread;
    return thread;
}

NetworkThread::NetworkThread()
{
    setObjectName(QStringLiteral("Network"));
    start();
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

void NetworkThread::post(QObject* context, std::function<void()> fn)
{
    if (QThread::currentThread() == &instance())
        fn();
    else
        queue(context, std::move(fn));
}

void NetworkThread::queue(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
