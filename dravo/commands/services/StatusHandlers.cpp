// Status groups, alarms and items read through the "status:" methods, and the
// three watches that the device feeds with status notifications once they
// are registered through "status:addListener".

#include "dravo/commands/services/ServiceHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using Read::NotArray;

namespace {

// A "result" that is not a list stores nothing; the groups then call no
// callback, the alarms and items still report success.
constexpr auto groupList = &Read::arrayOf<StatusGroup, &DravoUtilities::convertResponseToStatusGroup, NotArray::Silent>;
constexpr auto itemList = &Read::arrayOf<StatusItem, &DravoUtilities::convertResponseToStatusItem, NotArray::Unstored>;
constexpr auto oneItem = &Read::singleElement<StatusItem, &DravoUtilities::convertResponseToStatusItem>;

// The two item reads send an array: [code] and [code, index].
Json::Value codeOf(StatusItemsCmd& command)
{
    Json::Value params(Json::arrayValue);
    params.append(command.getCode());
    return params;
}

Json::Value codeAndIndexOf(StatusItemCmd& command)
{
    Json::Value params(Json::arrayValue);
    params.append(command.getCode());
    params.append(command.getIndex());
    return params;
}

// The notification method is the watch's own.
Json::Value notifyMethodOf(WatchStatusItems& watch)
{
    Json::Value params(Json::objectValue);
    params["notifyMethod"] = watch.getNotifyMethod();
    return params;
}

} // namespace

//            class             viewed as         access  request                           wait       source    convert    store          failure  parameter
DRAVO_GET_ROW(GetStatusGroups,  GetStatusGroups,  plain,  methodRequest("status:getGroups"), immediate, result(), groupList, Store::Always, failed)
DRAVO_GET_ROW(GetAlarms,        GetAlarms,        plain,  methodRequest("status:getAlarms"), immediate, result(), itemList,  Store::Always, failed)
DRAVO_GET_ROW(StatusItemsCmd,   StatusItemsCmd,   plain,  methodRequest("status:getItems"),  immediate, result(), itemList,  Store::Always, failed, codeOf)
DRAVO_GET_ROW(StatusItemCmd,    StatusItemCmd,    plain,  methodRequest("status:getItem"),   immediate, result(), oneItem,   Store::Always, failed, codeAndIndexOf)

//              class              access  request                                                             wait     failure  params
DRAVO_WATCH_ROW(WatchStatusGroups, tested, methodListen("status:addListener", "status:notifyGroupSummary"), guarded, refused)
DRAVO_WATCH_ROW(WatchStatusItems,  tested, methodListen("status:addListener"),                              guarded, refused, notifyMethodOf)
DRAVO_WATCH_ROW(WatchStatusAlarms, tested, methodListen("status:addListener", "status:notifyAlarms"),       guarded, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
