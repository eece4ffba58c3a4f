// LED wall commands executed through the framework on a device connected to
// the fake projector, with a fake wall of two Frelmator units behind it:
//
//        x=0      x=1
//   y=0  F1:0     F1:1      (unit F1, 4 ports)
//   y=1  F2:0     F2:1      (unit F2, 2 ports)
//
// and the values of the wall's notifications reaching their watches.

#include "RowRunner.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeWall.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
using Belvane::Testing::FakeWall;
using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::methodIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::Received;
using CommandEndToEnd::waitUntil;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Dv = Tavrenna::DravoDevice;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

class LedWallEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    // The wall's id and name given here are what TheWallIsDescribedWithItsUnitsAndTiles reads back
    // from GetGetAllList.
    LedWallEndToEnd() : ConnectedDeviceTest(151), wall(projector, "LWC1", "Lobby wall") {}

    void SetUp() override
    {
        // Each tile is given as name, x, y, port and serial, and the positions make the grid drawn
        // above. For example, Tile B (1, 0, port 1) is read back as "F1:1" with x=1 and y=0.
        wall.addUnit(FakeWall::Unit{"F1", "Left", 4, {{"Tile A", 0, 0, 0, "S-A"}, {"Tile B", 1, 0, 1, "S-B"}}});
        wall.addUnit(FakeWall::Unit{"F2", "Right", 2, {{"Tile C", 0, 1, 0, "S-C"}, {"Tile D", 1, 1, 1, "S-D"}}});
        // Both listener methods answer true, so every registration made through watch() succeeds,
        // which watch() expects exactly once.
        projector.on("control:addListener", Reply::result(true));
        projector.on("frelmator:addListener", Reply::result(true));
        connect();
    }

    // Executes the command and waits for the execution to end.
    Callbacks execute(const std::shared_ptr<Cmd>& command)
    {
        Callbacks callbacks;
        // The test fails if the execution has not ended within 10000 ms. Callbacks counts the
        // successes and failures handed to it, which the tests read afterwards.
        EXPECT_TRUE(ready(device->execAsync(command, callbacks.both(), 30), 10000));
        return callbacks;
    }

    template <typename W, typename T>
    std::shared_ptr<W> watch(const std::string& key, Received<T>& received,
                             std::function<bool(const Fw::IWatchCandidateMsg&)> matcher)
    {
        // The true passed here goes out as "sendNow":true in the registration params, as the
        // checks on the addListener requests show. The watch is returned so that it stays alive
        // while values arrive.
        auto made = std::make_shared<W>(key, true, received.listener(), std::move(matcher));
        EXPECT_EQ(execute(made).successes(), 1) << key;
        return made;
    }

    FakeWall wall;
};

} // namespace

TEST_F(LedWallEndToEnd, DmxWatchesReceiveTheLowByteOfTheirNumbers)
{
    Received<unsigned char> net, channel;
    Received<bool> enabled;
    watch<Fw::WatchDMXNet>("DMX+NETS", net, codeIs("DMX+NETS"));
    watch<Fw::WatchDMXChannelOffset>("DMX+CHAN", channel, codeIs("DMX+CHAN"));
    watch<Fw::WatchDMXEnabled>("DMX+ENBL", enabled, codeIs("DMX+ENBL"));
    // There is one control:addListener request per watch, in the order the watches were
    // registered.
    const auto listens = projector.requests("control:addListener");
    ASSERT_EQ(listens.size(), 3u);
    EXPECT_EQ(compact(listens[0].message["params"]), R"({"code":"DMX+NETS","sendNow":true})");

    projector.notify("control:notify", object({{"code", "DMX+NETS"}, {"value", 300}}));
    // A negative number is refused by the conversion; the next one arrives.
    projector.notify("control:notify", object({{"code", "DMX+NETS"}, {"value", -1}}));
    projector.notify("control:notify", object({{"code", "DMX+NETS"}, {"value", 7}}));
    projector.notify("control:notify", object({{"code", "DMX+CHAN"}, {"value", 511}}));
    // Without "value" the notification changes nothing.
    projector.notify("control:notify", object({{"code", "DMX+ENBL"}}));
    projector.notify("control:notify", object({{"code", "DMX+ENBL"}, {"value", true}}));
    // Waiting for exact counts makes a value that should have been dropped, such as the -1 or the
    // valueless DMX+ENBL, show up as an extra entry.
    ASSERT_TRUE(waitUntil([&] { return net.values().size() == 2 && channel.values().size() == 1
                                       && enabled.values().size() == 1; },
                          5000));
    // 300 is 256 + 44, so its low byte is 44. The -1 left no value, so 7 follows directly. 511 is
    // 256 + 255, so the channel offset reads 255.
    EXPECT_EQ(net.values(), (std::vector<unsigned char>{44, 7}));
    EXPECT_EQ(channel.values(), (std::vector<unsigned char>{255}));
    EXPECT_EQ(enabled.values(), (std::vector<bool>{true}));
}

