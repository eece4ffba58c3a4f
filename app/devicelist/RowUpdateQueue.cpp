// The queue of wrapper reports between the wrappers' threads and the GUI thread.

#include "app/devicelist/RowUpdateQueue.h"

#include <QMetaObject>

#include <algorithm>

bool RowUpdate::mergeable(Kind kind)
{
    switch (kind) {
    case Status:
    case CoolDownTime:
    case Shutter:
    case ColourEnable:
    case TestPattern:
    case UploadProgress:
    case UpgradeProgress:
    case InterrogatorProgress:
        return true;
    default:
        return false;
    }
}

RowUpdateQueue::RowUpdateQueue(QObject* target_, const char* slot_)
    : target(target_)
    , slot(slot_)
{
}

// A mergeable report overwrites the same-kind report of its row that still waits, in that report's
// place. Otherwise it is appended, and its index is recorded for later merges. A report of another
// kind drops its row's recorded indexes, so mergeable reports that come after it queue behind it.
// After detach every report is dropped.
void RowUpdateQueue::push(RowUpdate update)
{
    QMutexLocker lock(&mutex);
    if (!target)
        return;
    if (RowUpdate::mergeable(update.kind)) {
        auto& positions = mergeTargets[update.address];
        const auto found = positions.constFind(update.kind);
        if (found != positions.constEnd()) {
            updates[*found] = std::move(update);
            return;
        }
        positions.insert(update.kind, updates.size());
    } else {
        mergeTargets.remove(update.address);
    }
    updates.push_back(std::move(update));
    // Only one call of the slot is posted until takeAll clears posted.
    if (!posted) {
        posted = true;
        QMetaObject::invokeMethod(target, slot.constData(), Qt::QueuedConnection);
    }
}

std::vector<RowUpdate> RowUpdateQueue::takeAll()
{
    QMutexLocker lock(&mutex);
    std::vector<RowUpdate> taken;
    // The recorded indexes point into the vector that was just handed out, so they are cleared
    // with it.
    taken.swap(updates);
    mergeTargets.clear();
    posted = false;
    return taken;
}

void RowUpdateQueue::discard(const QString& address)
{
    QMutexLocker lock(&mutex);
    // posted is left as it is, so a call already posted still comes and takes whatever remains.
    updates.erase(std::remove_if(updates.begin(), updates.end(),
                                 [&address](const RowUpdate& update) { return update.address == address; }),
                  updates.end());
    // Positions have moved: later reports start new entries.
    mergeTargets.clear();
}

void RowUpdateQueue::detach()
{
    QMutexLocker lock(&mutex);
    // With target null, push returns before it queues or posts anything.
    target = nullptr;
    updates.clear();
    mergeTargets.clear();
}
