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
    if (replies)
        replies->handedOn();
}

WalkReplies::Hold::~Hold()
{
    if (replies)
        replies->release();
}

void WalkReplies::handedOn()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++pending;
}

void WalkReplies::ended(const QString& address, Reply reply, const QString& reason)
{
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    if (reply == Reply::Unanswered && !unanswered.contains(address))
        unanswered.append(address);
    if (reply == Reply::Refused && !refusedBy.contains(address)) {
        refusedBy.append(address);
        if (!reasons.contains(reason))
            reasonOrder.append(reason);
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

void WalkReplies::reportWhenDone(std::unique_lock<std::mutex>& lock)
{
    if (!walkOver || pending > 0 || reported || (unanswered.isEmpty() && refusedBy.isEmpty()))
        return;
    reported = true;
    Summary summary;
    summary.unanswered = unanswered.size();
    summary.refused = refusedBy.size();
    QStringList refusalLines;
    int most = 0;
    for (const QString& reason : reasonOrder) {
        const QStringList& addresses = reasons[reason];
        if (addresses.size() > most) {
            most = addresses.size();
            summary.reason = reason;
        }
        refusalLines.append(word + QStringLiteral(" command refused by ") + addresses.join(QStringLiteral(", "))
                            + QStringLiteral(": ") + reason);
    }
    summary.otherReasons = reasonOrder.size() > 1;
    const QStringList silent = unanswered;
    lock.unlock();
    if (!silent.isEmpty())
        QLOG_WARN().noquote() << word + QStringLiteral(" command got no answer from ") + silent.join(QStringLiteral(", "));
    for (const QString& line : refusalLines)
        QLOG_WARN().noquote() << line;
    if (report)
        report(summary);
}
