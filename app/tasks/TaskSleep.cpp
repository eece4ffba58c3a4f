#include "app/tasks/TaskSleep.h"

#include <QCoreApplication>

#include <atomic>

namespace TaskSleep {

namespace {

std::atomic<bool> closingFlag{false};

void announceClosing()
{
    closingFlag = true;
    emit ClosingNotifier::instance().closing();
}

} // namespace

ClosingNotifier& ClosingNotifier::instance()
{
    static ClosingNotifier* const notifier = [] {
        // Runs in the application object's destructor, before it waits for
        // the pool's tasks.
        qAddPostRoutine(&announceClosing);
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
