#include "platform/device/WorkerPool.h"

#include "platform/device/SpinWait.h"
#include "platform/qslog/QsLog.h"

#include <QCoreApplication>
#include <QThread>

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <thread>

namespace Tavrenna::Ostrabel::Device::Detail {

namespace {

constexpr std::size_t MAX_THREADS = 2048;
// Threads kept beyond the reservations, for time-outs and bursts.
constexpr std::size_t SPARE_THREADS = 2;
constexpr std::chrono::seconds IDLE_TIME{10};
// How long a thread that has just finished a job looks for the next one
// before it sleeps.
constexpr std::chrono::microseconds SPIN_TIME{30};

} // namespace

PoolJob::~PoolJob() = default;

// A worker thread's hand-off point. A job (or the word to leave) is handed
// over by setting job under the pool's mutex and then state to HANDED; the
// thread sleeps on wake only after announcing it with SLEEPING. Whoever
// changes state away from SLEEPING decides whether the semaphore is posted:
// the one handing over posts when it found the thread asleep, and the thread
// then waits for that post before it goes on. So the hand-over's last touch
// of the worker is its exchange of state (the thread was awake) or its post
// (the thread slept), and the thread, which may end and free itself as soon
// as it has taken what it was handed, goes on only after that touch.
struct WorkerPool::Worker {
    enum State { AWAKE, SLEEPING, HANDED };

    Worker() { sem_init(&wake, 0, 0); }
    ~Worker() { sem_destroy(&wake); }

    sem_t wake;
    std::atomic<int> state{AWAKE};
    Job job;
    bool counted = false; // woken from sleep: counted in m_wakesInFlight; guarded by the pool's mutex
    // Set instead of a job, before the thread is woken: the thread is to end.
    bool leave = false;
};

WorkerPool::WorkerPool() : m_bound(MAX_THREADS) {}

WorkerPool& WorkerPool::instance()
{
    // Never destroyed: workers may still be blocked in handlers at exit. The
    // starter thread is the one thread the pool's first user starts; it
    // sleeps until threads are asked for and lives as long as the process.
    static WorkerPool* pool = [] {
        auto* made = new WorkerPool();
        std::thread([made] { made->runStarter(); }).detach();
        return made;
    }();
    return *pool;
}

bool WorkerPool::mayStartHere()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || application->thread() != QThread::currentThread();
}

void WorkerPool::reserve()
{
    std::size_t missing = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reserved;
        const std::size_t wanted = std::min(m_reserved + SPARE_THREADS, m_bound);
        if (m_threads >= wanted)
            return;
        if (!mayStartHere()) {
            startAhead(wanted - m_threads);
            return;
        }
        missing = wanted - m_threads;
        m_threads += missing;
        m_starting += missing;
    }
    for (std::size_t i = 0; i < missing; ++i)
        start();
}

void WorkerPool::unreserve()
{
    // The device's idle thread goes with it, and so do the idle threads a
    // burst of commands added, those idle longest first; the busy threads
    // beyond what the pool keeps end as they finish their job, when enough
    // others are idle by then.
    std::vector<Worker*> ending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_reserved > 0)
            --m_reserved;
        // Idle threads that jobs waiting in line are to be handed to stay.
        std::size_t beyond = surplus();
        while (beyond > 0 && m_idle.size() > m_waiting.size()) {
            Worker* worker = m_idle.front();
            m_idle.erase(m_idle.begin());
            worker->leave = true;
            threadEnds();
            ending.push_back(worker);
            --beyond;
        }
        m_leaving = excess();
    }
    for (Worker* worker : ending)
        wake(worker);
}

void WorkerPool::keepThreadsToTheEnd(bool keep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepToTheEnd = keep;
}

void WorkerPool::boundThreads(std::size_t bound)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bound = bound > 0 ? std::min(bound, MAX_THREADS) : MAX_THREADS;
}

