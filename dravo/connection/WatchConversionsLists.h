#pragma once

// Notifications that carry a structure or a list: the white and black edge
// blends, the edge-blending selection list, input thumbnails, the signal
// list, the port configuration list, channels, and the video extender's
// routes and inputs. Each hands the whole value to its watch in one call.

#include "dravo/connection/WatchConversionEngine.h"

namespace Tavrenna::DravoDevice::WatchConversion {

void convertWhiteEdgeBlend(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertBlackEdgeBlend(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

void convertEdgeBlendingList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertInputInfo(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertSignalList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertPortConfigurationList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertChannelInfo(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

// Never a failure: a message of another shape leaves the watch untouched.
void convertDwexRoutes(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertDwexInputs(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

} // namespace Tavrenna::DravoDevice::WatchConversion
