#pragma once

// The pause of a loop that runs as a pool task (the transfer queues, the
// monitors, the walks): a local event loop of the task's thread, which also
// serves what that thread owns, ended by a time-out, at once by
// the owner's quit signal, or when the application ends. The application
// waits for the pool's tasks as it ends, so every such loop also stops once
// applicationClosing() is true.

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

namespace TaskSleep {

// Emits closing() once: when the program announces its closing, or else
// when the application object is being destroyed.
class ClosingNotifier : public QObject {
    Q_OBJECT

public:
    static ClosingNotifier& instance();

signals:
    void closing();
};

bool applicationClosing();

// The application is closing: applicationClosing() turns true and closing()
// is emitted (once, on the calling thread; the transfer queues stop on it and
// the pauses end), and from then on no command thread of the device
// framework ends before the process does. Call it on the GUI thread; it does
// not wait for the tasks.
void announceClosing();

// The application is open again: for a test that announced the closing, once
// everything it made has gone, so that the tests after it in the same process
// start open. The program never calls it.
void resetClosingForTesting();

// Waits up to milliseconds, or until owner emits quitSignal. stopRequested
// is asked once the quit signal is connected: an owner that sets its stop
// flag before emitting can therefore never be missed.
template <typename Owner>
void wait(const Owner* owner, void (Owner::*quitSignal)(), int milliseconds,
          const std::function<bool()>& stopRequested = {})
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(owner, quitSignal, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&ClosingNotifier::instance(), &ClosingNotifier::closing, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    if (applicationClosing() || (stopRequested && stopRequested()))
        return;
    timer.start(milliseconds);
    loop.exec();
}

} // namespace TaskSleep
