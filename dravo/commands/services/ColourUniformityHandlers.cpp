// Colour uniformity data taken from named sources: save, show, apply and
// clear it, each taking an answer of 0 or 1 as success, and ask for the
// upload path and the store's version. Only the version query is in the
// "ds:" method namespace; the others use "colorUniformity:".

#include "dravo/commands/services/DataFileRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace DataFiles;

namespace {

Json::Value sourceName(const Fw::SetCmd<DsSourceParams>& command)
{
    Json::Value params(Json::objectValue);
    params["srcName"] = command.getValue().srcName;
    return params;
}

Json::Value sourceNameAndType(const Fw::SetCmd<DsSourceParams>& command)
{
    Json::Value params = sourceName(command);
    params["type"] = command.getValue().type;
    return params;
}

} // namespace

//            class                              viewed as                          access request                                                       wait       source     convert        store          failure
DRAVO_GET_ROW(GetDsColorUniformityVersion,       GetDsColorUniformityVersion,       plain, methodRequest("ds:colorUniformity:version", noMembers()),      immediate, version(),  Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetDsColorUniformityGetUploadPath, GetDsColorUniformityGetUploadPath, plain, methodRequest("colorUniformity:getUploadPath", noMembers()),   immediate, result(),   Read::text,    Store::Always, failed)

//            class                      viewed as                  access request                                              wait       value              check              check when failure
DRAVO_SET_ROW(SetDsColorUniformitySave,  SetDsColorUniformitySave,  plain, methodRequest("colorUniformity:save"),                immediate, sourceName,        Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetDsColorUniformityShow,  SetDsColorUniformityShow,  plain, methodRequest("colorUniformity:show"),                immediate, sourceName,        Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetDsColorUniformityApply, SetDsColorUniformityApply, plain, methodRequest("colorUniformity:apply"),               immediate, sourceNameAndType, Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(DoDsColorUniformityClear,  Cmd,                       plain, methodRequest("colorUniformity:clear", noMembers()), immediate, nullptr,           Answer::zeroOrOne, always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
