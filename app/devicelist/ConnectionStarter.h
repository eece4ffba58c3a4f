#pragma once

// The connection attempts of the list's rows: the first of the rows that come
// into the list (the stored list at login, a whole network, one typed
// address, discovered projectors) and every later one (the reconnection
// after a lost link, the retries of a projector that stays away, the
// operator's own Reconnect), started one after another by one task on the
// application's pool. Starting a connection starts its threads; done on the
// GUI thread for a whole network, or for a fleet that comes back together,
// that held the window for seconds. The rows themselves appear at once;
// their attempts follow in the order they came.
//
// The next attempt starts PAUSE_MS after the last, and not before the GUI
// thread has caught up with what came in meanwhile (a connection's outcome
// and its watches are handled there). Started at a fixed rate instead, the
// attempts went on while the GUI thread was held (the window's page being
// built at login), and their work reached it all at once afterwards, while
// their connections' threads competed with it.
//
// Threads: construct, queue, queueAgain, withdraw and stop on the GUI
// thread. The task holds a row's wrapper only while it starts its attempt; a
// row that goes before its turn is never connected. A row has at most one
// attempt waiting: a new one takes the place of the one that waits, except
// that a quiet attempt never takes the place of a full one. When its turn
// comes, an attempt whose row has gone is passed over, and so is a first
// attempt whose row is no longer waiting to connect (tried meanwhile) and a
// later one whose row has connected meanwhile. Once stop() has returned, or
// the application is closing, no attempt starts any more.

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

    // Queues the first attempt of a new row's wrapper, bounded by
    // timeoutSeconds, after those already waiting.
    void queue(const std::shared_ptr<DravoCommandWrapper>& wrapper, int timeoutSeconds);
    // Queues a later attempt of the wrapper (see
    // DravoCommandWrapper::establishConnection for quiet) after those
    // already waiting. Its row may show any state but Connected.
    void queueAgain(const std::shared_ptr<DravoCommandWrapper>& wrapper, int timeoutSeconds, bool quiet);
    // The wrapper's attempt no longer starts if it still waits (its row went).
    void withdraw(const DravoCommandWrapper* wrapper);
    // Drops the attempts that wait and waits for one being started.
    void stop();

private:
    struct Attempt {
        std::weak_ptr<DravoCommandWrapper> wrapper;
        const DravoCommandWrapper* key;
        int timeoutSeconds;
        bool quiet;
        // The row's first attempt, as against a later one.
        bool first;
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
    void add(Attempt attempt);
    // Whether the attempt is still to be made as its turn comes.
    static bool due(const Attempt& attempt, const DravoCommandWrapper& wrapper);
    // The task: starts the waiting attempts until none is left.
    static void run(const std::shared_ptr<State>& state, QObject* gui);
    // Waits (lock held) for the pause after an attempt and then for the GUI
    // thread's turn; false once stopped or the application is closing.
    static bool pace(const std::shared_ptr<State>& state, QObject* gui, std::unique_lock<std::mutex>& lock);

    std::shared_ptr<State> state;
    // Lives on the GUI thread: the task's calls there are made through it.
    std::unique_ptr<QObject> gui;
};
