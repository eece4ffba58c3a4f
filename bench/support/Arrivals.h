#pragma once

// Counts what the listeners of a benchmark received; the waiting thread
// blocks on the semaphore until the count reaches its target.

#include <semaphore.h>

#include <atomic>

namespace BenchSupport {

struct Arrivals {
    std::atomic<long> count{0};
    std::atomic<long> target{-1};
    sem_t reached;
    Arrivals() { sem_init(&reached, 0, 0); }
    ~Arrivals() { sem_destroy(&reached); }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;
    void arrived()
    {
        if (++count == target.load())
            sem_post(&reached);
    }
};

} // namespace BenchSupport
