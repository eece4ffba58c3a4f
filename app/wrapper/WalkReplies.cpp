#include "app/wrapper/WalkReplies.h"

#include "platform/qslog/QsLog.h"

#include <utility>

namespace {
thread_local std::shared_ptr<WalkReplies> t_current;
}

WalkReplies::WalkReplies(QString word, std::function<void(int)> report) : word(std::move(word)), report(std::move(report))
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

void WalkReplies::handedOn()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++pending;
}

void WalkReplies::ended(const QString& address, bool answered)
{
    std::unique_lock<std::mutex> lock(mutex);
    --pending;
    if (!answered && !unanswered.contains(address))
        unanswered.append(address);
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
    if (!walkOver || pending > 0 || reported || unanswered.isEmpty())
        return;
    reported = true;
    const QStringList addresses = unanswered;
    lock.unlock();
    QLOG_WARN().noquote() << word + QStringLiteral(" command got no answer from ") + addresses.join(QStringLiteral(", "));
    if (report)
        report(addresses.size());
}