TEST_F(LedWallEndToEnd, NeighbourDetectionReportsReachTheirWatches)
{
    Received<std::string> right0, bottom0, right1, bottom1;
    watch<Dv::WatchNeighborDetectionRight0>("MAP+NDR0", right0, codeIs("MAP+NDR0"));
    watch<Dv::WatchNeighborDetectionBottom0>("MAP+NDB0", bottom0, codeIs("MAP+NDB0"));
    watch<Dv::WatchNeighborDetectionRight1>("MAP+NDR1", right1, codeIs("MAP+NDR1"));
    watch<Dv::WatchNeighborDetectionBottom1>("MAP+NDB1", bottom1, codeIs("MAP+NDB1"));

    // Starting the detection sends control:set with MAP+AUTO set to 1. The four reports checked
    // below follow it.
    const Callbacks detection = execute(std::make_shared<Dv::DoPavonisNeighborDetection>());
    EXPECT_EQ(detection.successes(), 1);
    const auto start = projector.waitForRequest("control:set", 5000);
    ASSERT_TRUE(start);
    EXPECT_EQ(compact(start->message["params"]), R"({"code":"MAP+AUTO","value":1})");

    ASSERT_TRUE(waitUntil([&] { return right0.values().size() == 1 && bottom0.values().size() == 1
                                       && right1.values().size() == 1 && bottom1.values().size() == 1; },
                          5000));
    // By the grid above, F1:0 has F1:1 to its right and F2:0 below it. F1:1 sits on the right
    // edge, so its right neighbour is empty text, and F2:1 is below it.
    EXPECT_EQ(right0.values()[0], "F1:1");
    EXPECT_EQ(bottom0.values()[0], "F2:0");
    EXPECT_EQ(right1.values()[0], "") << "the wall's right edge";
    EXPECT_EQ(bottom1.values()[0], "F2:1");

    // A number is no neighbour report; a boolean arrives as its text.
    projector.notify("control:notify", object({{"code", "MAP+NDR0"}, {"value", 5}}));
    projector.notify("control:notify", object({{"code", "MAP+NDR0"}, {"value", true}}));
    // Only the boolean adds a value, so the count of two shows the number 5 was dropped.
    ASSERT_TRUE(waitUntil([&] { return right0.values().size() == 2; }, 5000));
    EXPECT_EQ(right0.values()[1], "true");
}

TEST_F(LedWallEndToEnd, TheWallIsDescribedWithItsUnitsAndTiles)
{
    auto all = std::make_shared<Dv::GetGetAllList>();
    EXPECT_EQ(execute(all).successes(), 1);
    ASSERT_TRUE(all->isResultSet());
    const Dv::PavonisWallDevice& described = all->getResult();
    EXPECT_EQ(described.id, "LWC1");
    EXPECT_EQ(described.name, "Lobby wall");
    ASSERT_EQ(described.frelmators.size(), 2u);
    // Units are keyed by their id, and a tile's id is its unit's id and its index within the unit,
    // such as "F1:1" for Tile B.
    const Dv::PavonisWallFrelmator& left = described.frelmators.at("F1");
    EXPECT_EQ(left.name, "Left");
    ASSERT_EQ(left.tiles.size(), 2u);
    EXPECT_EQ(left.tiles[1].id, "F1:1");
    EXPECT_EQ(left.tiles[1].x, 1);
    EXPECT_EQ(left.tiles[1].y, 0);
    EXPECT_EQ(described.frelmators.at("F2").tiles[0].y, 1);

    auto tiles = std::make_shared<Dv::GetPavonisGetTileData>();
    EXPECT_EQ(execute(tiles).successes(), 1);
    ASSERT_TRUE(tiles->isResultSet());
    // The tiles of both units come in the order they were added: index 2 is Tile C ("S-C") and
    // index 3 is Tile D on port 1.
    ASSERT_EQ(tiles->getResult().size(), 4u);
    EXPECT_EQ(tiles->getResult()[2].serial, "S-C");
    EXPECT_EQ(tiles->getResult()[3].port, 1);
    EXPECT_EQ(tiles->getResult()[0].runtimeM2, 300u);

    auto controller = std::make_shared<Dv::GetPavonisGetWallControllerData>();
    EXPECT_EQ(execute(controller).successes(), 1);
    EXPECT_EQ(controller->getResult().serial, "LWC-LWC1");
    auto units = std::make_shared<Dv::GetPavonisGetFrelmatorList>();
    EXPECT_EQ(execute(units).successes(), 1);
    EXPECT_EQ(units->getResult(), (std::vector<std::string>{"F1", "F2"}));
    auto unit = std::make_shared<Dv::GetPavonisGetFrelmatorData>();
    EXPECT_EQ(execute(unit).successes(), 1);
    EXPECT_EQ(unit->getResult().version, "2.0.7");
}

