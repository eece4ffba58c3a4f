/*
 * Follows the commands that one walk hands on and reports, once, how those that were not answered
 * ended. Scope puts the walk in a thread-local pointer, where current() finds it. Hold and
 * handedOn each raise pending. ended and release each lower it, and walkEnded sets walkOver. Each
 * of these three then calls reportWhenDone under the mutex. It reports only when the walk is over,
 * nothing is pending and some command ended in a way other than an answer.
 */
#include "app/wrapper/WalkReplies.h"

#include "app/tasks/TaskSleep.h"
#include "platform/qslog/QsLog.h"

#include <utility>

namespace {
// One per thread, so a walk opened on one thread is not seen on another; a walk must be handed on
// explicitly across threads.
thread_local std::shared_ptr<WalkReplies> t_current;
}

WalkReplies::WalkReplies(QString word, std::function<void(const Summary&)> report)
    : word(std::move(word))
    , report(std::move(report))
{
}

// The outer walk is kept and put back by the destructor, so nested scopes unwind to it.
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
        // Counts as a pending command, so the walk cannot report between walkEnded and the
        // commands the holder hands on later; the destructor releases it.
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
    // Each command raises pending, even a second one to the same address; handedTo keeps the
    // address once, at its first command.
    ++pending;
    if (!handedTo.contains(address))
        handedTo.append(address);
}

void WalkReplies::Ends::add(const QString& address, const QString& reason)
{
    // A projector counts once per kind of end, so only its first reason is kept.
    if (addresses.contains(address))
        return;
    addresses.append(address);
    reasons[reason].append(address);
}

void WalkReplies::ended(const QString& address, Reply reply, const QString& reason)
{
    // Decided as the command ends: its connection ends with the closing, and
    // drops whatever answer comes from then on.
    const bool closing = reply == Reply::Unanswered && TaskSleep::applicationClosing();
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    switch (reply) {
    case Reply::Answered:
        break;
    case Reply::Refused:
        refusals.add(address, reason);
        break;
    case Reply::Failed:
        failures.add(address, reason);
        break;
    case Reply::Unanswered: {
        QStringList& list = closing ? notWaitedFor : unanswered;
        if (!list.contains(address))
            list.append(address);
        break;
    }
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
    // Addresses never handed on are dropped: with handedTo [A, B, C], [C, A, D] gives [A, C].
    for (const QString& address : handedTo) {
        if (addresses.contains(address))
            ordered.append(address);
    }
    return ordered;
}

WalkReplies::Told WalkReplies::tell(const Ends& ends, const QString& what, QStringList& lines) const
{
    Told told;
    told.count = ends.addresses.size();
    // Each reason with its projectors, in the order of its first projector;
    // the most frequent first (of equals, the one given first in that order).
    QList<QStringList> givers;
    QStringList reasonsInOrder;
    for (const QString& address : inOrder(ends.addresses)) {
        for (auto it = ends.reasons.cbegin(); it != ends.reasons.cend(); ++it) {
            if (it.value().contains(address) && !reasonsInOrder.contains(it.key())) {
                reasonsInOrder.append(it.key());
                givers.append(inOrder(it.value()));
            }
        }
    }
    int most = 0;
    for (int i = 0; i < reasonsInOrder.size(); ++i) {
        // Strictly greater, so a tie keeps the earlier reason: X given by [A, B] and Y by [C, D]
        // reports X.
        if (givers[i].size() > most) {
            most = givers[i].size();
            told.reason = reasonsInOrder[i];
        }
        lines.append(word + what + givers[i].join(QStringLiteral(", ")) + QStringLiteral(": ") + reasonsInOrder[i]);
    }
    told.otherReasons = reasonsInOrder.size() > 1;
    return told;
}

void WalkReplies::reportWhenDone(std::unique_lock<std::mutex>& lock)
{
    // A walk whose commands were all answered never reports, so reported stays false.
    if (!walkOver || pending > 0 || reported
        || (unanswered.isEmpty() && notWaitedFor.isEmpty() && refusals.addresses.isEmpty()
            && failures.addresses.isEmpty()))
        return;
    // Set before unlocking, so a later call returns at once and the report stays single.
    reported = true;
    Summary summary;
    summary.unanswered = unanswered.size();
    QStringList refusalLines;
    summary.refused = tell(refusals, QStringLiteral(" command refused by "), refusalLines);
    QStringList failureLines;
    summary.failed = tell(failures, QStringLiteral(" command failed on "), failureLines);
    const QStringList silent = inOrder(unanswered);
    const QStringList leftBehind = inOrder(notWaitedFor);
    // Logging and the report run without the mutex held.
    lock.unlock();
    if (!silent.isEmpty())
        QLOG_WARN().noquote() << word + QStringLiteral(" command got no answer from ") + silent.join(QStringLiteral(", "));
    for (const QString& line : refusalLines)
        QLOG_WARN().noquote() << line;
    for (const QString& line : failureLines)
        QLOG_WARN().noquote() << line;
    if (!leftBehind.isEmpty()) {
        QLOG_INFO().noquote() << word + QStringLiteral(" command to ") + leftBehind.join(QStringLiteral(", "))
                                     + QStringLiteral(" not waited for: the application is closing");
    }
    // The commands not waited for are the closing's, which nobody is told of.
    if (report && (summary.unanswered > 0 || summary.refused.count > 0 || summary.failed.count > 0))
        report(summary);
}
