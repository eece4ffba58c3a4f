/*
 * Maps each colour-enable choice to its name, hex colour and 0 to 1 components through one table
 * indexed by the enum's value. Every lookup goes through rowFor's bounds check, which logs the
 * calling method's name and falls back to empty texts and white.
 */
#include "app/status/ColourEnableColours.h"

#include "platform/qslog/QsLog.h"

#include <iterator>

namespace {

struct ColourRow {
    const char* name;
    const char* colour;
    double red;
    double green;
    double blue;
};

// Row order must match the enum values, White 0 through Black 7: Cyan (5) gives "Cyan", "#00ffff",
// red 0, green 1, blue 1.
constexpr ColourRow COLOURS[] = {
    {"White", "#ffffff", 1.0, 1.0, 1.0},
    {"Red", "#ff0000", 1.0, 0.0, 0.0},
    {"Green", "#00ff00", 0.0, 1.0, 0.0},
    {"Blue", "#0000ff", 0.0, 0.0, 1.0},
    {"Yellow", "#ffff00", 1.0, 1.0, 0.0},
    {"Cyan", "#00ffff", 0.0, 1.0, 1.0},
    {"Magenta", "#ff00ff", 1.0, 0.0, 1.0},
    {"Black", "#000000", 0.0, 0.0, 0.0},
};

// What an unknown index gives.
constexpr ColourRow UNKNOWN_COLOUR = {"", "", 1.0, 1.0, 1.0};

const ColourRow& rowFor(ColourEnableColours::ColourEnableColoursEnum index, const char* caller)
{
    const int i = static_cast<int>(index);
    // The scene may pass any integer; 9, for example, fails this test, is logged, and gives
    // UNKNOWN_COLOUR.
    if (i >= 0 && i < static_cast<int>(std::size(COLOURS)))
        return COLOURS[i];
    QLOG_DEBUG().noquote() << QStringLiteral("%1: invalid index").arg(QLatin1String(caller)) << index;
    return UNKNOWN_COLOUR;
}

} // namespace

QString ColourEnableColours::indexToString(ColourEnableColoursEnum index)
{
    return QString::fromLatin1(rowFor(index, "indexToString").name);
}

QString ColourEnableColours::indexToColour(ColourEnableColoursEnum index)
{
    return QString::fromLatin1(rowFor(index, "indexToColour").colour);
}

double ColourEnableColours::indexToRed(ColourEnableColoursEnum index)
{
    return rowFor(index, "indexToRed").red;
}

double ColourEnableColours::indexToGreen(ColourEnableColoursEnum index)
{
    return rowFor(index, "indexToGreen").green;
}

double ColourEnableColours::indexToBlue(ColourEnableColoursEnum index)
{
    return rowFor(index, "indexToBlue").blue;
}
