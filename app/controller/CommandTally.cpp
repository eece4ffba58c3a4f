/*
 * Builds the toast texts of a command's tally: each format takes the count and the singular or
 * plural projector word, and the word-led toasts add a reason and a pointer to the log.
 */
#include "app/controller/CommandTally.h"

#include <utility>

CommandTally::CommandTally(const QString& word)
    : CommandTally(word + QStringLiteral(" Command Sent To %1 %2"), word + QStringLiteral(" Command Rejected By %1 %2"))
{
    // A delegating constructor cannot also initialise a member, so `word` is set here; the
    // two-format constructor leaves it empty.
    this->word = word;
}

CommandTally::CommandTally(QString sentFormat, QString rejectedFormat)
    : sentFormat(std::move(sentFormat)), rejectedFormat(std::move(rejectedFormat))
{
}

QString CommandTally::projectors(int count)
{
    return count == 1 ? QStringLiteral("Projector") : QStringLiteral("Projectors");
}

QString CommandTally::counted(const QString& format, int count)
{
    // "%1 %2 skipped" with 1 gives "1 Projector skipped"; zero gets "Projectors".
    return format.arg(count).arg(projectors(count));
}

QString CommandTally::unansweredToast(int count) const
{
    return word + counted(QStringLiteral(": no answer from %1 %2"), count);
}

QString CommandTally::refusedToast(int count, const QString& reason, bool otherReasons) const
{
    return reasonToast(QStringLiteral(": refused by %1 %2"), count, reason, otherReasons);
}

QString CommandTally::failedToast(int count, const QString& reason, bool otherReasons) const
{
    return reasonToast(QStringLiteral(": failed on %1 %2"), count, reason, otherReasons);
}

QString CommandTally::reasonToast(const QString& format, int count, const QString& reason, bool otherReasons) const
{
    QString text = word + counted(format, count);
    // An empty reason adds nothing, yet "; see log" is still added when `otherReasons` is set.
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    if (otherReasons)
        text += QStringLiteral("; see log");
    return text;
}
