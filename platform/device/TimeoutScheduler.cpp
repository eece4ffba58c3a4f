#include "platform/device/TimeoutScheduler.h"

#include <pthread.h>

#include <thread>

namespace Tavrenna::Ostrabel::Device::Detail {

TimeoutScheduler& TimeoutScheduler::instance()
{
    static TimeoutScheduler* scheduler = new TimeoutScheduler();
    return *scheduler;
}

void TimeoutScheduler::add(TimeoutLink& link, std::chrono::milliseconds duration)
{
    const Clock::time_point deadline = Clock::now() + duration;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_started) {
        m_started = true;
        std::thread([this] { run(); }).detach();
    }
    link.deadline = deadline;
    link.durationMs = long(duration.count());
    List& list = m_lists[link.durationMs];
    // Deadlines of one duration come in order, but for the few that were
    // taken a moment apart on different threads.
    TimeoutLink* after = list.tail;
    while (after && after->deadline > deadline)
        after = after->prev;
    link.prev = after;
    link.next = after ? after->next : list.head;
    (link.next ? link.next->prev : list.tail) = &link;
    (after ? after->next : list.head) = &link;
    link.linked = true;
    ++m_count;
    if (deadline < m_waitingUntil)
        m_wake.notify_one();
}

void TimeoutScheduler::remove(TimeoutLink& link)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    unlinkLocked(link);
}

std::size_t TimeoutScheduler::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void TimeoutScheduler::unlinkLocked(TimeoutLink& link)
{
    if (!link.linked)
        return;
    List& list = m_lists[link.durationMs];
    (link.prev ? link.prev->next : list.head) = link.next;
    (link.next ? link.next->prev : list.tail) = link.prev;
    link.prev = link.next = nullptr;
    link.linked = false;
    --m_count;
}

void TimeoutScheduler::run()
{
    pthread_setname_np(pthread_self(), "DeviceTimeouts");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        TimeoutLink* earliest = nullptr;
        for (const auto& [duration, list] : m_lists) {
            if (list.head && (!earliest || list.head->deadline < earliest->deadline))
                earliest = list.head;
        }
        if (!earliest) {
            m_waitingUntil = Clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        if (Clock::now() < earliest->deadline) {
            // A copy: the entry may be gone (its execution finished and
            // freed) by the time the wait ends and looks at its deadline.
            m_waitingUntil = earliest->deadline;
            const Clock::time_point until = m_waitingUntil;
            m_wake.wait_until(lock, until);
            continue;
        }
        unlinkLocked(*earliest);
        {
            // An owner that is going away has no time-out left to report.
            const std::shared_ptr<void> owner = earliest->owner.lock();
            const auto expired = earliest->expired;
            lock.unlock();
            if (owner && expired)
                expired(owner);
            // The owner may have finished meanwhile: its last release (which
            // takes its entry out of these lists) happens here, unlocked.
        }
        lock.lock();
    }
}

} // namespace Tavrenna::Ostrabel::Device::Detail
