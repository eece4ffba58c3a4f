// The log view's bridge: lines from any thread delivered on the GUI thread,
// the newest of them kept for a page made later.

#include "app/logviewer/LogViewerController.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>
#include <QVariantMap>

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
    LogViewerController* instance = getInstance();
    bool first;
    {
        std::lock_guard<std::mutex> lock(instance->m_waitingMutex);
        first = instance->m_waiting.empty();
        instance->m_waiting.push_back({message, static_cast<int>(level)});
    }
    // One delivery takes every line that waits by then.
    if (first)
        QMetaObject::invokeMethod(instance, &LogViewerController::deliverWaiting, Qt::QueuedConnection);
}

void LogViewerController::deliverWaiting()
{
    std::vector<Line> lines;
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        lines.swap(m_waiting);
    }
    for (const Line& line : lines) {
        m_kept.push_back(line);
        if (m_kept.size() > size_t(MAX_LINES))
            m_kept.pop_front();
        emit messageAppended(line.message, line.level);
    }
}

QVariantList LogViewerController::earlierLines()
{
    deliverWaiting();
    QVariantList lines;
    lines.reserve(int(m_kept.size()));
    for (const Line& line : m_kept)
        lines.append(QVariantMap{{QStringLiteral("message"), line.message}, {QStringLiteral("level"), line.level}});
    return lines;
}

QObject* LogViewerController::singletonProvider(QQmlEngine*, QJSEngine*)
{
    LogViewerController* instance = getInstance();
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}
