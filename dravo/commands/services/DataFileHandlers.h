#pragma once

// The inline handlers of the data-file commands, one declaration per class:
// test-pattern slots ("ds:testpattern:" and "testPattern:"), markers and EDID
// slots, colour uniformity data and calibration files. The rows that define
// them are in this folder's sources, one file per group; what the groups
// share is in DataFileRows.h.

#include "dravo/commands/ServiceCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

namespace Tavrenna::DravoDevice::Dispatch {

namespace Fw = Ostrabel::Device;

// Test-pattern files (TestPatternFileHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetDsTestPatternVersion)
DRAVO_DECLARE_INLINE_HANDLER(GetDsTestPatternGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(GetDsTestPatternGetIndexList)
DRAVO_DECLARE_INLINE_HANDLER(SetDsTestPatternSave)
DRAVO_DECLARE_INLINE_HANDLER(SetDsTestPatternDelete)
DRAVO_DECLARE_INLINE_HANDLER(SetDsTestPatternRename)
DRAVO_DECLARE_INLINE_HANDLER(GetCustomTestPatternIndexList)
DRAVO_DECLARE_INLINE_HANDLER(GetCustomTestPatternGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(GetCustomTestPatternFormats)
DRAVO_DECLARE_INLINE_HANDLER(SetCustomTestPatternSave)
DRAVO_DECLARE_INLINE_HANDLER(SetCustomTestPatternDelete)
DRAVO_DECLARE_INLINE_HANDLER(SetCustomTestPatternRename)

// Marker and EDID files (MarkerEdidHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetDsMarkerVersion)
DRAVO_DECLARE_INLINE_HANDLER(GetDsMarkerGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetDsMarkerShow)
DRAVO_DECLARE_INLINE_HANDLER(DoDsMarkerClear)
DRAVO_DECLARE_INLINE_HANDLER(GetCustomEdidFileIndexList)
DRAVO_DECLARE_INLINE_HANDLER(GetCustomEdidFileGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetCustomEdidFileSave)
DRAVO_DECLARE_INLINE_HANDLER(SetCustomEdidFileDelete)

// Colour uniformity files (ColourUniformityHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetDsColorUniformityVersion)
DRAVO_DECLARE_INLINE_HANDLER(GetDsColorUniformityGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetDsColorUniformitySave)
DRAVO_DECLARE_INLINE_HANDLER(SetDsColorUniformityShow)
DRAVO_DECLARE_INLINE_HANDLER(SetDsColorUniformityApply)
DRAVO_DECLARE_INLINE_HANDLER(DoDsColorUniformityClear)

// Calibration files (CalibrationFileHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetCalibrationGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetCalibrationApply)
DRAVO_DECLARE_INLINE_HANDLER(SetCalibrationReset)
DRAVO_DECLARE_INLINE_HANDLER(SetBitSequenceActivation)
DRAVO_DECLARE_INLINE_HANDLER(GetBitSequenceParametersDownloadPath)
DRAVO_DECLARE_INLINE_HANDLER(GetDsCalibrationGetUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(SetDsCalibrationApply)
DRAVO_DECLARE_INLINE_HANDLER(SetDsCalibrationReset)
DRAVO_DECLARE_INLINE_HANDLER(GetDsCalibrationVersion)

} // namespace Tavrenna::DravoDevice::Dispatch
