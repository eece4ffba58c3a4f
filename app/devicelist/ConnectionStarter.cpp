// The paced first connection attempts of new rows, started on a pool task.

#include "app/devicelist/ConnectionStarter.h"

#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/wrapper/DravoCommandWrapper.h"

#include <algorithm>
#include <chrono>

ConnectionStarter::ConnectionStarter() : state(std::make_shared<State>()) {}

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
    TaskPool::instance()->start([held = state] { run(held); });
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

void ConnectionStarter::run(const std::shared_ptr<State>& state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stopped && !state->attempts.empty() && !TaskSleep::applicationClosing()) {
        const Attempt attempt = state->attempts.front();
        state->attempts.pop_front();
        lock.unlock();
        bool started = false;
        if (const std::shared_ptr<DravoCommandWrapper> wrapper = attempt.wrapper.lock()) {
            wrapper->establishConnection(attempt.timeoutSeconds);
            started = true;
        }
        lock.lock();
        if (started)
            state->changed.wait_for(lock, std::chrono::milliseconds(PAUSE_MS), [&] { return state->stopped; });
    }
    state->running = false;
    state->changed.notify_all();
}
