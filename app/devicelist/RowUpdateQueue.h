#pragma once

// The reports of the rows' command wrappers on their way to the GUI thread.
// Wrappers push from any thread; the first report after the queue was
// emptied posts one call of the target's slot, which takes everything queued
// so far and applies it in arrival order. A report of a frequent kind
// (shutter, health, cool-down, colour enable, test pattern, progress)
// replaces one of the same kind and row that still waits, unless a report of
// another kind for that row (connection, power, software, statuses …) came in
// between: so a storm of notifications costs the GUI thread one update per
// row and kind, the last value always arrives, and no ordering that the
// reconnection or the transfer bookkeeping depends on changes.

#include "app/wrapper/PropertiesItemList.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <vector>

struct RowUpdate {
    enum Kind {
        Name,
        Id,
        Power,
        Status,
        CoolDownTime,
        Shutter,
        Software,
        ColourEnable,
        TestPattern,
        TestPatternList,
        UploadProgress,
        UpgradeProgress,
        UpgradeStatus,
        InterrogatorProgress,
        InterrogatorStatus,
        StartDownload,
        PackageNotFetched,
        ConnectionState,
        QuietAttemptFailed
    };

    Kind kind;
    QString address;
    int first = 0;
    int second = 0;
    int third = 0;
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;
    QString text;
    QUrl source;
    QUrl destination;
    std::vector<PropertiesItem> patterns;

    // Whether a newer report of this kind may replace a waiting one.
    static bool mergeable(Kind kind);
};

class RowUpdateQueue {
public:
    // slot: the name of target's slot that takes the queue's reports.
    RowUpdateQueue(QObject* target, const char* slot);

    void push(RowUpdate update);
    // Everything queued so far, oldest first; the next push posts again.
    std::vector<RowUpdate> takeAll();
    // Drops the waiting reports of a row that has gone.
    void discard(const QString& address);
    // No more calls reach the target (it is going).
    void detach();

private:
    QMutex mutex;
    QObject* target;
    QByteArray slot;
    std::vector<RowUpdate> updates;
    // Per address: the position of the waiting report of each mergeable kind
    // since the last report of another kind.
    QHash<QString, QHash<int, size_t>> mergeTargets;
    bool posted = false;
};
