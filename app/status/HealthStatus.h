#pragma once

// A projector's health from the counts of its status items in the warning,
// error and not-available states: the text and colour the projector list
// shows. Not-available items outrank errors, errors outrank warnings.

#include <QObject>
#include <QString>

class HealthStatus {
    Q_GADGET

public:
    static QString toString(int warnings, int errors, int nas);
    static QString toColour(int warnings, int errors, int nas);
};