TEST_F(LedWallEndToEnd, PortPowerSwitchesThePortsOfTheUnits)
{
    // Each entry names a unit, a port and the state to switch that port to.
    const std::vector<Dv::PavonisFrelmatorPower> on = {{"F1", 2, true}, {"F2", 1, true}};
    const Callbacks switched = execute(std::make_shared<Dv::SetPavonisFrelmatorPower>(on));
    EXPECT_EQ(switched.successes(), 1);
    EXPECT_EQ(switched.failures(), 0);
    EXPECT_TRUE(wall.portPower("F1", 2));
    EXPECT_TRUE(wall.portPower("F2", 1));
    // F1's port 1 was never switched, so it stays off.
    EXPECT_FALSE(wall.portPower("F1", 1));

    // F2 has no port 3: the wall's first answer carries an error.
    const std::vector<Dv::PavonisFrelmatorPower> wrong = {{"F2", 3, true}, {"F1", 2, false}};
    const Callbacks refused = execute(std::make_shared<Dv::SetPavonisFrelmatorPower>(wrong));
    EXPECT_EQ(refused.successes(), 0);
    EXPECT_EQ(refused.failures(), 1);
    EXPECT_EQ(refused.failureType(), Fw::typeName<Ex::CmdResponseIndicatesFailureException>());
    // The error on F2's port 3 does not stop the other entry: F1's port 2, switched on above, is
    // off now. Even so, the command reports a single failure and no success.
    EXPECT_FALSE(wall.portPower("F1", 2)) << "the wall switched the port it has";
}

TEST_F(LedWallEndToEnd, AnUnknownDownloadStatusReachesTheFailureFunction)
{
    // Download status 6 is not a known status. The failure names it in the message and leaves no
    // result set.
    projector.on("pavonisFactory:getSystemStatus",
                 Reply::result(object({{"moduleCalFileDownloadStatus", 6}, {"moduleCount", 12}})));
    auto unknown = std::make_shared<Dv::GetSystemStatus>();
    const Callbacks failed = execute(unknown);
    EXPECT_EQ(failed.successes(), 0);
    EXPECT_EQ(failed.failures(), 1);
    EXPECT_EQ(failed.failureType(), Fw::typeName<Dv::UnknownSystemStatusException>());
    EXPECT_EQ(failed.failureWhat(), "System Status is not known: 6");
    EXPECT_FALSE(unknown->isResultSet());

    projector.on("pavonisFactory:getSystemStatus",
                 Reply::result(object({{"moduleCalFileDownloadStatus", 5}, {"moduleCount", 12}})));
    auto known = std::make_shared<Dv::GetSystemStatus>();
    EXPECT_EQ(execute(known).successes(), 1);
    ASSERT_TRUE(known->isResultSet());
    EXPECT_EQ(known->getResult().moduleCalFileDownloadStatus, 5);
    EXPECT_EQ(known->getResult().moduleCount, 12);
    const auto asked = projector.waitForRequest("pavonisFactory:getSystemStatus", 5000);
    ASSERT_TRUE(asked);
    // GetSystemStatus sends an empty array as its params.
    EXPECT_EQ(asked->message["params"], Json::Value(Json::arrayValue));
}

