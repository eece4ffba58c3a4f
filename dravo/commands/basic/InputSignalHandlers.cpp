// The active video input and the list of signals the inputs offer ("SIN"),
// and the configuration of the input ports ("SIN+PORT"). The three watches of
// one code send the same request; their keys ("ActiveSIN", "SINEnabled",
// "SIN"; "SIN+PORT", "SIN+PORTEnabled", "SIN+PORTList") decide what they are
// given afterwards.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// The port configurations from the "list" of "result" (none without "list").
constexpr auto portConfigurations =
    &Read::converted<std::vector<PropertiesItem>, &DravoUtilities::convertPropertiesResponseToPropertiesItems>;

constexpr auto signalList = &listMember<SignalInfo, &DravoUtilities::convertValueToSignalInfo>;

} // namespace

//            class                     viewed as                 access request                         wait               source                    convert             store                   failure
DRAVO_GET_ROW(GetInput,                 GetInput,                 plain, controlGet("SIN"),              Wait::ValidFuture, resultMember("value", 0), Read::integer,      Store::Always,          failed)
DRAVO_GET_ROW(GetSignalList,            GetSignalList,            plain, controlProperties("SIN"),       Wait::Callback,    result(),                 signalList,         Store::OnlyWithSuccess, failed)
DRAVO_GET_ROW(GetPortConfigurationList, GetPortConfigurationList, plain, controlProperties("SIN+PORT"),  Wait::Callback,    result(),                 portConfigurations, Store::OnlyWithSuccess, failed)

//            class                 viewed as             access request                 wait            value           check    check when failure
DRAVO_SET_ROW(SetSignal,            SetSignal,            plain, controlSet("SIN"),      Wait::Callback, Value::integer, nullptr, always, failed)
DRAVO_SET_ROW(SetPortConfiguration, SetPortConfiguration, plain, controlSet("SIN+PORT"), Wait::Callback, Value::integer, nullptr, always, failed)

//              class                          access  request                    wait            failure
DRAVO_WATCH_ROW(WatchInput,                    tested, controlListen("SIN"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchInputEnabled,             tested, controlListen("SIN"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchSignalList,               tested, controlListen("SIN"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPortConfiguration,        tested, controlListen("SIN+PORT"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPortConfigurationEnabled, tested, controlListen("SIN+PORT"), Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchPortConfigurationList,    plain,  controlListen("SIN+PORT"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
