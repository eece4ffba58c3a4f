#pragma once

// The framework's worker threads, on which command handlers run (and block
// until their device answers). Internal to the framework.
//
// Every device holds a reservation of one thread while it lives: the pool
// has that thread started when the device is made, so that executing a
// command never has to wait for a thread to start while commands run at most
// one per device at a time. A job goes straight to an idle thread (the one
// that was busy last, so that a thread that has just finished a command picks
// up the next without sleeping in between). Jobs that come while a woken
// thread has not started yet, or while threads started ahead have not come
// to wait for work yet, wait in line; each thread that starts hands the next
// two in line to idle threads: a burst of commands (one to every projector)
// wakes the threads it needs in a tree, and the thread that issues the burst
// never waits on the wake-ups. With no idle thread the pool grows, up to a
// generous bound, past which jobs wait in line. Urgent jobs (the time-out of
// an execution) go first and may pass the bound.
//
// The GUI thread never starts a thread: for the devices it makes and the
// commands it issues, the pool's own starter thread starts the threads they
// need (the threads a new device reserves, and one for a command that finds
// no idle thread), and a new worker takes its work
// from the line. Any other thread starts them itself, so that its commands
// are under way as soon as their threads are; the pool's workers start those
// that a line of waiting jobs needs as they pass it on.
//
// Idle threads beyond the reservations end after a while without work; when
// a device goes, the pool lets go of them at once, the idle ones there and
// then and the busy ones as they finish their job (when enough others are
// idle by then), so that the threads of devices that come and go do not pile
// up, and a device going while others' commands run never leaves the idle
// devices short of a thread. Without devices the pool keeps no thread.
// Once the process has begun to end (keepThreadsToTheEnd), no thread ends
// any more: thousands of threads giving back their stacks at once would hold
// the process's end; they end with the process instead.

#include "platform/device/RingQueue.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Tavrenna::Ostrabel::Device::Detail {

class PoolJob {
public:
    virtual ~PoolJob();
    // Runs on a worker; kind is what submit() was given. Must not throw.
    virtual void runJob(int kind) = 0;
};

class WorkerPool {
public:
    static WorkerPool& instance();

    void reserve();
    void unreserve();
    void submit(std::shared_ptr<PoolJob> job, int kind, bool urgent);
    std::size_t threads();
    std::size_t idleThreads();
    // From now on (keep true) no worker thread ends before the process does;
    // keep false lets them end again as before (for tests that end and go on).
    void keepThreadsToTheEnd(bool keep);
    // The most threads the pool has at once (0: its own bound), so that a
    // test can make commands wait in line for a thread without thousands of
    // them. Threads beyond a lower bound that run already stay.
    void boundThreads(std::size_t bound);

private:
    struct Job {
        std::shared_ptr<PoolJob> job;
        int kind = 0;
    };
    struct Worker;

    WorkerPool();
    // Whether the calling thread may start a thread itself: any but the
    // application's GUI thread, whose every moment the window needs.
    static bool mayStartHere();
    // Called with the mutex held: count more threads, to be started ahead by
    // the starter thread; each takes its work from the line.
    void startAhead(std::size_t count);
    // The starter thread: starts the threads asked for, one after another.
    void runStarter();
    void start();
    void work(Worker* self);
    // Called with the mutex held: gives job to the idle thread that was busy
    // last; the thread is to be woken (wake()) after the mutex is let go.
    Worker* handOver(Job job);
    static void wake(Worker* worker);
    // Called with the mutex held: puts job in line (first when urgent).
    void queue(Job job, bool urgent);
    // Called when self starts a job it was handed: passes the next jobs in line on.
    void passOn(Worker* self);
    // Waits for the next job handed to self; false when the thread is to end.
    bool awaitJob(Worker* self, Job& job);
    // Called with the mutex held: the threads the pool keeps (one a
    // reservation and the spares; none without devices).
    std::size_t kept() const;
    // Called with the mutex held: the idle threads (those on their way
    // included) beyond those kept, none once the process ends.
    std::size_t surplus() const;
    // Called with the mutex held: all threads beyond those kept, none once
    // the process ends.
    std::size_t excess() const;
    // Called with the mutex held: one thread fewer, which ends.
    void threadEnds();

    std::mutex m_mutex;
    std::condition_variable m_startsAsked;
    std::vector<Worker*> m_idle; // most recently idle last
    RingQueue<Job> m_waiting;
    std::size_t m_threads = 0;
    std::size_t m_wakesInFlight = 0; // threads handed a job while asleep that have not started it yet
    std::size_t m_reserved = 0;
    std::size_t m_starting = 0; // threads started ahead that have not looked for work yet
    std::size_t m_toStart = 0;  // of those, the ones the starter thread has yet to start
    std::size_t m_leaving = 0;  // busy threads beyond those kept that end once their job is done
    bool m_starterRunning = false;
    bool m_keepToTheEnd = false;
    bool m_boundReported = false;
    std::size_t m_bound; // the most threads at once
};

} // namespace Tavrenna::Ostrabel::Device::Detail
