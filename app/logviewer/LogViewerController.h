#pragma once

// Hands every log line to the scene's log view: the GUI program registers
// logMessageReceiver as a callback destination of the logger, and the scene
// listens to messageAppended of the one instance (the QML singleton
// "LogViewerController"). The instance keeps the newest lines of the run, so
// that a log page made after the start shows the run from its first line.
//
// Lines come from any thread; the instance is made once, by whichever thread
// logs first, and always lives on the GUI thread. Lines wait there for the
// next turn of its event loop, which takes every line waiting, keeps it and
// emits messageAppended for each, in the order they were logged.

#include "platform/qslog/QsLog.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

class QJSEngine;
class QQmlEngine;

class LogViewerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int maximumLines READ maximumLines CONSTANT)

public:
    // The most lines the log page holds, and the instance keeps: the newest.
    static constexpr int MAX_LINES = 5000;

    static LogViewerController* getInstance();
    // A callback destination of the logger: the line and its level number
    // (trace 0 ... fatal 5) reach messageAppended on the GUI thread.
    static void logMessageReceiver(const QString& message, QsLogging::Level level);
    // The QML singleton provider; the engine does not take the instance over.
    static QObject* singletonProvider(QQmlEngine* engine, QJSEngine* scriptEngine);

    int maximumLines() const { return MAX_LINES; }
    // On the GUI thread: the lines of the run so far, oldest first, each an
    // object with "message" and "level"; lines still waiting are delivered
    // first. Every later line comes through messageAppended.
    Q_INVOKABLE QVariantList earlierLines();

signals:
    void messageAppended(const QString& message, int level);

private:
    struct Line {
        QString message;
        int level;
    };

    LogViewerController();
    // On the GUI thread: keeps and emits the lines waiting.
    void deliverWaiting();

    static std::atomic<LogViewerController*> m_instance;
    std::mutex m_waitingMutex;
    std::vector<Line> m_waiting;
    // The newest lines delivered; on the GUI thread only.
    std::deque<Line> m_kept;
};
