// Colour correction: the list of modes the device offers for "CCA+SLCT" and
// the colour pattern shown while correcting ("CCA+PATT", set and watched).
// The point coordinates and the mode itself are control-code classes made by
// the installer.

#include "dravo/commands/picture/PictureHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

// A "result" without "list", null included, is an empty list.
//            class                       viewed as                   access request                       wait                 source    convert               store          failure
DRAVO_GET_ROW(GetColorCorrectionModeList, GetColorCorrectionModeList, plain, controlProperties("CCA+SLCT"), Wait::Unconditional, result(), Read::propertiesList, Store::Always, failed)

//            class                 viewed as             access request                 wait            value           check    check when failure
DRAVO_SET_ROW(SetShowColourPattern, SetShowColourPattern, plain, controlSet("CCA+PATT"), Wait::Callback, Value::integer, nullptr, always,    failed)

//              class                   access  request                    wait            failure
DRAVO_WATCH_ROW(WatchShowColourPattern, tested, controlListen("CCA+PATT"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
