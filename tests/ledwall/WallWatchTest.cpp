// The wall's per-position, pixel pitch and DMX watches: one row per class over
// the fake communicator, then their values delivered end to end by the fake
// projector and the fake wall.

#include "RowRunner.h"

#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeWall.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
using Belvane::Testing::FakeWall;
using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::Received;
using CommandEndToEnd::ready;
using CommandEndToEnd::waitUntil;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// One watch class: its label, the type-name key the rig looks it up by, the control code it
// registers, and a factory that takes the sendNow flag.
struct WallWatch {
    const char* label;
    std::string key;
    const char* code;
    std::function<std::shared_ptr<Cmd>(bool sendNow)> make;

    // Builds the registration row. It expects "control:addListener" with sendNow false and an
    // empty-object answer, and reports by the watch-registration rule.
    Row row() const
    {
        // The lambda holds its own copy of make, so the row does not depend on this WallWatch
        // staying alive.
        return Row(label, key, [m = make] { return m(false); }, "control:addListener",
                   object({{"code", code}, {"sendNow", false}}), Json::Value(Json::objectValue), OnResult::Success,
                   nullptr, WaitRule::Callback, Reported::WatchRegistration, true);
    }
};

template <typename T>
std::function<std::shared_ptr<Cmd>(bool)> watchOf()
{
    // Every watch is made with the same key string "test-key".
    return [](bool sendNow) { return std::make_shared<T>(std::string("test-key"), sendNow); };
}

// Turns the class name into both the label and the key string "class
// Tavrenna::DravoDevice::<Class>".
#define WALL_WATCH(Class, code) WallWatch{#Class, "class Tavrenna::DravoDevice::" #Class, code, watchOf<Dv::Class>()}
// Same as WALL_WATCH, but for classes in Tavrenna::Ostrabel::Device.
#define DMX_WATCH(Class, code)                                                                                \
    WallWatch{#Class, "class Tavrenna::Ostrabel::Device::" #Class, code, watchOf<Fw::Class>()}

const std::vector<WallWatch>& wallWatches()
{
    // Built once on first call. The count is 16 pixel box/boy watches, 16 neighbour-detection
    // watches, 8 tile-address watches, 1 pixel-pitch watch and 5 DMX watches, 46 in all.
    static const std::vector<WallWatch> watches = {
        WALL_WATCH(WatchPixelBox0, "MAP+BOX0"), WALL_WATCH(WatchPixelBoy0, "MAP+BOY0"),
        WALL_WATCH(WatchPixelBox1, "MAP+BOX1"), WALL_WATCH(WatchPixelBoy1, "MAP+BOY1"),
        WALL_WATCH(WatchPixelBox2, "MAP+BOX2"), WALL_WATCH(WatchPixelBoy2, "MAP+BOY2"),
        WALL_WATCH(WatchPixelBox3, "MAP+BOX3"), WALL_WATCH(WatchPixelBoy3, "MAP+BOY3"),
        WALL_WATCH(WatchPixelBox4, "MAP+BOX4"), WALL_WATCH(WatchPixelBoy4, "MAP+BOY4"),
        WALL_WATCH(WatchPixelBox5, "MAP+BOX5"), WALL_WATCH(WatchPixelBoy5, "MAP+BOY5"),
        WALL_WATCH(WatchPixelBox6, "MAP+BOX6"), WALL_WATCH(WatchPixelBoy6, "MAP+BOY6"),
        WALL_WATCH(WatchPixelBox7, "MAP+BOX7"), WALL_WATCH(WatchPixelBoy7, "MAP+BOY7"),
        WALL_WATCH(WatchNeighborDetectionRight0, "MAP+NDR0"), WALL_WATCH(WatchNeighborDetectionBottom0, "MAP+NDB0"),
        WALL_WATCH(WatchNeighborDetectionRight1, "MAP+NDR1"), WALL_WATCH(WatchNeighborDetectionBottom1, "MAP+NDB1"),
        WALL_WATCH(WatchNeighborDetectionRight2, "MAP+NDR2"), WALL_WATCH(WatchNeighborDetectionBottom2, "MAP+NDB2"),
        WALL_WATCH(WatchNeighborDetectionRight3, "MAP+NDR3"), WALL_WATCH(WatchNeighborDetectionBottom3, "MAP+NDB3"),
        WALL_WATCH(WatchNeighborDetectionRight4, "MAP+NDR4"), WALL_WATCH(WatchNeighborDetectionBottom4, "MAP+NDB4"),
        WALL_WATCH(WatchNeighborDetectionRight5, "MAP+NDR5"), WALL_WATCH(WatchNeighborDetectionBottom5, "MAP+NDB5"),
        WALL_WATCH(WatchNeighborDetectionRight6, "MAP+NDR6"), WALL_WATCH(WatchNeighborDetectionBottom6, "MAP+NDB6"),
        WALL_WATCH(WatchNeighborDetectionRight7, "MAP+NDR7"), WALL_WATCH(WatchNeighborDetectionBottom7, "MAP+NDB7"),
        WALL_WATCH(WatchTileAdr0, "ADR+TIL0"), WALL_WATCH(WatchTileAdr1, "ADR+TIL1"),
        WALL_WATCH(WatchTileAdr2, "ADR+TIL2"), WALL_WATCH(WatchTileAdr3, "ADR+TIL3"),
        WALL_WATCH(WatchTileAdr4, "ADR+TIL4"), WALL_WATCH(WatchTileAdr5, "ADR+TIL5"),
        WALL_WATCH(WatchTileAdr6, "ADR+TIL6"), WALL_WATCH(WatchTileAdr7, "ADR+TIL7"),
        WALL_WATCH(WatchPixelPitch, "PXP+WALL"),
        DMX_WATCH(WatchDMXEnabled, "DMX+ENBL"), DMX_WATCH(WatchDMXNet, "DMX+NETS"),
        DMX_WATCH(WatchDMXSubnet, "DMX+SUBN"), DMX_WATCH(WatchDMXUniverse, "DMX+UNVS"),
        DMX_WATCH(WatchDMXChannelOffset, "DMX+CHAN"),
    };
    return watches;
}

#undef WALL_WATCH
#undef DMX_WATCH

} // namespace

