#pragma once

// The first connection attempts of the rows that come into the list (the
// stored list at login, a whole network, one typed address, discovered
// projectors): started one after another by one task on the application's
// pool. Starting a connection starts its threads; done on the GUI thread for
// a whole network, that held the window for seconds. The rows themselves
// appear at once; their attempts follow in the order they came.
//
// The next attempt starts PAUSE_MS after the last, and not before the GUI
// thread has caught up with what came in meanwhile (a connection's outcome
// and its watches are handled there). Started at a fixed rate instead, the
// attempts went on while the GUI thread was held (the window's page being
// built at login), and their work reached it all at once afterwards, while
// their connections' threads competed with it.
//
// Threads: construct, queue, withdraw and stop on the GUI thread. The task holds a row's
// wrapper only while it starts its attempt; a row that goes before its turn
// is never connected, and when its turn comes, an attempt whose row has gone
// or is no longer waiting to connect (tried meanwhile) is passed over. Once
// stop() has returned, or the application is closing, no attempt starts any
// more.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class DravoCommandWrapper;
class QObject;

class ConnectionStarter {
public:
    // The least pause between two attempts started in a row.
    static constexpr int PAUSE_MS = 10;

    ConnectionStarter();
    ~ConnectionStarter();
    ConnectionStarter(const ConnectionStarter&) = delete;
    ConnectionStarter& operator=(const ConnectionStarter&) = delete;

    // Queues the wrapper's attempt, bounded by timeoutSeconds, after those
    // already waiting.
    void queue(const std::shared_ptr<DravoCommandWrapper>& wrapper, int timeoutSeconds);
    // The wrapper's attempt no longer starts if it still waits (its row went,
    // or it was connected meanwhile).
    void withdraw(const DravoCommandWrapper* wrapper);
    // Drops the attempts that wait and waits for one being started.
    void stop();

private:
    struct Attempt {
        std::weak_ptr<DravoCommandWrapper> wrapper;
        const DravoCommandWrapper* key;
        int timeoutSeconds;
    };
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::deque<Attempt> attempts;
        bool running = false;
        bool stopped = false;
        // The GUI thread has handled the task's last call.
        bool caughtUp = false;
    };
    // The task: starts the waiting attempts until none is left.
    static void run(const std::shared_ptr<State>& state, QObject* gui);
    // Waits (lock held) for the pause after an attempt and then for the GUI
    // thread's turn; false once stopped or the application is closing.
    static bool pace(const std::shared_ptr<State>& state, QObject* gui, std::unique_lock<std::mutex>& lock);

    std::shared_ptr<State> state;
    // Lives on the GUI thread: the task's calls there are made through it.
    std::unique_ptr<QObject> gui;
};
