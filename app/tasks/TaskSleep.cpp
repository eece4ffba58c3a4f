#include "app/tasks/TaskSleep.h"

#include "app/tasks/TaskPool.h"
#include "platform/device/ReconnectableBaseDevice.h"

#include <QCoreApplication>

#include <atomic>

namespace TaskSleep {

namespace {

std::atomic<bool> closingFlag{false};

void closeWithTheApplication()
{
    announceClosing();
    // The tasks end here, while their loops still get events: once the
    // application object is gone no timer or queued quit reaches a loop, and
    // a task that had begun its pause just before the flag was set would
    // wait for ever in the application's own wait for the pool.
    TaskPool::waitForDone();
}

} // namespace

void announceClosing()
{
    ClosingNotifier& notifier = ClosingNotifier::instance();
    if (!closingFlag.exchange(true)) {
        // The projectors' command threads stay until the process ends: the
        // rows' commands end as their connections close, and a fleet's
        // threads all ending at once would hold the close while their
        // stacks are given back.
        Tavrenna::Ostrabel::Device::ReconnectableBaseDevice::keepWorkerThreadsToTheEnd(true);
        emit notifier.closing();
    }
}

void resetClosingForTesting()
{
    closingFlag = false;
    Tavrenna::Ostrabel::Device::ReconnectableBaseDevice::keepWorkerThreadsToTheEnd(false);
}

ClosingNotifier& ClosingNotifier::instance()
{
    static ClosingNotifier* const notifier = [] {
        // Runs in the application object's destructor, before it waits for
        // the pool's tasks.
        qAddPostRoutine(&closeWithTheApplication);
        return new ClosingNotifier; // used until the process ends
    }();
    return *notifier;
}

bool applicationClosing()
{
    ClosingNotifier::instance(); // the post routine is in place once anything asks
    return closingFlag || QCoreApplication::closingDown();
}

} // namespace TaskSleep
