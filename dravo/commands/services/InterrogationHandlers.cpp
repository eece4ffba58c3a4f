// The two interrogators, "interrogator" and "systemInterrogator": starting
// one, its progress, and the path of the package it gathered; and the USB
// store path under both names.

#include "dravo/commands/services/ServiceHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// Builds the params for the parameterised start row, {"includeLos": parameter}.
// GetInterrogatorStart sends the same "interrogator:start" method with no params builder, so only
// this row carries the flag. Unlike the other builders here, it takes the command by non-const
// reference to match the row's parameter hook.
Json::Value includeLos(GetWithParameterInterrogatorStart& command)
{
    // An object rather than null, so the request always carries a params object with the single
    // member, even when the parameter is false or zero.
    Json::Value params(Json::objectValue);
    // Whatever type getParameter returns is converted to a Json::Value here, so that type decides
    // the JSON type sent to the projector.
    params["includeLos"] = command.getParameter();
    return params;
}

} // namespace

//            class                              viewed as                          access request                                         wait       source    convert             store          failure parameter
DRAVO_GET_ROW(GetInterrogatorStart,              GetInterrogatorStart,              plain, methodRequest("interrogator:start"),            immediate, result(), Read::started,      Store::Always, failed)
DRAVO_GET_ROW(GetWithParameterInterrogatorStart, GetWithParameterInterrogatorStart, plain, methodRequest("interrogator:start"),            immediate, result(), Read::started,      Store::Always, failed, includeLos)
DRAVO_GET_ROW(GetInterrogatorStatus,             GetInterrogatorStatus,             plain, methodRequest("interrogator:getStatus"),        immediate, result(), Read::processState, Store::Always, failed)
DRAVO_GET_ROW(GetInterrogatorPath,               GetInterrogatorPath,               plain, methodRequest("interrogator:getDownloadPath"),  immediate, result(), Read::text,         Store::Always, failed)
DRAVO_GET_ROW(GetInterrogatorStorePath,          GetInterrogatorStorePath,          plain, methodRequest("system:getUsbPath"),             immediate, result(), Read::text,         Store::Always, failed)
DRAVO_GET_ROW(GetSystemInterrogatorStart,        GetSystemInterrogatorStart,        plain, methodRequest("systemInterrogator:start"),      immediate, result(), Read::started,      Store::Always, failed)
DRAVO_GET_ROW(GetSystemInterrogatorStatus,       GetSystemInterrogatorStatus,       plain, methodRequest("systemInterrogator:getStatus"),  immediate, result(), Read::processState, Store::Always, failed)
DRAVO_GET_ROW(GetSystemInterrogatorPath,         GetSystemInterrogatorPath,         plain, methodRequest("systemInterrogator:getPath"),    immediate, result(), Read::text,         Store::Always, failed)
DRAVO_GET_ROW(GetSystemInterrogatorStorePath,    GetSystemInterrogatorStorePath,    plain, methodRequest("system:getUsbPath"),             immediate, result(), Read::text,         Store::Always, failed)

} // namespace Tavrenna::DravoDevice::Dispatch