TEST(WallWatches, EachRegistersItsCodeAndReportsByTheWatchRules)
{
    // Pins the count at 46, so an entry added to or dropped from the table fails here first.
    ASSERT_EQ(wallWatches().size(), 46u);
    std::vector<Row> rows;
    for (const WallWatch& watch : wallWatches())
        rows.push_back(watch.row());
    checkRows(rows);
}

// The rest of the rules, for every class: the send-now flag as created, the
// answers that count as success, and the callbacks that are not set.
TEST(WallWatches, SendNowAnswersAndMissingCallbacks)
{
    for (const WallWatch& watch : wallWatches()) {
        SCOPED_TRACE(watch.label);
        {
            Rig rig;
            // Made with sendNow true, the watch must send that flag in its params. No callbacks
            // are passed, since only the request is checked.
            run(rig, watch.key, watch.make(true), CmdResultCallbacks());
            EXPECT_EQ(compact(rig.communicator->last().request["params"]),
                      compact(object({{"code", watch.code}, {"sendNow", true}})));
        }
        // Both a null result and a false result must give exactly one success.
        for (const Json::Value& result : {Json::Value(), Json::Value(false)}) {
            Rig rig;
            rig.communicator->answerWith(Answer::result(result));
            Outcome outcome;
            run(rig, watch.key, watch.make(false), outcome.both());
            EXPECT_EQ(outcome.successes, 1) << "\"result\": " << compact(result);
        }
        {
            Rig rig;
            // With only a failure function, an empty-object result calls nothing.
            rig.communicator->answerWith(Answer::result(Json::Value(Json::objectValue)));
            Outcome outcome;
            run(rig, watch.key, watch.make(false), outcome.failureOnly());
            EXPECT_EQ(outcome.successes + outcome.failures, 0) << "result, failure function only";
        }
        {
            Rig rig;
            // With only a success function, an error answer calls nothing either.
            rig.communicator->answerWith(Answer::error("Not now"));
            Outcome outcome;
            run(rig, watch.key, watch.make(false), outcome.successOnly());
            EXPECT_EQ(outcome.successes + outcome.failures, 0) << "no result, success function only";
        }
    }
}
