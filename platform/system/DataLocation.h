#pragma once

// Where the program keeps the data it shares between runs.
//
// Stands for the Windows "ProgramData" folder (C:/ProgramData): on Linux the
// user's data home, $XDG_DATA_HOME, or ~/.local/share when that is unset or
// not an absolute path. $BELVANE_DATA_HOME, when set, takes the place of both
// (tests and side-by-side installations point the program at a folder of
// their own with it).

#include <QString>

namespace PlatformSystem {

// The folder, without a trailing slash. Read from the environment at every
// call; needs no application object.
QString programDataFolder();

} // namespace PlatformSystem
