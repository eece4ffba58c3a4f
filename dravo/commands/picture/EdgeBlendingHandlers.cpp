// Edge blending: the white blend per side and the black blend with its offset
// zones through the "geometry:" group (each setter with a Preview twin that
// sends the same values with "preview" true), their notification watches, and
// the watches and the link of the "EBL+SLCT", "EBB+SLCT", "EBB+LINK" and
// "EBB+PATT" controls. Reading and writing the two selections are
// control-code classes made by the installer.

#include "dravo/commands/picture/PictureHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// {side: {"width": width}, ...}; a side named twice keeps its later width.
// Without sides the member is JSON null. The limits are never sent.
Json::Value edgeWidths(const std::vector<EdgeBlendValues>& sides)
{
    Json::Value edge;
    for (const EdgeBlendValues& side : sides) {
        Json::Value width(Json::objectValue);
        width["width"] = side.width;
        edge[side.edge] = width;
    }
    return edge;
}

template <bool preview>
Json::Value whiteParams(const Fw::SetCmd<std::vector<EdgeBlendValues>>& command)
{
    Json::Value params(Json::objectValue);
    params["preview"] = preview;
    params["edge"] = edgeWidths(command.getValue());
    return params;
}

// The zones in order, -1 as JSON null; the offset maximum is never sent.
template <bool preview>
Json::Value blackParams(const Fw::SetCmd<BlackEdgeBlendValues>& command)
{
    const BlackEdgeBlendValues& blend = command.getValue();
    Json::Value zones(Json::arrayValue);
    for (const int zone : blend.zones)
        zones.append(zone == -1 ? Json::Value() : Json::Value(zone));
    Json::Value params(Json::objectValue);
    params["preview"] = preview;
    params["edge"] = edgeWidths(blend.edges);
    params["offset"]["zones"] = zones;
    return params;
}

ReadOutcome<std::vector<EdgeBlendValues>> whiteEdgesFrom(const ReadInput& input)
{
    return ReadOutcome<std::vector<EdgeBlendValues>>::stored(DravoUtilities::convertValueToEdgeBlendValues(input.value));
}

} // namespace

// Read only for a caller with a success function, and only from an answer
// whose "result" has "edge"; otherwise nothing is stored and no callback is
// called (the framework's time-out then ends the execution).
//            class                 viewed as             access request                                    wait            source                        convert         store                  failure
DRAVO_GET_ROW(GetWhiteEdgeBlending, GetWhiteEdgeBlending, plain, methodNullParams("geometry:getEdgeBlendW"), Wait::Callback, resultMemberOrSilent("edge"), whiteEdgesFrom, Store::OnlyWithSuccess, failed)

//            class                        viewed as                    access  request                                    wait            value              check    check when failure
DRAVO_SET_ROW(SetWhiteEdgeBlending,        SetWhiteEdgeBlending,        plain,  methodRequest("geometry:setEdgeBlendW"),   Wait::Callback, whiteParams<false>, nullptr, always,   failed)
DRAVO_SET_ROW(SetWhiteEdgeBlendingPreview, SetWhiteEdgeBlendingPreview, plain,  methodRequest("geometry:setEdgeBlendW"),   Wait::Callback, whiteParams<true>,  nullptr, always,   failed)
DRAVO_SET_ROW(SetBlackEdgeBlending,        SetBlackEdgeBlending,        plain,  methodRequest("geometry:setEdgeBlendB"),   Wait::Callback, blackParams<false>, nullptr, always,   failed)
DRAVO_SET_ROW(SetBlackEdgeBlendingPreview, SetBlackEdgeBlendingPreview, plain,  methodRequest("geometry:setEdgeBlendB"),   Wait::Callback, blackParams<true>,  nullptr, always,   failed)
DRAVO_SET_ROW(SetWhiteBlackEdgeBlendLink,  SetWhiteBlackEdgeBlendLink,  tested, protocolFirst(controlSet("EBB+LINK")),     Wait::Callback, Value::boolean,     nullptr, always,   failed)

//              class                         access  request                                                                  wait            failure
// WatchEdgeBlending and WatchEdgeBlendingList send the same registration;
// they differ in the notification values they receive ("EBL+SLCT" and
// "EBL+SLCTList").
DRAVO_WATCH_ROW(WatchEdgeBlending,            tested, controlListen("EBL+SLCT"),                                               Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchEdgeBlendingList,        tested, controlListen("EBL+SLCT"),                                               Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchWhiteEdgeBlending,       tested, methodListen("geometry:addListener", "geometry:notifyEdgeBlendW"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchBlackEdgeBlending,       tested, methodListen("geometry:addListener", "geometry:notifyEdgeBlendB"),      Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchBlackEdgeBlend,          tested, protocolFirst(controlListen("EBB+SLCT")),                                Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchWhiteBlackEdgeBlendLink, tested, protocolFirst(controlListen("EBB+LINK")),                                Wait::Callback, refused)
DRAVO_WATCH_ROW(WatchAutoBlackTestPattern,    tested, protocolFirst(controlListen("EBB+PATT")),                                Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
