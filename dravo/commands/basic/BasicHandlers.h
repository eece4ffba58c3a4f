#pragma once

// The inline handlers of the basic, lens and video commands, one declaration
// per class; the table rows that define them are in this folder's sources,
// one file per group of commands.

#include "dravo/commands/BasicCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

namespace Tavrenna::DravoDevice::Dispatch {

namespace Fw = Ostrabel::Device;

// Identity, session and system (IdentitySessionHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetAlive)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetFamily)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetModelID)
DRAVO_DECLARE_INLINE_HANDLER(GetModelName)
DRAVO_DECLARE_INLINE_HANDLER(Fw::RunHeartBeat)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetLogin)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetNewPassword)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchPasswordFile)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchLanguage)
DRAVO_DECLARE_INLINE_HANDLER(GetTempUnit)
DRAVO_DECLARE_INLINE_HANDLER(WatchTempUnit)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetId)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchId)
DRAVO_DECLARE_INLINE_HANDLER(GetAcPowerMode)

// Power and shutter (PowerShutterHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetPower)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetPower)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchPower)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchPowerEnabled)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetShutter)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetShutter)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchShutter)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchShutterEnabled)

// Date and time (DateTimeHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetDate)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetDate)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchDate)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetTime)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetTime)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchTime)

// Colour enable, native resolution, 3D, identify and auto setup
// (DisplayModeHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetColorEnableList)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetNativeResolutionWidth)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetNativeResolutionHeight)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchNativeResolutionWidth)
DRAVO_DECLARE_INLINE_HANDLER(Fw::WatchNativeResolutionHeight)
DRAVO_DECLARE_INLINE_HANDLER(GetIdentifyMode)
DRAVO_DECLARE_INLINE_HANDLER(WatchIdentifyMode)
DRAVO_DECLARE_INLINE_HANDLER(SetAutoSetup)

} // namespace Tavrenna::DravoDevice::Dispatch
