#pragma once

// The time-outs of the executions that have one: one thread that waits for
// the earliest deadline. Internal to the framework.
//
// An execution carries its own entry (TimeoutLink), so that adding and
// removing one never allocates; an execution that finishes takes its entry
// out at once. Entries of one duration are kept in one list in deadline
// order, so adding is constant time whatever the number of executions.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

namespace Tavrenna::Ostrabel::Device::Detail {

struct TimeoutLink {
    using Clock = std::chrono::steady_clock;

    // Called on the scheduler's thread, with no lock held, once the deadline
    // has passed and the entry is out of the scheduler; owner is the object
    // the entry belongs to, locked from the weak reference below.
    void (*expired)(const std::shared_ptr<void>& owner) = nullptr;
    std::weak_ptr<void> owner;

    // The scheduler's own; guarded by its mutex.
    Clock::time_point deadline{};
    long durationMs = 0;
    TimeoutLink* prev = nullptr;
    TimeoutLink* next = nullptr;
    bool linked = false;
};

class TimeoutScheduler {
public:
    using Clock = TimeoutLink::Clock;

    static TimeoutScheduler& instance();

    void add(TimeoutLink& link, std::chrono::milliseconds duration);
    // Nothing when the entry is not in the scheduler (any more).
    void remove(TimeoutLink& link);
    std::size_t size();

private:
    struct List {
        TimeoutLink* head = nullptr;
        TimeoutLink* tail = nullptr;
    };

    TimeoutScheduler() = default;
    void run();
    void unlinkLocked(TimeoutLink& link);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<long, List> m_lists;
    std::size_t m_count = 0;
    Clock::time_point m_waitingUntil = Clock::time_point::max();
    bool m_started = false;
};

} // namespace Tavrenna::Ostrabel::Device::Detail
