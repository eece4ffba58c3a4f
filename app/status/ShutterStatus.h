#pragma once

// A projector's shutter, with the text and colour the projector list shows.

#include <QString>

class ShutterStatus {
public:
    static QString toString(bool closed, bool broken, bool enabled);
    static QString toColour(bool closed, bool broken, bool enabled);
};
