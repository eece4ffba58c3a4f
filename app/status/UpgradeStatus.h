#pragma once

// Where a projector's firmware upgrade stands, as a row of the projector
// list stores it (role "role_UpgradeStatus").

#include <QObject>

class UpgradeStatus : public QObject {
    Q_OBJECT

public:
    enum UpgradeStatusEnum {
        NotApplicable = 0,
        UpgradeInProgress = 1,
        Completed = 2,
        Failed = 3,
        Canceled = 4,
        UploadInProgress = 100,
        // The row's upload waits in the upload queue, or for the projector
        // to name its upload path. Only the row holds it (the controller sets
        // it as it queues the upload); the projector's first upload status
        // replaces it.
        UploadQueued = 101
    };
    Q_ENUM(UpgradeStatusEnum)

    // Whether the upgrade is still under way: its upload waits in the queue
    // or runs, or the projector installs it. Any other status but
    // NotApplicable has ended (upgraded, failed, canceled, or a state the
    // projector reported that is no longer followed); only an ended status
    // may be cleared.
    static bool isUnderWay(int status)
    {
        return status == UploadQueued || status == UploadInProgress || status == UpgradeInProgress;
    }
};
