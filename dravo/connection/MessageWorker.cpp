#include "dravo/connection/MessageWorker.h"

#include <pthread.h>

namespace Tavrenna::DravoDevice {

MessageWorker::MessageWorker() : m_state(std::make_shared<State>()) {}

MessageWorker::~MessageWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    if (m_thread.joinable()) {
        if (isWorkerThread())
            m_thread.detach(); // destroyed from one of its own tasks
        else
            m_thread.join();
    }
}

void MessageWorker::run(const std::function<void()>& task)
{
    if (isWorkerThread()) {
        task();
        return;
    }
    std::lock_guard<std::mutex> serial(m_runMutex);
    std::unique_lock<std::mutex> lock(m_state->mutex);
    if (!m_thread.joinable())
        m_thread = std::thread(&MessageWorker::loop, m_state);
    m_state->task = task;
    m_state->hasTask = true;
    m_state->wake.notify_one();
    m_state->done.wait(lock, [this] { return !m_state->hasTask; });
}

void MessageWorker::loop(std::shared_ptr<State> state)
{
    pthread_setname_np(pthread_self(), "DravoMessages");
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stop || state->hasTask; });
        if (state->hasTask) {
            std::function<void()> task = std::move(state->task);
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
            state->hasTask = false;
            state->done.notify_all();
            continue;
        }
        return;
    }
}

} // namespace Tavrenna::DravoDevice
