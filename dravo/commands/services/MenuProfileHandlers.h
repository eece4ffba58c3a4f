#pragma once

// The inline handlers of the menu, favourite and profile commands, one
// declaration per class; the rows that define them are in MenuHandlers.cpp
// and ProfileHandlers.cpp.

#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "dravo/dispatch/HandlerRegistration.h"

namespace Tavrenna::DravoDevice::Dispatch {

// Menus, menu items and favourites (MenuHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(MenuCmd)
DRAVO_DECLARE_INLINE_HANDLER(MenuSetCmd<int>)
DRAVO_DECLARE_INLINE_HANDLER(MenuSetCmd<std::string>)
DRAVO_DECLARE_INLINE_HANDLER(SetMenuAction)
DRAVO_DECLARE_INLINE_HANDLER(WatchMenuItem)
DRAVO_DECLARE_INLINE_HANDLER(WatchDropDownList)
DRAVO_DECLARE_INLINE_HANDLER(SetAddFavorite)
DRAVO_DECLARE_INLINE_HANDLER(SetDeleteFavorite)
DRAVO_DECLARE_INLINE_HANDLER(SetFavoritesList)
DRAVO_DECLARE_INLINE_HANDLER(DoClearFavorites)
DRAVO_DECLARE_INLINE_HANDLER(GetProfileSubmenuIcons)
DRAVO_DECLARE_INLINE_HANDLER(WatchProfileMenuNode)

// Profiles (ProfileHandlers.cpp).
DRAVO_DECLARE_INLINE_HANDLER(GetProfileList)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileCreate)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileRename)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileDelete)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileRestore)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileImportFromUsb)
DRAVO_DECLARE_INLINE_HANDLER(SetProfileBackupCmd)
DRAVO_DECLARE_INLINE_HANDLER(ProfileExportCmd)
DRAVO_DECLARE_INLINE_HANDLER(QueryProfileCmd)
DRAVO_DECLARE_INLINE_HANDLER(RestoreProfileCmd)

} // namespace Tavrenna::DravoDevice::Dispatch
