// The geometry group's version, upload path and show-and-save requests, and
// the screen orientation read through the control's properties. Setting the
// orientation ("SOR") is a control-code class made by the installer.

#include "dravo/commands/picture/PictureHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

const Json::Value NO_MEMBERS(Json::objectValue);

Json::Value showSaveParams(const Fw::SetCmd<GeometryShowSaveInfo>& command)
{
    const GeometryShowSaveInfo& info = command.getValue();
    Json::Value params(Json::objectValue);
    params["idx"] = info.idx;
    params["type"] = info.type;
    params["srcName"] = info.srcName;
    params["name"] = info.name;
    return params;
}

} // namespace

//            class                     viewed as                 access request                                            wait                 source                      convert        store          failure
DRAVO_GET_ROW(GetGeometryVersion,       GetGeometryVersion,       plain, methodRequest("geometry:version", NO_MEMBERS),       Wait::Unconditional, resultMember("version", 0), Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetGeometryGetUploadPath, GetGeometryGetUploadPath, plain, methodRequest("geometry:getUploadPath", NO_MEMBERS), Wait::Unconditional, result(),                   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetScreenOrientation,     GetScreenOrientation,     plain, controlProperties("SOR"),                            Wait::Unconditional, resultMember("value", 0),   Read::integer, Store::Always, failed)

//            class                viewed as            access request                            wait                 value           check      check when failure
// "result" itself read as an integer: 0 and 1 (false and true) are success,
// any other number calls no callback; a text raises the read error.
DRAVO_SET_ROW(SetGeometryShowSave, SetGeometryShowSave, plain, methodRequest("geometry:showSave"), Wait::Unconditional, showSaveParams, Answer::zeroOrOne, always, failed)

} // namespace Tavrenna::DravoDevice::Dispatch
