#pragma once

// The pieces that the LED wall's requests are made of: the request items of
// the "pavonis:" and "pavonisFactory:" methods name the units that are to
// answer ("id") and, in most methods, their modules ("module").

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice::Dispatch::LedWallItems {

// A JSON object of the members, in the order given (written in key order).
Json::Value members(std::initializer_list<std::pair<const char*, Json::Value>> values);

// The units named by id; an empty id names all units ("all:all").
std::string unitsOrAll(const std::string& id);

// A JSON array of the numbers, in their order ([] for none).
Json::Value numbers(const std::vector<int>& values);

// The params of a request with one item: [item].
Json::Value oneItem(Json::Value item);

// [{"id": "all:all", "module": []}]: every unit, no particular module.
Json::Value allUnitsAnyModule();

} // namespace Tavrenna::DravoDevice::Dispatch::LedWallItems
