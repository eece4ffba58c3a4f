#include "platform/device/WorkerPool.h"

#include "platform/device/SpinWait.h"
#include "platform/qslog/QsLog.h"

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

// A worker thread's hand-off point. A job is handed over by setting job and
// then hasJob; the thread sleeps on wake only after announcing it with
// sleeping, and whoever clears sleeping again (the thread itself, or the one
// handing over a job) decides whether the semaphore is posted, so that no
// wake-up is lost and none is left over.
struct WorkerPool::Worker {
    Worker() { sem_init(&wake, 0, 0); }
    ~Worker() { sem_destroy(&wake); }

    sem_t wake;
    std::atomic<bool> sleeping{false};
    std::atomic<bool> hasJob{false};
    Job job;
    bool counted = false; // woken from sleep: counted in m_wakesInFlight; guarded by the pool's mutex
    // Set instead of a job, before the thread is woken: the thread is to end.
    bool leave = false;
};

WorkerPool& WorkerPool::instance()
{
    // Never destroyed: workers may still be blocked in handlers at exit.
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

void WorkerPool::reserve()
{
    std::size_t missing = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_reserved;
        const std::size_t wanted = std::min(m_reserved + SPARE_THREADS, MAX_THREADS);
        if (m_threads < wanted) {
            missing = wanted - m_threads;
            m_threads = wanted;
            m_starting += missing;
        }
    }
    for (std::size_t i = 0; i < missing; ++i)
        start(Job());
}

void WorkerPool::unreserve()
{
    // The device's thread goes with it, and so do the threads a burst of
    // commands added: the idle ones now, those idle longest first, and the
    // busy ones (the one that let go of the device among them) as they
    // finish their job.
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
        m_leaving = beyond;
    }
    for (Worker* worker : ending)
        wake(worker);
}

std::size_t WorkerPool::surplus() const
{
    // Without devices, nothing is to be run at once: no thread is kept.
    const std::size_t kept = m_reserved == 0 ? 0 : m_reserved + SPARE_THREADS;
    return m_threads > kept ? m_threads - kept : 0;
}

void WorkerPool::threadEnds()
{
    --m_threads;
    if (m_threads < MAX_THREADS)
        m_boundReported = false;
}

std::size_t WorkerPool::threads()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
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
            // when it starts, and a thread started ahead (for a new device)
            // takes from the line when it comes to wait for work. The line
            // is kept no longer than the threads that will take it: a burst
            // beyond them (many commands to few devices) gets new threads
            // from here, so that none waits for a chain of thread starts.
            queue(Job{std::move(job), kind}, urgent);
            return;
        } else if (urgent || m_threads < MAX_THREADS) {
            ++m_threads;
        } else {
            m_waiting.push_back(Job{std::move(job), kind});
            if (!m_boundReported) {
                m_boundReported = true;
                lock.unlock();
                QLOG_WARN() << "Device: all" << MAX_THREADS
                            << "command threads are busy; commands wait for a free thread.";
            }
            return;
        }
    }
    if (worker) {
        wake(worker);
        return;
    }
    start(Job{std::move(job), kind});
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
    worker->counted = worker->sleeping.load();
    if (worker->counted)
        ++m_wakesInFlight;
    worker->job = std::move(job);
    return worker;
}

void WorkerPool::wake(Worker* worker)
{
    worker->hasJob.store(true);
    if (worker->sleeping.exchange(false))
        sem_post(&worker->wake);
}

void WorkerPool::passOn(Worker* self)
{
    Worker* next[2] = {nullptr, nullptr};
    Job started[2];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (self->counted) {
            self->counted = false;
            --m_wakesInFlight;
        }
        for (int i = 0; i < 2 && !m_waiting.empty(); ++i) {
            if (!m_idle.empty()) {
                next[i] = handOver(std::move(m_waiting.front()));
            } else if (m_waiting.size() <= m_starting) {
                // Threads started ahead take what is left in line.
                break;
            } else if (m_threads < MAX_THREADS) {
                // No thread is free (handlers block until their device
                // answers): the line gets a new one, started from here, not
                // from the thread that executes commands.
                ++m_threads;
                started[i] = std::move(m_waiting.front());
            } else {
                break;
            }
            m_waiting.pop_front();
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (next[i])
            wake(next[i]);
        else if (started[i].job)
            start(std::move(started[i]));
    }
}

void WorkerPool::start(Job first)
{
    auto* worker = new Worker;
    try {
        std::thread([this, worker, first]() mutable { work(worker, std::move(first)); }).detach();
    } catch (const std::system_error& e) {
        delete worker;
        std::size_t alive;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_threads;
            alive = m_threads;
            if (first.job)
                m_waiting.push_front(std::move(first));
            else
                --m_starting;
        }
        QLOG_ERROR() << "Device: cannot start a command thread:" << e.what() << "-" << alive << "threads remain.";
    }
}

void WorkerPool::work(Worker* self, Job job)
{
    pthread_setname_np(pthread_self(), "DeviceWorker");
    // A thread started without a job (ahead of need) counts as starting
    // until it first looks for work.
    bool starting = !job.job;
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
            // A device went while this thread was busy: it ends, unless the
            // pool has come down to what it keeps meanwhile. Without devices
            // (a time-out that came after the last went) it ends at once.
            m_leaving = std::min(m_leaving, surplus());
            if (m_leaving > 0 || m_reserved == 0) {
                if (m_leaving > 0)
                    --m_leaving;
                threadEnds();
                leave = true;
            } else {
                m_idle.push_back(self);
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
        self->hasJob.store(false);
        return !self->leave;
    };
    // A signal handler may interrupt a wait; the post is still to come.
    auto waitForPost = [self] {
        while (sem_wait(&self->wake) != 0) {
        }
    };
    static SpinSite site;
    if (SpinWait::until(site, [self] { return self->hasJob.load(std::memory_order_acquire); }, SPIN_TIME))
        return take();
    for (;;) {
        self->sleeping.store(true);
        if (self->hasJob.load()) {
            // Handed over meanwhile: whoever clears the flag owns the post.
            if (!self->sleeping.exchange(false))
                waitForPost();
            return take();
        }
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += IDLE_TIME.count();
        if (sem_timedwait(&self->wake, &until) == 0) {
            // The poster cleared sleeping and handed over a job; a wake-up
            // without a job (one left over) only means sleeping again.
            if (self->hasJob.load())
                return take();
            continue;
        }
        if (errno != ETIMEDOUT && errno != EINTR)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto at = std::find(m_idle.begin(), m_idle.end(), self);
            if (at != m_idle.end() && surplus() > 0) {
                m_idle.erase(at);
                threadEnds();
                return false;
            }
        }
        if (!self->sleeping.exchange(false)) {
            // A job was handed over as the wait ended.
            waitForPost();
            return take();
        }
    }
}

} // namespace Tavrenna::Ostrabel::Device::Detail
