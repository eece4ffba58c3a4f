// The fake LED tile wall's answers.

#include "tests/support/FakeWall.h"

#include <map>
#include <mutex>
#include <utility>

namespace Belvane::Testing {

namespace {

// Builds a JSON object from name/value pairs in the order given. Each pair is assigned by key, so
// a later pair with a name already used overwrites the earlier one.
Json::Value record(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value value(Json::objectValue);
    for (const auto& [name, member] : members)
        value[name] = member;
    return value;
}

} // namespace

// The wall's data sits behind a shared pointer, so the reply lambdas registered on the projector
// keep it alive after the FakeWall is destroyed. Every method takes mutex, the const ones too,
// which is why it is mutable.
struct FakeWall::State {
    mutable std::mutex mutex;
    std::string controllerId;
    std::string controllerName;
    std::vector<Unit> units;
    // Keyed by unit id and port number. An entry exists only once a powerPort request has switched
    // that port, and portPower reads a missing entry as off.
    std::map<std::pair<std::string, int>, bool> power;

    // A tile with its wall id. tile points into a Unit's vector, so it stays valid only while
    // units is left unchanged, which holding the mutex ensures.
    struct Placed {
        std::string id;
        const Tile* tile;
    };

    // Call with the mutex held.
    std::vector<Placed> placed() const
    {
        std::vector<Placed> tiles;
        // Each id is the unit id, a colon and the tile's index within its unit, so the second tile
        // of unit "F1" is "F1:1". The order is units as added, then their tiles in order.
        // neighbourReports and tileIds use this as position order.
        for (const Unit& unit : units) {
            for (size_t n = 0; n < unit.tiles.size(); ++n)
                tiles.push_back(Placed{unit.id + ":" + std::to_string(n), &unit.tiles[n]});
        }
        return tiles;
    }

    // Returns one flat array, told apart by "type": the controller first, then every unit, then
    // every tile with its x and y.
    Json::Value description() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value list(Json::arrayValue);
        list.append(record({{"type", "lwc"}, {"id", controllerId}, {"name", controllerName}}));
        for (const Unit& unit : units)
            list.append(record({{"type", "frel"}, {"id", unit.id}, {"name", unit.name}}));
        for (const Placed& p : placed()) {
            list.append(
                record({{"type", "tile"}, {"id", p.id}, {"name", p.tile->name}, {"x", p.tile->x}, {"y", p.tile->y}}));
        }
        return list;
    }

