#pragma once

// An LED tile wall behind a fake projector: a wall controller, its Frelmator
// units and their tiles. Once made, it answers on the projector
//   "pavonis:getAllList"       the wall's description (controller, units, tiles
//                              with their positions)
//   "pavonis:getLwcSettings"   the controller's version and serial
//   "pavonis:getFrelList"      the units' ids
//   "pavonis:getFrelSettings"  the first unit's version and serial
//   "pavonis:getTileSettings"  one record per tile
//   "pavonis:powerPort"        switches the named ports ("<unit id>:<port>"),
//                              answering each with its new state, or with an
//                              "error" for a port the wall does not have
//   "control:set" "MAP+AUTO"   starts neighbour detection: the wall reports
//                              the right and bottom neighbour of the tiles at
//                              positions 0 to 7 ("MAP+NDRn", "MAP+NDBn": the
//                              neighbour's id, empty at the wall's edge) as
//                              "control:notify" notifications, then answers.
// All operations may be called from any thread; the wall's state outlives the
// object for answers still on their way.

#include "tests/support/FakeProjector.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace Belvane::Testing {

class FakeWall {
public:
    struct Tile {
        std::string name;
        int x = 0; // column in the wall
        int y = 0; // row in the wall
        int port = 0; // the unit port it hangs on
        std::string serial;
    };

    struct Unit {
        std::string id;
        std::string name;
        int ports = 4;
        std::vector<Tile> tiles; // tile n has the id "<unit id>:n" (n from 0 to 9)
    };

    FakeWall(FakeProjector& projector, std::string controllerId, std::string controllerName);
    ~FakeWall();
    FakeWall(const FakeWall&) = delete;
    FakeWall& operator=(const FakeWall&) = delete;

    void addUnit(Unit unit);

    // The power state of a unit's port (off until switched).
    bool portPower(const std::string& unitId, int port) const;

    // Tile ids of the wall in position order: the units in the order added,
    // their tiles in order.
    std::vector<std::string> tileIds() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Belvane::Testing
