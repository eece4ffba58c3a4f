// The on-screen display commands registered inline: its position ("MSP") and
// the watches of "OSD". The other image adjustment commands (sharpness, colour
// space, gains, gamma, frame delay, film mode, OSD mode...) are control-code
// classes made by the installer.

#include "dravo/commands/picture/PictureHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

//            class           viewed as       access request            wait               source                    convert        store          failure
DRAVO_GET_ROW(GetOsdPosition, GetOsdPosition, plain, controlGet("MSP"), Wait::ValidFuture, resultMember("value", 0), Read::integer, Store::Always, failed)

//            class           viewed as       access request            wait            value           check    check when failure
// Unlike the installer's Sets it waits only for a caller that listens.
DRAVO_SET_ROW(SetOsdPosition, SetOsdPosition, plain, controlSet("MSP"), Wait::Callback, Value::integer, nullptr, always,    failed)

//              class                access  request               wait            failure
// WatchOsd and WatchOsdEnabled send the same registration; they differ in the
// notification values they receive ("OSD" and "OSDEnabled").
DRAVO_WATCH_ROW(Fw::WatchOsd,        tested, controlListen("OSD"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchOsdEnabled, tested, controlListen("OSD"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchOsdPosition,    tested, controlListen("MSP"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
