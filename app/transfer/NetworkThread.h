#pragma once

// The one thread of the process that owns every HTTP transfer object (the
// uploaders and downloaders with their network managers and replies). It runs
// only an event loop; work reaches it through queued calls, so no pool task
// or GUI code ever serves a reply, and a transfer never waits on another
// thread's event loop.

#include <QThread>

#include <functional>

class NetworkThread : public QThread {
    Q_OBJECT

public:
    // The thread, started on first use; it ends with the application object.
    static NetworkThread& instance();

    // Moves an object without parent (and its children) onto the thread.
    static void adopt(QObject* object);
    // Runs fn on context's thread (the network thread) after the calls queued
    // before it, also when called there, so that calls keep their order.
    static void queue(QObject* context, std::function<void()> fn);
    // Runs fn on context's thread and waits for it; at once when called there
    // or when that thread no longer runs.
    static void runHere(QObject* context, const std::function<void()>& fn);

    ~NetworkThread() override;

private:
    NetworkThread();
};