    Json::Value controller() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value list(Json::arrayValue);
        // The version is fixed, and the serial is the controller id prefixed with "LWC-".
        list.append(record({{"id", controllerId}, {"version", "3.1.4"}, {"serial", "LWC-" + controllerId}}));
        return list;
    }

    Json::Value unitList() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value list(Json::arrayValue);
        for (const Unit& unit : units)
            list.append(record({{"id", unit.id}}));
        return list;
    }

    // Answers for the first unit added only. With no units it answers an empty array, not an
    // error.
    Json::Value firstUnit() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value list(Json::arrayValue);
        if (!units.empty())
            list.append(record({{"id", units[0].id}, {"version", "2.0.7"}, {"serial", "FRL-" + units[0].id}}));
        return list;
    }

    Json::Value tileSettings() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value list(Json::arrayValue);
        // One record per tile in position order. The serial and port come from the Tile, the
        // manufacturing fields are built from the tile id, and the other fields are fixed values.
        for (const Placed& p : placed()) {
            list.append(record({{"id", p.id},
                                {"version", "1.0.2"},
                                {"serial", p.tile->serial},
                                {"port", p.tile->port},
                                {"mfgrM0", "M0-" + p.id},
                                {"mfgrM1", "M1-" + p.id},
                                {"mfgrM2", "M2-" + p.id},
                                {"runtimeM0", 100},
                                {"runtimeM1", 200},
                                {"runtimeM2", 300},
                                {"cM0", "c0"},
                                {"cM1", "c1"},
                                {"cM2", "c2"}}));
        }
        return list;
    }

    // Each item: "<unit id>:<port>" and the wanted state.
    Json::Value switchPorts(const Json::Value& items)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Json::Value answers(Json::arrayValue);
        // A params value that is not an array gets an empty answer list and changes nothing.
        if (!items.isArray())
            return answers;
        for (const Json::Value& item : items) {
            // An item that is not an object, or has no string "id", gets an empty id. That id
            // matches no unit, so the item is answered with an error.
            const std::string id = item.isObject() && item["id"].isString() ? item["id"].asString() : std::string();
            // Anything but a JSON true switches the port off, including a missing or wrongly typed
            // "power".
            const bool on = item.isObject() && item["power"].isBool() && item["power"].asBool();
            // Splitting at the last colon lets a unit id itself contain colons: "a:b:2" is unit
            // "a:b", port 2.
            const auto colon = id.rfind(':');
            const std::string unitId = colon == std::string::npos ? id : id.substr(0, colon);
            int port = -1;
            try {
                // stoi throws when no digits follow the colon, or when the number is out of range,
                // and the catch turns that into -1 so the item is answered with an error. Text
                // after leading digits is ignored, so "F1:3x" reads as port 3.
                port = colon == std::string::npos ? -1 : std::stoi(id.substr(colon + 1));
            } catch (const std::exception&) {
                port = -1;
            }
            bool known = false;
            for (const Unit& unit : units)
                known = known || (unit.id == unitId && port >= 0 && port < unit.ports);
            if (!known) {
                // -32602 is the JSON-RPC code for invalid params. The answer repeats the id as it
                // was asked, so the answers stay in the order of the items.
                answers.append(record({{"id", id}, {"error", record({{"code", -32602}, {"message", "No such port"}})}}));
                continue;
            }
            // Only known ports are recorded. If a request switches the same port twice, the last
            // state wins.
            power[{unitId, port}] = on;
            answers.append(record({{"id", id}, {"result", record({{"power", on}})}}));
        }
        return answers;
    }

    // The neighbour reports of positions 0 to 7.
    std::vector<Json::Value> neighbourReports() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::vector<Placed> tiles = placed();
        // Returns the id of the tile at a cell, or an empty id when none is there, so tiles at the
        // wall's edge report "". When two tiles share a cell, the first in position order wins.
        auto at = [&tiles](int x, int y) {
            for (const Placed& p : tiles) {
                if (p.tile->x == x && p.tile->y == y)
                    return p.id;
            }
            return std::string();
        };
        std::vector<Json::Value> reports;
        // Only the first eight tiles in position order report, each with its index n in the codes.
        // Example: tile 2 at (1,0) sends "MAP+NDR2" with the id found at (2,0) and "MAP+NDB2" with
        // the id found at (1,1).
        for (size_t n = 0; n < tiles.size() && n < 8; ++n) {
            const Tile& tile = *tiles[n].tile;
            const std::string index = std::to_string(n);
            reports.push_back(record({{"code", "MAP+NDR" + index}, {"value", at(tile.x + 1, tile.y)}}));
            reports.push_back(record({{"code", "MAP+NDB" + index}, {"value", at(tile.x, tile.y + 1)}}));
        }
        return reports;
    }
};

// Each handler captures the shared state by value, not this, so a request answered after the
// FakeWall is gone still finds its data.
FakeWall::FakeWall(FakeProjector& projector, std::string controllerId, std::string controllerName)
    : m_state(std::make_shared<State>())
{
    m_state->controllerId = std::move(controllerId);
    m_state->controllerName = std::move(controllerName);
    const std::shared_ptr<State> state = m_state;
    projector.on("pavonis:getAllList", Reply::resultOf([state](const Json::Value&) { return state->description(); }));
    projector.on("pavonis:getLwcSettings", Reply::resultOf([state](const Json::Value&) { return state->controller(); }));
    projector.on("pavonis:getFrelList", Reply::resultOf([state](const Json::Value&) { return state->unitList(); }));
    projector.on("pavonis:getFrelSettings", Reply::resultOf([state](const Json::Value&) { return state->firstUnit(); }));
    projector.on("pavonis:getTileSettings",
                 Reply::resultOf([state](const Json::Value&) { return state->tileSettings(); }));
    projector.on("pavonis:powerPort",
                 Reply::resultOf([state](const Json::Value& request) { return state->switchPorts(request["params"]); }));
    FakeProjector* wall = &projector;
    // neighbourReports returns with the lock already released, so notify is called without holding
    // the wall's mutex. All reports go out before the empty result is returned.
    projector.on("control:set", "MAP+AUTO", Reply::resultOf([state, wall](const Json::Value&) {
                     for (const Json::Value& report : state->neighbourReports())
                         wall->notify("control:notify", report);
                     return Json::Value(Json::objectValue);
                 }));
}

// Defaulted here, where State is a complete type, because the header only declares it.
FakeWall::~FakeWall() = default;

// New units go at the end, so the ids and positions of tiles added earlier do not change.
void FakeWall::addUnit(Unit unit)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->units.push_back(std::move(unit));
}

bool FakeWall::portPower(const std::string& unitId, int port) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // A port that was never switched is absent and reads as off, the same as one last switched
    // off.
    const auto found = m_state->power.find({unitId, port});
    return found != m_state->power.end() && found->second;
}

// Same ids and order as placed(). They are copied out while the lock is held, because Placed
// points into units.
std::vector<std::string> FakeWall::tileIds() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    std::vector<std::string> ids;
    for (const State::Placed& p : m_state->placed())
        ids.push_back(p.id);
    return ids;
}

} // namespace Belvane::Testing
