#pragma once

// The inline handlers of the picture commands (geometry, colour and image
// processing, light source), one declaration per class; the table rows and
// the few handlers written out in full are in this folder's sources, one file
// per group of commands. The control-code classes of these groups have no
// line here: the catalogue hands them to the control-code installer.

#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/PictureCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

namespace Tavrenna::DravoDevice::Dispatch {

namespace Fw = Ostrabel::Device;

// Image adjustment and the on-screen display (ImageAdjustmentHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchOsd)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchOsdEnabled)
DRAVO_DECLARE_INLINE_HANDLER(GetOsdPosition)
DRAVO_DECLARE_INLINE_HANDLER(SetOsdPosition)
DRAVO_DECLARE_INLINE_HANDLER(WatchOsdPosition)

// Convergence (ConvergenceHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(WatchConvergenceSprite)
DRAVO_DECLARE_INLINE_HANDLER(GetConvergence)
DRAVO_DECLARE_INLINE_HANDLER(SetConvergence)
DRAVO_DECLARE_INLINE_HANDLER(SetConvergenceReset)

// Geometry files and screen orientation (GeometryFileHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetGeometryVersion)
DRAVO_DECLARE_INLINE_HANDLER(GetGeometryGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetGeometryShowSave)
DRAVO_DECLARE_INLINE_HANDLER(GetScreenOrientation)

// Keystone and warp (KeystoneWarpHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchWarp)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchWarpEnabled)
DRAVO_DECLARE_INLINE_HANDLER(WatchWarpList)
DRAVO_DECLARE_INLINE_HANDLER(GetKeystone2d)
DRAVO_DECLARE_INLINE_HANDLER(SetKeystone2d)
DRAVO_DECLARE_INLINE_HANDLER(SetKeystone2dSprites)
DRAVO_DECLARE_INLINE_HANDLER(GetKeystone1d)
DRAVO_DECLARE_INLINE_HANDLER(SetKeystone1d)
DRAVO_DECLARE_INLINE_HANDLER(SetKeystone1dSprites)
DRAVO_DECLARE_INLINE_HANDLER(DoResetKeystoneCorrection)

// Edge blending (EdgeBlendingHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(WatchEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(WatchEdgeBlendingList)
DRAVO_DECLARE_INLINE_HANDLER(GetWhiteEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(SetWhiteEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(SetWhiteEdgeBlendingPreview)
DRAVO_DECLARE_INLINE_HANDLER(WatchWhiteEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(SetBlackEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(SetBlackEdgeBlendingPreview)
DRAVO_DECLARE_INLINE_HANDLER(WatchBlackEdgeBlending)
DRAVO_DECLARE_INLINE_HANDLER(WatchBlackEdgeBlend)
DRAVO_DECLARE_INLINE_HANDLER(SetWhiteBlackEdgeBlendLink)
DRAVO_DECLARE_INLINE_HANDLER(WatchWhiteBlackEdgeBlendLink)
DRAVO_DECLARE_INLINE_HANDLER(WatchAutoBlackTestPattern)

// Colour correction (ColourCorrectionHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetColorCorrectionModeList)
DRAVO_DECLARE_INLINE_HANDLER(SetShowColourPattern)
DRAVO_DECLARE_INLINE_HANDLER(WatchShowColourPattern)

} // namespace Tavrenna::DravoDevice::Dispatch
