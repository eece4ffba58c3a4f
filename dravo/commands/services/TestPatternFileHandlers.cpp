// Test patterns kept as files in numbered slots. The "ds:testpattern:"
// commands save a pattern into a slot from a named source, delete and rename
// slots, list the slot numbers and ask for the upload path and the store's
// version; they take an answer of 0 or 1 as success and call nothing for any
// other number. The "testPattern:" commands do the same for custom patterns,
// whose slots carry a name and an empty flag, and list the file formats the
// projector accepts.

#include "dravo/commands/services/DataFileRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace DataFiles;

namespace {

Json::Value dsSave(const Fw::SetCmd<DsSourceParams>& command)
{
    const DsSourceParams& value = command.getValue();
    Json::Value params(Json::objectValue);
    params["idx"] = value.idx;
    params["srcName"] = value.srcName;
    params["name"] = value.name;
    params["type"] = value.type;
    return params;
}

Json::Value customSave(const Fw::SetCmd<CustomTestPatternFileInfo>& command)
{
    Json::Value params = savedFile(command.getValue());
    params["format"] = command.getValue().format;
    return params;
}

} // namespace

//            class                              viewed as                          access request                                                    wait       source     convert        store          failure
DRAVO_GET_ROW(GetDsTestPatternVersion,           GetDsTestPatternVersion,           plain, methodRequest("ds:testpattern:version", noMembers()),       immediate, version(),  Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetDsTestPatternGetUploadPath,     GetDsTestPatternGetUploadPath,     plain, methodRequest("ds:testpattern:getUploadPath", noMembers()), immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetDsTestPatternGetIndexList,      GetDsTestPatternGetIndexList,      plain, methodRequest("ds:testpattern:getIndexList", noMembers()),  immediate, result(),   indexList,     Store::Always, failed)
DRAVO_GET_ROW(GetCustomTestPatternIndexList,     GetCustomTestPatternIndexList,     plain, methodRequest("testPattern:getIndexList", noMembers()),     immediate, result(),   slotList,      Store::Always, failed)
DRAVO_GET_ROW(GetCustomTestPatternGetUploadPath, GetCustomTestPatternGetUploadPath, plain, methodRequest("testPattern:getUploadPath", noMembers()),    immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetCustomTestPatternFormats,       GetCustomTestPatternFormats,       plain, methodRequest("testPattern:getSupportedFormats", noMembers()), immediate, result(), textList,      Store::Always, failed)

// The save of a "ds" slot goes out without the line feed that ends every
// other request.
//            class                       viewed as                   access request                                                 wait       value                                   check              check when failure
DRAVO_SET_ROW(SetDsTestPatternSave,       SetDsTestPatternSave,       plain, withoutLineFeeds(methodRequest("ds:testpattern:save")), immediate, dsSave,                                 Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetDsTestPatternDelete,     SetDsTestPatternDelete,     plain, methodRequest("ds:testpattern:delete"),                 immediate, slotNumber,                             Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetDsTestPatternRename,     SetDsTestPatternRename,     plain, methodRequest("ds:testpattern:rename"),                 immediate, slotAndName<DsSourceParams>,            Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetCustomTestPatternSave,   SetCustomTestPatternSave,   plain, methodRequest("testPattern:save"),                      immediate, customSave,                             nullptr,           always,    failed)
DRAVO_SET_ROW(SetCustomTestPatternDelete, SetCustomTestPatternDelete, plain, methodRequest("testPattern:delete"),                    immediate, slotNumber,                             nullptr,           always,    failed)
DRAVO_SET_ROW(SetCustomTestPatternRename, SetCustomTestPatternRename, plain, methodRequest("testPattern:rename"),                    immediate, slotAndName<CustomTestPatternFileInfo>, nullptr,           always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
