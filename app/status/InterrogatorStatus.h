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
};
