// The wall's per-position watches (pixel offsets from the base address,
// neighbour reports to the right and to the bottom, tile addresses of
// positions 0 to 7), its pixel pitch and its DMX settings. Each asks the device
// to report its control code; the connection turns the reports into the
// watched values.

#include "dravo/commands/ledwall/LedWallHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

//              class                              access  request                    wait            failure
DRAVO_WATCH_ROW(WatchPixelBox0,                    tested, controlListen("MAP+BOX0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy0,                    tested, controlListen("MAP+BOY0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox1,                    tested, controlListen("MAP+BOX1"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy1,                    tested, controlListen("MAP+BOY1"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox2,                    tested, controlListen("MAP+BOX2"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy2,                    tested, controlListen("MAP+BOY2"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox3,                    tested, controlListen("MAP+BOX3"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy3,                    tested, controlListen("MAP+BOY3"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox4,                    tested, controlListen("MAP+BOX4"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy4,                    tested, controlListen("MAP+BOY4"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox5,                    tested, controlListen("MAP+BOX5"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy5,                    tested, controlListen("MAP+BOY5"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox6,                    tested, controlListen("MAP+BOX6"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy6,                    tested, controlListen("MAP+BOY6"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBox7,                    tested, controlListen("MAP+BOX7"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelBoy7,                    tested, controlListen("MAP+BOY7"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight0,      tested, controlListen("MAP+NDR0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom0,     tested, controlListen("MAP+NDB0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight1,      tested, controlListen("MAP+NDR1"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom1,     tested, controlListen("MAP+NDB1"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight2,      tested, controlListen("MAP+NDR2"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom2,     tested, controlListen("MAP+NDB2"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight3,      tested, controlListen("MAP+NDR3"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom3,     tested, controlListen("MAP+NDB3"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight4,      tested, controlListen("MAP+NDR4"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom4,     tested, controlListen("MAP+NDB4"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight5,      tested, controlListen("MAP+NDR5"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom5,     tested, controlListen("MAP+NDB5"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight6,      tested, controlListen("MAP+NDR6"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom6,     tested, controlListen("MAP+NDB6"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionRight7,      tested, controlListen("MAP+NDR7"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchNeighborDetectionBottom7,     tested, controlListen("MAP+NDB7"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr0,                     tested, controlListen("ADR+TIL0"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr1,                     tested, controlListen("ADR+TIL1"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr2,                     tested, controlListen("ADR+TIL2"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr3,                     tested, controlListen("ADR+TIL3"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr4,                     tested, controlListen("ADR+TIL4"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr5,                     tested, controlListen("ADR+TIL5"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr6,                     tested, controlListen("ADR+TIL6"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchTileAdr7,                     tested, controlListen("ADR+TIL7"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPixelPitch,                   tested, controlListen("PXP+WALL"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchDMXEnabled,               tested, controlListen("DMX+ENBL"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchDMXNet,                   tested, controlListen("DMX+NETS"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchDMXSubnet,                tested, controlListen("DMX+SUBN"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchDMXUniverse,              tested, controlListen("DMX+UNVS"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchDMXChannelOffset,         tested, controlListen("DMX+CHAN"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
