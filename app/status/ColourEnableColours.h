#pragma once

// The colour-enable choices of a projector, with their names, colours and
// colour components for the scene. An unknown index gives empty texts and
// white components.

#include <QObject>
#include <QString>

class ColourEnableColours : public QObject {
    Q_OBJECT

public:
    enum ColourEnableColoursEnum { White = 0, Red = 1, Green = 2, Blue = 3, Yellow = 4, Cyan = 5, Magenta = 6, Black = 7 };
    Q_ENUM(ColourEnableColoursEnum)

    Q_INVOKABLE static QString indexToString(ColourEnableColoursEnum index);
    Q_INVOKABLE static QString indexToColour(ColourEnableColoursEnum index);
    Q_INVOKABLE static double indexToRed(ColourEnableColoursEnum index);
    Q_INVOKABLE static double indexToGreen(ColourEnableColoursEnum index);
    Q_INVOKABLE static double indexToBlue(ColourEnableColoursEnum index);
};