std::size_t WorkerPool::kept() const
{
    // Without devices, nothing is to be run at once: no thread is kept.
    return m_reserved == 0 ? 0 : m_reserved + SPARE_THREADS;
}

std::size_t WorkerPool::surplus() const
{
    if (m_keepToTheEnd)
        return 0;
    // Busy threads do not count: a device that goes while others' commands
    // run never leaves the idle devices short of a thread.
    const std::size_t ready = m_idle.size() + m_starting;
    return ready > kept() ? ready - kept() : 0;
}

std::size_t WorkerPool::excess() const
{
    if (m_keepToTheEnd)
        return 0;
    return m_threads > kept() ? m_threads - kept() : 0;
}

void WorkerPool::threadEnds()
{
    --m_threads;
    if (m_threads < m_bound)
        m_boundReported = false;
}

std::size_t WorkerPool::threads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
}

std::size_t WorkerPool::idleThreads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle.size();
}

void WorkerPool::submit(std::shared_ptr<PoolJob> job, int kind, bool urgent)
{
    Worker* worker = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_idle.empty() && m_wakesInFlight == 0) {
            worker = handOver(Job{std::move(job), kind});
        } else if (m_waiting.size() < m_idle.size() + m_starting) {
            // A thread woken a moment ago passes the line on to idle threads
            // when it starts, and a thread started ahead takes from the line
            // when it comes to wait for work. The line is kept no longer
            // than the threads that will take it: a burst beyond them (many
            // commands to few devices) gets new threads.
            queue(Job{std::move(job), kind}, urgent);
            return;
        } else if (urgent || m_threads < m_bound) {
            queue(Job{std::move(job), kind}, urgent);
            if (!mayStartHere()) {
                startAhead(1);
                return;
            }
            // Started from here: the job is under way as soon as the thread
            // is, without waiting for the starter's turn.
            ++m_threads;
            ++m_starting;
        } else {
            m_waiting.push_back(Job{std::move(job), kind});
            if (!m_boundReported) {
                m_boundReported = true;
                lock.unlock();
                QLOG_WARN() << "Device: all" << m_bound
                            << "command threads are busy; commands wait for a free thread.";
            }
            return;
        }
    }
    if (worker)
        wake(worker);
    else
        start();
}

void WorkerPool::queue(Job job, bool urgent)
{
    if (urgent)
        m_waiting.push_front(std::move(job));
    else
        m_waiting.push_back(std::move(job));
}

WorkerPool::Worker* WorkerPool::handOver(Job job)
{
    Worker* worker = m_idle.back();
    m_idle.pop_back();
    worker->counted = worker->state.load() == Worker::SLEEPING;
    if (worker->counted)
        ++m_wakesInFlight;
    worker->job = std::move(job);
    return worker;
}

void WorkerPool::wake(Worker* worker)
{
    // Nothing of the worker is touched after this: it may end at once.
    if (worker->state.exchange(Worker::HANDED) == Worker::SLEEPING)
        sem_post(&worker->wake);
}

void WorkerPool::passOn(Worker* self)
{
    Worker* next[2] = {nullptr, nullptr};
    int starts = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (self->counted) {
            self->counted = false;
            --m_wakesInFlight;
        }
        for (int i = 0; i < 2 && !m_waiting.empty(); ++i) {
            if (!m_idle.empty()) {
                next[i] = handOver(std::move(m_waiting.front()));
                m_waiting.pop_front();
            } else if (m_waiting.size() > m_starting && m_threads < m_bound) {
                // No thread is free (handlers block until their device
                // answers) and the threads on their way will not take the
                // whole line: it gets one more, started from here, so that a
                // large burst grows the pool in a tree of starts.
                ++m_threads;
                ++m_starting;
                ++starts;
            } else {
                break;
            }
        }
    }
    for (Worker* worker : next) {
        if (worker)
            wake(worker);
    }
    for (int i = 0; i < starts; ++i)
        start();
}

