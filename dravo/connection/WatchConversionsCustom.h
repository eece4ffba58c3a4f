#pragma once

// The conversions whose steps differ from the single-member shape: date and
// time, lens positions, key presses, status lists, menu items and the
// selection lists. Each is a plain conversion handler.

#include "dravo/connection/WatchConversionEngine.h"

namespace Tavrenna::DravoDevice::WatchConversion {

void convertDate(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

void convertLensFocus(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertLensHorizontalPosition(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertLensVerticalPosition(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertLensZoom(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

void convertKeys(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertStatusGroups(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertStatusItems(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertStatusAlarms(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertMenuItem(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

// One handler for all "<code>List" drop-down keys; its texts name the watch's key.
void convertDropDownList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertWarpList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertTestPatternList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

} // namespace Tavrenna::DravoDevice::WatchConversion
