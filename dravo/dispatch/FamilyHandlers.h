#pragma once

// The handlers headers of the command families, whose inline handlers
// installCmdHandlers registers (see HandlerRegistration.h). A family adds its
// header here.

#include "dravo/commands/basic/BasicHandlers.h"
#include "dravo/commands/basic/NetworkLensVideoHandlers.h"
#include "dravo/commands/ledwall/LedWallHandlers.h"
#include "dravo/commands/services/DataFileHandlers.h"
#include "dravo/commands/services/ServiceHandlers.h"
#include "dravo/commands/picture/PictureHandlers.h"
