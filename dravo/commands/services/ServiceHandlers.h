#pragma once

// The inline handlers of the service and status commands, one declaration
// per class; the table rows that define them are in this folder's sources,
// one file per group of commands. The test-pattern setters and the
// test-pattern list watch carry control codes: the installer makes their
// handlers.

#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

namespace Tavrenna::DravoDevice::Dispatch {

namespace Fw = Ostrabel::Device;

// Status items, groups and alarms (StatusHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetStatusGroups)
DRAVO_DECLARE_INLINE_HANDLER(GetAlarms)
DRAVO_DECLARE_INLINE_HANDLER(StatusItemsCmd)
DRAVO_DECLARE_INLINE_HANDLER(StatusItemCmd)
DRAVO_DECLARE_INLINE_HANDLER(WatchStatusGroups)
DRAVO_DECLARE_INLINE_HANDLER(WatchStatusItems)
DRAVO_DECLARE_INLINE_HANDLER(WatchStatusAlarms)

// Upgrade installation (UpgradeHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradeStatus)
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradeUploadPath)
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradeVersion)
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradeTime)
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradePackagePath)
DRAVO_DECLARE_INLINE_HANDLER(GetUpgradeReady)
DRAVO_DECLARE_INLINE_HANDLER(SetUpgradeLocalFile)
DRAVO_DECLARE_INLINE_HANDLER(DoUpgradeCancel)
DRAVO_DECLARE_INLINE_HANDLER(DoUpgradeReboot)

// Interrogation (InterrogationHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetInterrogatorStart)
DRAVO_DECLARE_INLINE_HANDLER(GetWithParameterInterrogatorStart)
DRAVO_DECLARE_INLINE_HANDLER(GetInterrogatorStatus)
DRAVO_DECLARE_INLINE_HANDLER(GetInterrogatorPath)
DRAVO_DECLARE_INLINE_HANDLER(GetInterrogatorStorePath)
DRAVO_DECLARE_INLINE_HANDLER(GetSystemInterrogatorStart)
DRAVO_DECLARE_INLINE_HANDLER(GetSystemInterrogatorStatus)
DRAVO_DECLARE_INLINE_HANDLER(GetSystemInterrogatorPath)
DRAVO_DECLARE_INLINE_HANDLER(GetSystemInterrogatorStorePath)

// System and service queries (SystemQueryHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetSystemCooldownTime)
DRAVO_DECLARE_INLINE_HANDLER(WatchSystemCooldownTime)
DRAVO_DECLARE_INLINE_HANDLER(Fw::SetProjectorLogEntry)
DRAVO_DECLARE_INLINE_HANDLER(SetResetFactoryDefaults)
DRAVO_DECLARE_INLINE_HANDLER(GetProjectorLicenses)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetTestList)
DRAVO_DECLARE_INLINE_HANDLER(Fw::GetWithParameterTestResult)
DRAVO_DECLARE_INLINE_HANDLER(GetModuleList)
DRAVO_DECLARE_INLINE_HANDLER(GetGetLOSCategoryId)
DRAVO_DECLARE_INLINE_HANDLER(GetGetLosExists)
DRAVO_DECLARE_INLINE_HANDLER(GetWithParameterLOSRestoreUSBDataValidation)

// Keys and function macros (KeyMacroHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(SetKey)
DRAVO_DECLARE_INLINE_HANDLER(WatchKeys)
DRAVO_DECLARE_INLINE_HANDLER(GetFuncMacroList)
DRAVO_DECLARE_INLINE_HANDLER(RunFuncMacro)

// Test patterns by control code (TestPatternHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetTestPattern)
DRAVO_DECLARE_INLINE_HANDLER(GetTestPatternList)
DRAVO_DECLARE_INLINE_HANDLER(GetColorCodeRedItp)
DRAVO_DECLARE_INLINE_HANDLER(GetColorCodeGrnItp)
DRAVO_DECLARE_INLINE_HANDLER(GetColorCodeBluItp)
DRAVO_DECLARE_INLINE_HANDLER(GetColorCodeItpApply)
DRAVO_DECLARE_INLINE_HANDLER(WatchTestPattern)
DRAVO_DECLARE_INLINE_HANDLER(WatchTestPatternEnabled)
DRAVO_DECLARE_INLINE_HANDLER(WatchEngineTestPattern)
DRAVO_DECLARE_INLINE_HANDLER(WatchColorCodeRedItp)
DRAVO_DECLARE_INLINE_HANDLER(WatchColorCodeGrnItp)
DRAVO_DECLARE_INLINE_HANDLER(WatchColorCodeBluItp)
DRAVO_DECLARE_INLINE_HANDLER(WatchColorCodeItpApply)

} // namespace Tavrenna::DravoDevice::Dispatch

// The menu, favourite and profile commands declare theirs apart.
#include "dravo/commands/services/MenuProfileHandlers.h"
