// The paced connection attempts of the list's rows, started on a pool task.

#include "app/devicelist/ConnectionStarter.h"

#include "app/tasks/TaskLauncher.h"
#include "app/tasks/TaskSleep.h"
#include "app/wrapper/DravoCommandWrapper.h"

#include <QObject>

#include <algorithm>
#include <chrono>

namespace {
// How often a wait for the GUI thread looks whether the application closes.
constexpr int CLOSING_CHECK_MS = 50;
}

ConnectionStarter::ConnectionStarter() : state(std::make_shared<State>()), gui(std::make_unique<QObject>()) {}

ConnectionStarter::~ConnectionStarter()
{
    stop();
}

void ConnectionStarter::queue(const std::shared_ptr<DravoCommandWrapper>& wrapper, int timeoutSeconds)
{
    if (wrapper)
        add({wrapper, wrapper.get(), timeoutSeconds, false, true});
}

void ConnectionStarter::queueAgain(const std::shared_ptr<DravoCommandWrapper>& wrapper, int timeoutSeconds,
                                   bool quiet)
{
    if (wrapper)
        add({wrapper, wrapper.get(), timeoutSeconds, quiet, false});
}

void ConnectionStarter::add(Attempt attempt)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopped)
        return;
    auto& attempts = state->attempts;
    const auto waiting = std::find_if(attempts.begin(), attempts.end(),
                                      [&](const Attempt& queued) { return queued.key == attempt.key; });
    if (waiting != attempts.end()) {
        // A retry leaves a full attempt that waits as it is: the full one
        // tries as long and tells the row how it went.
        if (attempt.quiet && !waiting->quiet)
            return;
        attempts.erase(waiting);
    }
    attempts.push_back(std::move(attempt));
    if (state->running)
        return;
    state->running = true;
    // Handed to the pool from elsewhere: a thread started for the task is
    // never started here, on the GUI thread.
    TaskLauncher::start([held = state, context = gui.get()] { run(held, context); });
}

void ConnectionStarter::withdraw(const DravoCommandWrapper* wrapper)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    auto& attempts = state->attempts;
    attempts.erase(std::remove_if(attempts.begin(), attempts.end(),
                                  [wrapper](const Attempt& attempt) { return attempt.key == wrapper; }),
                   attempts.end());
}

void ConnectionStarter::stop()
{
    std::unique_lock<std::mutex> lock(state->mutex);
    state->stopped = true;
    state->attempts.clear();
    state->changed.notify_all();
    state->changed.wait(lock, [this] { return !state->running; });
}

void ConnectionStarter::run(const std::shared_ptr<State>& state, QObject* gui)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stopped && !state->attempts.empty() && !TaskSleep::applicationClosing()) {
        const Attempt attempt = state->attempts.front();
        state->attempts.pop_front();
        lock.unlock();
        bool started = false;
        if (const std::shared_ptr<DravoCommandWrapper> wrapper = attempt.wrapper.lock()) {
            if (due(attempt, *wrapper)) {
                wrapper->establishConnection(attempt.timeoutSeconds, attempt.quiet);
                started = true;
            }
        }
        lock.lock();
        if (started && !pace(state, gui, lock))
            break;
    }
    state->running = false;
    state->changed.notify_all();
}

bool ConnectionStarter::due(const Attempt& attempt, const DravoCommandWrapper& wrapper)
{
    // Passed over when its row has gone meanwhile. A first attempt is also
    // passed over once the row has been tried otherwise (its state changed
    // after the task took it); a later one once the row has connected, by an
    // attempt made before it.
    if (wrapper.isRemoved())
        return false;
    const ConnectionStatus::StatusEnum state = wrapper.getConnectionState();
    return attempt.first ? state == ConnectionStatus::NotConnected : state != ConnectionStatus::Connected;
}

bool ConnectionStarter::pace(const std::shared_ptr<State>& state, QObject* gui, std::unique_lock<std::mutex>& lock)
{
    if (state->changed.wait_for(lock, std::chrono::milliseconds(PAUSE_MS), [&] { return state->stopped; }))
        return false;
    // The context outlives the task: stop() waits for it before the
    // starter goes.
    state->caughtUp = false;
    QMetaObject::invokeMethod(
        gui,
        [held = state] {
            std::lock_guard<std::mutex> answered(held->mutex);
            held->caughtUp = true;
            held->changed.notify_all();
        },
        Qt::QueuedConnection);
    // The GUI thread may stop serving events as the application closes.
    while (!state->changed.wait_for(lock, std::chrono::milliseconds(CLOSING_CHECK_MS),
                                    [&] { return state->stopped || state->caughtUp; })) {
        if (TaskSleep::applicationClosing())
            return false;
    }
    return !state->stopped;
}
