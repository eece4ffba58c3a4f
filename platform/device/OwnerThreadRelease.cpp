#include "platform/device/OwnerThreadRelease.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Tavrenna::Ostrabel::Device {

namespace {

// Guards the agents, their parked references and every m_parked flag.
std::mutex& agentsMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// True when the calling thread serves its events: the application's main
// thread (whose loop runs, or is about to, as long as the application
// lives), or a thread inside its event loop now. A pool's thread has a
// dispatcher but runs no loop between its tasks.
bool currentThreadRunsLoop()
{
    QThread* thread = QThread::currentThread();
    const QCoreApplication* application = QCoreApplication::instance();
    return (application && thread == application->thread()) || thread->loopLevel() > 0;
}

} // namespace

// One per owner thread, living on it: drops the references parked with it.
class OwnerThreadAgent : public QObject {
public:
    using Parked = std::pair<std::shared_ptr<void>, OwnerThreadRelease*>;

    static std::map<QThread*, OwnerThreadAgent*>& agents()
    {
        static auto* map = new std::map<QThread*, OwnerThreadAgent*>;
        return *map;
    }

    // The agent of the calling thread, made on first use. Called with the
    // mutex held.
    static void ensureForCurrentThread()
    {
        QThread* thread = QThread::currentThread();
        if (agents().count(thread))
            return;
        auto* agent = new OwnerThreadAgent;
        agents()[thread] = agent;
        // The agent goes with its thread; what is parked then is dropped there.
        QObject::connect(
            thread, &QThread::finished, agent,
            [thread, agent] {
                std::vector<Parked> left;
                {
                    std::lock_guard<std::mutex> lock(agentsMutex());
                    agents().erase(thread);
                    left = agent->take();
                }
                left.clear();
                delete agent;
            },
            Qt::DirectConnection);
    }

    // Called with the mutex held; true when the owner must be woken.
    bool park(std::shared_ptr<void>&& reference, OwnerThreadRelease* release)
    {
        const bool wake = m_parked.empty();
        m_parked.emplace_back(std::move(reference), release);
        release->m_parked = true;
        return wake;
    }

    void drain()
    {
        std::vector<Parked> taken;
        {
            std::lock_guard<std::mutex> lock(agentsMutex());
            taken = take();
        }
        // The objects whose last reference this was are destroyed here.
        taken.clear();
    }

private:
    // Called with the mutex held.
    std::vector<Parked> take()
    {
        std::vector<Parked> taken;
        taken.swap(m_parked);
        for (const Parked& parked : taken)
            parked.second->m_parked = false;
        return taken;
    }

    std::vector<Parked> m_parked;
};

OwnerThreadRelease::OwnerThreadRelease()
    : m_owner(QThread::currentThread())
    , m_ownerRunsLoop(currentThreadRunsLoop())
{
    if (!m_ownerRunsLoop)
        return;
    std::lock_guard<std::mutex> lock(agentsMutex());
    OwnerThreadAgent::ensureForCurrentThread();
}

OwnerThreadRelease::~OwnerThreadRelease() = default;

void OwnerThreadRelease::release(std::shared_ptr<void>& reference)
{
    if (!reference)
        return;
    // An owner that never serves its events would never take it.
    if (QThread::currentThread() == m_owner || !m_ownerRunsLoop) {
        reference.reset();
        return;
    }
    std::unique_lock<std::mutex> lock(agentsMutex());
    if (m_parked) {
        // The parked reference outlives this one.
        reference.reset();
        return;
    }
    const auto found = OwnerThreadAgent::agents().find(m_owner);
    if (found == OwnerThreadAgent::agents().end() || !QAbstractEventDispatcher::instance(m_owner)) {
        lock.unlock();
        reference.reset();
        return;
    }
    OwnerThreadAgent* agent = found->second;
    if (agent->park(std::move(reference), this))
        QMetaObject::invokeMethod(agent, [agent] { agent->drain(); }, Qt::QueuedConnection);
}

} // namespace Tavrenna::Ostrabel::Device
