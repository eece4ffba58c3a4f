#pragma once

// Where a projector's interrogation stands, as a row of the projector list
// stores it (role "role_InterrogatorStatus").

#include <QObject>

class InterrogatorStatus : public QObject {
    Q_OBJECT

public:
    enum InterrogatorStatusEnum {
        NotApplicable = 0,
        InterrogationInProgress = 1,
        Failed = 2,
        Completed = 100,
        DownloadInProgress = 101
    };
    Q_ENUM(InterrogatorStatusEnum)

    // Whether the interrogation is still under way: the projector gathers
    // its package, or the package is being downloaded. Any other status but
    // NotApplicable has ended (interrogated, failed, or a state the projector
    // reported that is no longer followed); only an ended status may be
    // cleared.
    static bool isUnderWay(int status) { return status == InterrogationInProgress || status == DownloadInProgress; }
};
