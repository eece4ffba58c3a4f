// The pieces of the LED wall's request items.

#include "dravo/commands/ledwall/LedWallRequestItems.h"

namespace Tavrenna::DravoDevice::Dispatch::LedWallItems {

std::string unitsOrAll(const std::string& id)
{
    return id.empty() ? std::string("all:all") : id;
}

Json::Value numbers(const std::vector<int>& values)
{
    Json::Value array(Json::arrayValue);
    for (int value : values)
        array.append(value);
    return array;
}

Json::Value oneItem(Json::Value item)
{
    Json::Value params(Json::arrayValue);
    params.append(std::move(item));
    return params;
}

Json::Value allUnitsAnyModule()
{
    Json::Value item(Json::objectValue);
    item["id"] = "all:all";
    item["module"] = Json::Value(Json::arrayValue);
    return oneItem(std::move(item));
}

} // namespace Tavrenna::DravoDevice::Dispatch::LedWallItems