TEST_F(LedWallEndToEnd, LocalColorDataLostWithTheConnectionIsAFailure)
{
    const std::vector<Dv::PavonisModuleQuery> data = {{"F1:0", {0, 1}, {0.25, 0.5}, false}};
    // The wall may answer without "result": that counts as success.
    projector.on("pavonisFactory:applyLocalModuleColorData", Reply::message([](const Json::Value&) {
                     return Json::Value(Json::objectValue);
                 }));
    EXPECT_EQ(execute(std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>(data)).successes(), 1);

    // The connection goes while the request waits: the connection's own error
    // completes it, and that is no answer of the wall.
    projector.on("pavonisFactory:applyLocalModuleColorData", Reply::closeConnection());
    const Callbacks lost = execute(std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>(data));
    EXPECT_EQ(lost.successes(), 0);
    EXPECT_EQ(lost.failures(), 1);
    EXPECT_EQ(lost.failureType(), Fw::typeName<Ex::CmdResponseIndicatesFailureException>());
}

TEST_F(LedWallEndToEnd, FactoryNotificationsReachTheirWatchesOnePerEntry)
{
    Received<Dv::ModuleHighlight> highlights;
    watch<Dv::WatchModuleHighlight>("DravoDevice_WatchModuleHighlight", highlights,
                                    methodIs("pavonisFactory:notifyHighlight"));
    Received<Dv::GenericInfoDisplaying> infos;
    watch<Dv::WatchGenericInfoDisplaying>("DravoDevice_WatchGenericInfoDisplaying", infos,
                                          methodIs("pavonisFactory:notifyGenericInfoDisplaying"));
    const auto listens = projector.requests("frelmator:addListener");
    ASSERT_EQ(listens.size(), 2u);
    EXPECT_EQ(compact(listens[0].message["params"]),
              R"({"notifyMethod":"pavonisFactory:notifyHighlight","sendNow":true})");

    // One notification carries both entries, and each entry becomes one value of the watch, so
    // highlights expects two. The second entry gives only its module list.
    Json::Value entries = array({object({{"module", array({0, 2})}, {"port", 3}, {"pattern", 5},
                                         {"colorCode", "#FFFFFF"}}),
                                 object({{"module", array({1})}})});
    // The entries array is wrapped in a further array as the notification's params.
    projector.notify("pavonisFactory:notifyHighlight", array({entries}));
    // Generic info arrives as an object whose "result" array holds the entries, one value per
    // entry.
    projector.notify("pavonisFactory:notifyGenericInfoDisplaying",
                     object({{"result", array({object({{"text0", array({"Calibrating"})}, {"font", 2}})})}}));
    ASSERT_TRUE(waitUntil([&] { return highlights.values().size() == 2 && infos.values().size() == 1; }, 5000));
    EXPECT_EQ(highlights.values()[0].module, (std::vector<int>{0, 2}));
    EXPECT_EQ(highlights.values()[0].port, (std::vector<int>{3}));
    EXPECT_EQ(highlights.values()[0].colorCode, "#FFFFFF");
    EXPECT_EQ(highlights.values()[1].module, (std::vector<int>{1}));
    EXPECT_EQ(infos.values()[0].text0, (std::vector<std::string>{"Calibrating"}));
    EXPECT_EQ(infos.values()[0].font, 2);
}

// A device whose connection was never set up completes every request with
// the connection's own error at once.
TEST(LedWallWithoutConnection, LocalColorDataIsAFailure)
{
    // establishConnection is never called on this communicator.
    auto communicator = std::make_shared<Dv::DravoDeviceCommunicator>();
    auto device = std::make_shared<Dv::DravoDevice>(communicator);
    device->initialize();
    const std::vector<Dv::PavonisModuleQuery> data = {{"", {2}, {}, false}};
    Callbacks callbacks;
    // The execution still ends and reaches the failure function, with no successes.
    ASSERT_TRUE(ready(device->execAsync(std::make_shared<Dv::SetPavonisApplyLocalModuleColorData>(data),
                                        callbacks.both(), 30),
                      10000));
    EXPECT_EQ(callbacks.successes(), 0);
    EXPECT_EQ(callbacks.failures(), 1);
}
