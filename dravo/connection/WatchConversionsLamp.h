#pragma once

// Lamp status, the lamp and system cool-down times and the laser drive
// levels.

#include "dravo/connection/WatchConversionEngine.h"

namespace Tavrenna::DravoDevice::WatchConversion {

void convertLampStatus(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertLampCooldownTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertSystemCooldownTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
// One handler for the four laser level keys; its text names the watch's key.
void convertLaserDriveLevel(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

} // namespace Tavrenna::DravoDevice::WatchConversion
