// The pieces of the LED wall's request items.

#include "dravo/commands/ledwall/LedWallRequestItems.h"

namespace Tavrenna::DravoDevice::Dispatch::LedWallItems {

Json::Value members(std::initializer_list<std::pair<const char*, Json::Value>> values)
{
    Json::Value object(Json::objectValue);
    // A name given twice keeps its last value, since each assignment overwrites the one before.
    for (const auto& [name, value] : values)
        object[name] = value;
    return object;
}

std::string unitsOrAll(const std::string& id)
{
    // An empty id addresses every unit: "" becomes "all:all".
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
    // The params are an array holding the single item, e.g. [{"id":"all:all","module":[]}].
    Json::Value params(Json::arrayValue);
    params.append(std::move(item));
    return params;
}

Json::Value allUnitsAnyModule()
{
    // The module list is an empty array, not null.
    return oneItem(members({{"id", "all:all"}, {"module", Json::Value(Json::arrayValue)}}));
}

} // namespace Tavrenna::DravoDevice::Dispatch::LedWallItems
