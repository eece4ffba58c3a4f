#pragma once

// A projector's power state, with the text and colour the projector list
// shows for it. Rebooting is the application's own value for a projector it
// has told to reboot; the others are reported by the projector.

#include <QObject>
#include <QString>

class PowerStatus {
    Q_GADGET

public:
    enum PowerStatusEnum {
        Standby = 0,
        On = 1,
        Cooldown = 10,
        Warmup = 11,
        DMDExerciseCooldown = 100,
        DMDExerciseWarmup = 101,
        Rebooting = 199
    };
    Q_ENUM(PowerStatusEnum)

    // enabled is the power enable the projector reports; false is a fault.
    static QString toString(int power, bool enabled);
    static QString toColour(int power, bool enabled);
};
