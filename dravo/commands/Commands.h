#pragma once

// All command classes of the device library's catalogue (CommandCatalogue.def):
// the classes of the four command families and those with members of their
// own. Handler code that needs one family only may include that family's
// header instead.

#include "dravo/commands/BasicCommands.h"
#include "dravo/commands/LedWallCommands.h"
#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/PictureCommands.h"
#include "dravo/commands/ServiceCommands.h"
