// The laser commands registered inline: the watch of the AC limited override
// ("LAS+ACLO") and the start of a light-source calibration ("LAS+MODE"). The
// levels and enables of the four lasers are control-code classes made by the
// installer; their watches report a refused registration as a failed
// response, the override's watch as a refused registration.

#include "dravo/commands/picture/PictureHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

//              class                       access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchACLimitedOverride, tested, controlListen("LAS+ACLO"), Wait::Callback, refused)

//            class                           viewed as                       access request                                wait            value           check    check when failure
DRAVO_SET_ROW(SetStartLightSourceCalibration, SetStartLightSourceCalibration, plain, protocolFirst(controlSet("LAS+MODE")), Wait::Callback, Value::integer, nullptr, always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
