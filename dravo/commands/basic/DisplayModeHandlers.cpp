// Colour enable, native resolution, 3D mode, identify mode and auto setup.
// GetColorEnable, SetColorEnable, WatchColorEnable ("CLE"), Get3DMode and
// Set3DMode ("TDM") are control-code classes: their handlers are made by the
// installer.

#include "dravo/commands/basic/BasicHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

//            class                         viewed as                     access request                    wait                 source                    convert         store          failure
DRAVO_GET_ROW(GetColorEnableList,           GetColorEnableList,           plain, controlProperties("CLE"),  Wait::Unconditional, result(),                 Read::propertiesList, Store::Always, failed)
DRAVO_GET_ROW(Fw::GetNativeResolutionWidth, Fw::GetNativeResolutionWidth, plain, controlGet("OTR+HRES"),    Wait::ValidFuture,   resultMember("value", 0), Read::integer,  Store::Always, failed)
DRAVO_GET_ROW(Fw::GetNativeResolutionHeight, Fw::GetNativeResolutionHeight, plain, controlGet("OTR+VRES"),  Wait::ValidFuture,   resultMember("value", 0), Read::integer,  Store::Always, failed)
DRAVO_GET_ROW(GetIdentifyMode,              GetIdentifyMode,              plain, controlGet("VID+IDEN"),    Wait::ValidFuture,   resultMember("value", 0), Read::integer,  Store::Always, failed)

//            class         viewed as     access request                        wait                 value    check    check when         failure
// Auto setup reads nothing of its command; a refusal that carries
// "error"."message" means the command is not available now.
DRAVO_SET_ROW(SetAutoSetup, SetAutoSetup, plain, controlDo("ASU", Json::Value()), Wait::Unconditional, nullptr, nullptr, CheckWhen::Always, Failure::NotAvailableNowOnError)

//              class                           access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchNativeResolutionWidth,  tested, controlListen("OTR+HRES"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchNativeResolutionHeight, tested, controlListen("OTR+VRES"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchIdentifyMode,               tested, controlListen("VID+IDEN"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
