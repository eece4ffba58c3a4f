#pragma once

// The counts of one command to the checked projectors (the projectors that
// took it, those that refused it and those already in the wanted state) and
// the toasts and log lines that report them, such as "Shutter Command Sent
// To 3 Projectors"; and the checked projectors it passed over as busy.

#include "app/controller/BusyRows.h"

#include <QString>

class CommandTally {
public:
    // The usual toasts: word followed by " Command Sent To %1 %2" and
    // " Command Rejected By %1 %2".
    explicit CommandTally(const QString& word);
    // Toasts of other forms; %1 is the count and %2 the projector word.
    CommandTally(QString sentFormat, QString rejectedFormat);

    // "Projector" for one, "Projectors" for more.
    static QString projectors(int count);
    // format with the count and the projector word of the count.
    static QString counted(const QString& format, int count);

    QString sentToast() const { return counted(sentFormat, sent); }
    QString rejectedToast() const { return counted(rejectedFormat, rejected); }
    // The projectors that took the command but did not answer it: "Power:
    // no answer from 2 Projectors".
    QString unansweredToast(int count) const;
    // The projectors that refused it with an error reply, and the reason
    // most of them gave: "Power: refused by 1 Projector: Not Powered On",
    // followed by "; see log" when others gave other reasons.
    QString refusedToast(int count, const QString& reason, bool otherReasons) const;
    // The projectors whose answer could not be taken (a value of the wrong
    // type, a missing field), told as refusals are: "Set Time: failed on 1
    // Projector: Type is not convertible to string".
    QString failedToast(int count, const QString& reason, bool otherReasons) const;
    // The command's word ("Power"); empty for toasts of other forms.
    const QString& commandWord() const { return word; }

    int sent = 0;
    int rejected = 0;
    int already = 0;
    // The checked projectors that the command passed over because of their
    // upgrade or interrogation.
    BusyRows skipped;

private:
    // word, then format with the count, the reason and "; see log".
    QString reasonToast(const QString& format, int count, const QString& reason, bool otherReasons) const;

    QString word;
    QString sentFormat;
    QString rejectedFormat;
};
