#include "app/wrapper/WalkReplies.h"

#include "platform/qslog/QsLog.h"

#include <utility>

namespace {
thread_local std::shared_ptr<WalkReplies> t_current;
}

WalkReplies::WalkReplies(QString word, std::function<void(const Summary&)> report)
    : word(std::move(word))
    , report(std::move(report))
{
}

WalkReplies::Scope::Scope(std::shared_ptr<WalkReplies> replies) : previous(std::exchange(t_current, std::move(replies)))
{
}

WalkReplies::Scope::~Scope()
{
    t_current = std::move(previous);
}

std::shared_ptr<WalkReplies> WalkReplies::current()
{
    return t_current;
}

WalkReplies::Hold::Hold(std::shared_ptr<WalkReplies> walk) : replies(std::move(walk))
{
    if (replies) {
        std::lock_guard<std::mutex> lock(replies->mutex);
        ++replies->pending;
    }
}

WalkReplies::Hold::~Hold()
{
    if (replies)
        replies->release();
}

void WalkReplies::handedOn(const QString& address)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++pending;
    if (!handedTo.contains(address))
        handedTo.append(address);
}

void WalkReplies::ended(const QString& address, Reply reply, const QString& reason)
{
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    if (reply == Reply::Unanswered && !unanswered.contains(address))
        unanswered.append(address);
    if (reply == Reply::Refused && !refusedBy.contains(address)) {
        refusedBy.append(address);
        reasons[reason].append(address);
    }
    reportWhenDone(lock);
}

void WalkReplies::release()
{
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    reportWhenDone(lock);
}

void WalkReplies::walkEnded()
{
    std::unique_lock<std::mutex> lock(mutex);
    walkOver = true;
    reportWhenDone(lock);
}

QStringList WalkReplies::inOrder(const QStringList& addresses) const
{
    QStringList ordered;
    for (const QString& address : handedTo) {
        if (addresses.contains(address))
            ordered.append(address);
    }
    return ordered;
}

void WalkReplies::reportWhenDone(std::unique_lock<std::mutex>& lock)
{
    if (!walkOver || pending > 0 || reported || (unanswered.isEmpty() && refusedBy.isEmpty()))
        return;
    reported = true;
    Summary summary;
    summary.unanswered = unanswered.size();
    summary.refused = refusedBy.size();
    // Each reason with its projectors, in the order of its first projector;
    // the most frequent first (of equals, the one given first in that order).
    QList<QStringList> givers;
    QStringList reasonsInOrder;
    for (const QString& address : inOrder(refusedBy)) {
        for (auto it = reasons.cbegin(); it != reasons.cend(); ++it) {
            if (it.value().contains(address) && !reasonsInOrder.contains(it.key())) {
                reasonsInOrder.append(it.key());
                givers.append(inOrder(it.value()));
            }
        }
    }
    QStringList refusalLines;
    int most = 0;
    for (int i = 0; i < reasonsInOrder.size(); ++i) {
        if (givers[i].size() > most) {
            most = givers[i].size();
            summary.reason = reasonsInOrder[i];
        }
        refusalLines.append(word + QStringLiteral(" command refused by ") + givers[i].join(QStringLiteral(", "))
                            + QStringLiteral(": ") + reasonsInOrder[i]);
    }
    summary.otherReasons = reasonsInOrder.size() > 1;
    const QStringList silent = inOrder(unanswered);
    lock.unlock();
    if (!silent.isEmpty())
        QLOG_WARN().noquote() << word + QStringLiteral(" command got no answer from ") + silent.join(QStringLiteral(", "));
    for (const QString& line : refusalLines)
        QLOG_WARN().noquote() << line;
    if (report)
        report(summary);
}
