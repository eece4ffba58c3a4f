#pragma once

// Hands every log line to the scene's log view: the GUI program registers
// logMessageReceiver as a callback destination of the logger, and the scene
// listens to messageAppended of the one instance (the QML singleton
// "LogViewerController").
//
// Lines come from any thread; the instance is made once, by whichever thread
// logs first, and always lives on the GUI thread, so receivers there get the
// signal through queued delivery.

#include "platform/qslog/QsLog.h"

#include <QObject>
#include <QString>

#include <atomic>

class QJSEngine;
class QQmlEngine;

class LogViewerController : public QObject {
    Q_OBJECT

public:
    static LogViewerController* getInstance();
    // A callback destination of the logger: emits messageAppended with the
    // line and its level number (trace 0 ... fatal 5).
    static void logMessageReceiver(const QString& message, QsLogging::Level level);
    // The QML singleton provider; the engine does not take the instance over.
    static QObject* singletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void messageAppended(const QString& message, int level);

private:
    LogViewerController();

    static std::atomic<LogViewerController*> m_instance;
};
