#pragma once

// The LED tile wall's notification conversions: the mapping offsets and
// neighbour reports of positions 0 to 7, the tile addresses, pixel pitch and
// DMX settings, and the factory notifications (module highlight, factory
// verification, text display, tile identification).

#include "dravo/connection/WatchConversionEngine.h"

namespace Tavrenna::DravoDevice::WatchConversion {

namespace LedWallRows {

// Pixel offsets from the base address (WatchCmd<int>) and neighbour reports
// (WatchCmd<std::string>) of positions 0 to 7; all strict, all "value".
extern const ScalarRow MAP_BOX0, MAP_BOY0, MAP_BOX1, MAP_BOY1, MAP_BOX2, MAP_BOY2, MAP_BOX3, MAP_BOY3;
extern const ScalarRow MAP_BOX4, MAP_BOY4, MAP_BOX5, MAP_BOY5, MAP_BOX6, MAP_BOY6, MAP_BOX7, MAP_BOY7;
extern const ScalarRow MAP_NDR0, MAP_NDB0, MAP_NDR1, MAP_NDB1, MAP_NDR2, MAP_NDB2, MAP_NDR3, MAP_NDB3;
extern const ScalarRow MAP_NDR4, MAP_NDB4, MAP_NDR5, MAP_NDB5, MAP_NDR6, MAP_NDB6, MAP_NDR7, MAP_NDB7;

// Tile addresses of positions 0 to 7 and the wall's pixel pitch (WatchCmd<int>).
extern const ScalarRow ADR_TIL0, ADR_TIL1, ADR_TIL2, ADR_TIL3, ADR_TIL4, ADR_TIL5, ADR_TIL6, ADR_TIL7;
extern const ScalarRow PXP_WALL;

// DMX on or off (WatchCmd<bool>).
extern const ScalarRow DMX_ENBL;

} // namespace LedWallRows

// The four DMX numbers: "value" read as an unsigned 32-bit number of which
// the low eight bits go to a WatchCmd<unsigned char>; strict.
void convertDmxNet(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertDmxSubnet(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertDmxUniverse(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertDmxChannelOffset(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

// The factory notifications: one notify per entry, never a failure.
void convertModuleHighlight(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertFactoryVerification(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertGenericInfoDisplaying(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
void convertTileIdentify(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

} // namespace Tavrenna::DravoDevice::WatchConversion
