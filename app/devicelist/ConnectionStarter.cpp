// The paced first connection attempts of new rows, started on a pool task.

#include "app/devicelist/ConnectionStarter.h"

#include "app/tasks/TaskPool.h"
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
    if (!wrapper)
        return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopped)
        return;
    state->attempts.push_back({wrapper, wrapper.get(), timeoutSeconds});
    if (state->running)
        return;
    state->running = true;
    TaskPool::instance()->start([held = state, context = gui.get()] { run(held, context); });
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
            // Passed over when its row has gone meanwhile, or it has been
            // tried already (the operator's own attempt, made on the GUI
            // thread): its withdrawal found it taken.
            if (!wrapper->isRemoved() && wrapper->getConnectionState() == ConnectionStatus::NotConnected) {
                wrapper->establishConnection(attempt.timeoutSeconds);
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
