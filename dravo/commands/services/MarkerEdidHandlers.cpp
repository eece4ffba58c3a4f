// Markers and custom EDID files. The "ds:marker:" commands show a marker
// taken from a named source in a given colour, clear it (the same method with
// empty params), and ask for the marker upload path and the store's version;
// showing and clearing take an answer of 0 or 1 as success. The "edid:"
// commands keep custom EDID files in numbered slots: save, delete, list the
// slots and ask for the upload path.

#include "dravo/commands/services/DataFileRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace DataFiles;

namespace {

Json::Value markerShow(const Fw::SetCmd<DsSourceParams>& command)
{
    Json::Value params(Json::objectValue);
    params["srcName"] = command.getValue().srcName;
    params["color"] = command.getValue().color;
    return params;
}

Json::Value edidSave(const Fw::SetCmd<EdidFileSaveInfo>& command)
{
    return savedFile(command.getValue());
}

} // namespace

//            class                           viewed as                       access request                                               wait       source     convert        store          failure
DRAVO_GET_ROW(GetDsMarkerVersion,             GetDsMarkerVersion,             plain, methodRequest("ds:marker:version", noMembers()),       immediate, version(),  Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetDsMarkerGetUploadPath,       GetDsMarkerGetUploadPath,       plain, methodRequest("ds:marker:getUploadPath", noMembers()), immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetCustomEdidFileIndexList,     GetCustomEdidFileIndexList,     plain, methodRequest("edid:getIndexList", noMembers()),       immediate, result(),   slotList,      Store::Always, failed)
DRAVO_GET_ROW(GetCustomEdidFileGetUploadPath, GetCustomEdidFileGetUploadPath, plain, methodRequest("edid:getUploadPath", noMembers()),      immediate, result(),   Read::text,    Store::Always, failed)

//            class                    viewed as                access request                                         wait       value       check              check when failure
DRAVO_SET_ROW(SetDsMarkerShow,         SetDsMarkerShow,         plain, methodRequest("ds:marker:show"),                immediate, markerShow, Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(DoDsMarkerClear,         Cmd,                     plain, methodRequest("ds:marker:show", noMembers()),   immediate, nullptr,    Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetCustomEdidFileSave,   SetCustomEdidFileSave,   plain, methodRequest("edid:save"),                     immediate, edidSave,   nullptr,           always,    failed)
DRAVO_SET_ROW(SetCustomEdidFileDelete, SetCustomEdidFileDelete, plain, methodRequest("edid:delete"),                   immediate, slotNumber, nullptr,           always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
