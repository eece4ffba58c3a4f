/*
 * Caps glibc's malloc arenas, counts them from malloc_info's XML, and runs a HeartbeatPinger-free
 * worker thread that calls malloc_trim every period until the object's destructor raises
 * m_stopping under the mutex and wakes it.
 */
#include "platform/system/HeapRelease.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PlatformSystem {

void boundHeapArenas()
{
    mallopt(M_ARENA_MAX, HEAP_ARENAS);
}

int heapArenaCount()
{
    // malloc_info describes each arena in a <heap nr="..."> element.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    // Stepping one past each match keeps the search from finding the same element again; each
    // "<heap nr=" counts one arena.
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

// m_thread is declared after the mutex, the condition and the flag, so they exist before the
// thread runs.
HeapRelease::HeapRelease(std::chrono::milliseconds period)
    : m_thread([this, period] { run(period); })
{
}

HeapRelease::~HeapRelease()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so the waiting predicate cannot miss it between its check and its
        // sleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void HeapRelease::releaseNow()
{
    malloc_trim(0);
}

void HeapRelease::run(std::chrono::milliseconds period)
{
    pthread_setname_np(pthread_self(), "HeapRelease");
    std::unique_lock<std::mutex> lock(m_mutex);
    // True only once m_stopping is set; a timeout with the flag still clear trims and waits again.
    while (!m_wake.wait_for(lock, period, [this] { return m_stopping; })) {
        // The lock is dropped while trimming, so the destructor is not held up by a long trim.
        lock.unlock();
        releaseNow();
        lock.lock();
    }
}

} // namespace PlatformSystem
