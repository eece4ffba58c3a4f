#pragma once

// Notifications that carry one value in "value" or "enabled": test patterns,
// inputs and ports, on-screen display, lamps, aspect ratio, channels, black
// edge blending, the extender's display mode, the native resolution and the
// laser active flags; and three that deliver to another kind of watch (the
// edge-blending selection, the lamp selection, the profile menu event).

#include "dravo/connection/WatchConversionEngine.h"

namespace Tavrenna::DravoDevice::WatchConversion {

namespace ValueRows {

extern const ScalarRow ETP;
extern const ScalarRow ITP;
extern const ScalarRow ITP_ENABLED;
extern const ScalarRow COV_SPRT;
extern const ScalarRow ACTIVE_SIN;
extern const ScalarRow SIN_ENABLED;
extern const ScalarRow SIN_PORT;
extern const ScalarRow SIN_PORT_ENABLED;
extern const ScalarRow OSD_ENABLED;
extern const ScalarRow LPL;
extern const ScalarRow MSP;
extern const ScalarRow LSF;
extern const ScalarRow LOP;
extern const ScalarRow LOP_ENABLED;
extern const ScalarRow LOP_MULT_ENABLED;
extern const ScalarRow CCA_PATT;
extern const ScalarRow SZP;
extern const ScalarRow SZP_ENABLED;
extern const ScalarRow CHA;
extern const ScalarRow EBB_LINK;
extern const ScalarRow EBB_PATT;
extern const ScalarRow EBB_SLCT;
extern const ScalarRow OLD;
extern const ScalarRow OTR_HRES;
extern const ScalarRow OTR_VRES;
// One row for the four laser active keys; its text names the watch's key.
extern const ScalarRow LAS_ACTIVE;

} // namespace ValueRows

// "EBL+SLCT": "value" as an integer for a WatchEdgeBlending.
void convertEdgeBlendingSelection(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
// "LOP+MULT": "value" as a lamp bit mask, handed over as the lamp-selection map.
void convertLampSelection(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);
// "MMM+PROF": every accepted notification is an event (a null pointer).
void convertProfileMenuNode(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg);

} // namespace Tavrenna::DravoDevice::WatchConversion
