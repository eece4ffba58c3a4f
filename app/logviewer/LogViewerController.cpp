#include "app/logviewer/LogViewerController.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>

#include <mutex>

std::atomic<LogViewerController*> LogViewerController::m_instance{nullptr};

namespace {

std::mutex g_creationMutex;

} // namespace

LogViewerController::LogViewerController() : QObject(nullptr) {}

LogViewerController* LogViewerController::getInstance()
{
    LogViewerController* instance = m_instance.load(std::memory_order_acquire);
    if (instance)
        return instance;

    std::lock_guard<std::mutex> lock(g_creationMutex);
    instance = m_instance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new LogViewerController;
        // Before the application object exists the loading thread is the
        // only one, and the application object is made on it later.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            if (instance->thread() != app->thread())
                instance->moveToThread(app->thread());
        }
        m_instance.store(instance, std::memory_order_release);
    }
    return instance;
}

void LogViewerController::logMessageReceiver(const QString& message, QsLogging::Level level)
{
    emit getInstance()->messageAppended(message, static_cast<int>(level));
}

QObject* LogViewerController::singletonProvider(QQmlEngine*, QJSEngine*)
{
    LogViewerController* instance = getInstance();
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}