void WorkerPool::startAhead(std::size_t count)
{
    // The starter starts them: the thread that asks is the GUI thread.
    m_threads += count;
    m_starting += count;
    m_toStart += count;
    m_startsAsked.notify_one();
}

void WorkerPool::runStarter()
{
    pthread_setname_np(pthread_self(), "DeviceStarter");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_startsAsked.wait(lock, [this] { return m_toStart > 0; });
        --m_toStart;
        lock.unlock();
        start();
        lock.lock();
    }
}

void WorkerPool::start()
{
    auto* worker = new Worker;
    try {
        std::thread([this, worker] { work(worker); }).detach();
    } catch (const std::system_error& e) {
        delete worker;
        std::size_t alive;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            threadEnds();
            --m_starting;
            alive = m_threads;
        }
        QLOG_ERROR() << "Device: cannot start a command thread:" << e.what() << "-" << alive << "threads remain.";
    }
}

void WorkerPool::work(Worker* self)
{
    pthread_setname_np(pthread_self(), "DeviceWorker");
    Job job;
    // A thread counts as starting until it first looks for work.
    bool starting = true;
    for (;;) {
        if (job.job) {
            passOn(self);
            job.job->runJob(job.kind);
            // Releases what the job held before waiting again.
            job = Job();
        }
        bool leave = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (starting) {
                starting = false;
                --m_starting;
            }
            if (!m_waiting.empty()) {
                job = std::move(m_waiting.front());
                m_waiting.pop_front();
                continue;
            }
            // A device went while this thread was busy: it ends, when it
            // would be one idle thread beyond what the pool keeps and the
            // pool has not come down to what it keeps meanwhile. Without
            // devices (a time-out that came after the last went) it ends at
            // once. Otherwise a thread beyond the reservations (one a burst
            // added) ends only after a while without work. Once the process
            // ends, none ends.
            m_idle.push_back(self);
            m_leaving = std::min(m_leaving, excess());
            if (surplus() > 0 && (m_leaving > 0 || m_reserved == 0)) {
                if (m_leaving > 0)
                    --m_leaving;
                m_idle.pop_back();
                threadEnds();
                leave = true;
            }
        }
        if (leave || !awaitJob(self, job)) {
            delete self;
            return;
        }
    }
}

bool WorkerPool::awaitJob(Worker* self, Job& job)
{
    auto take = [&] {
        job = std::move(self->job);
        self->state.store(Worker::AWAKE, std::memory_order_relaxed);
        return !self->leave;
    };
    // A signal handler may interrupt a wait; the post is still to come.
    auto waitForPost = [self] {
        while (sem_wait(&self->wake) != 0) {
        }
    };
    static SpinSite site;
    if (SpinWait::until(
            site, [self] { return self->state.load(std::memory_order_acquire) == Worker::HANDED; }, SPIN_TIME))
        return take();
    for (;;) {
        int expected = Worker::AWAKE;
        if (!self->state.compare_exchange_strong(expected, Worker::SLEEPING)) {
            // Handed over meanwhile, while awake: no post comes.
            return take();
        }
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += IDLE_TIME.count();
        int waited;
        while ((waited = sem_timedwait(&self->wake, &until)) != 0 && errno == EINTR) {
        }
        if (waited == 0) {
            // Only a hand-over posts, after setting HANDED.
            return take();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto at = std::find(m_idle.begin(), m_idle.end(), self);
            if (at != m_idle.end() && surplus() > 0) {
                // Out of the idle list nobody hands this thread anything.
                m_idle.erase(at);
                threadEnds();
                return false;
            }
        }
        expected = Worker::SLEEPING;
        if (self->state.compare_exchange_strong(expected, Worker::AWAKE))
            continue; // nothing handed over: sleep again
        // Handed over as the wait ended: the post is on its way.
        waitForPost();
        return take();
    }
}

} // namespace Tavrenna::Ostrabel::Device::Detail
