// Cool-down time and its watch, log entry, factory reset, licences, health
// tests, module list and the LOS data queries.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// The rows mix named methods with "{}" or "[]" parameters and control:get/control:set calls keyed
// by a code. The wait kind follows each command: Unconditional, Callback or ValidFuture.
std::vector<Row> systemRows()
{
    // In GetTestList, an inner array keeps its third and fourth entries: [0,1,7,"Fans"] gives
    // 7:Fans, and the five-entry [0,1,9,"Lamps",""] gives 9:Lamps. The three-entry [1,2,3] is
    // dropped. GetWithParameterTestResult keeps only the texts, so the 2 between them does not
    // appear. A module without "version" is stored as 0:warp.
    return {
        getRow<Dravo::GetSystemCooldownTime>(dravoName("GetSystemCooldownTime"), "system:getCooldownTime", "{}",
                                             Wait::Unconditional, R"({"sec":120})", "120"),
        watchRow(dravoName("WatchSystemCooldownTime"),
                 watchMaker<Dravo::WatchSystemCooldownTime>("system:notifyCooldownTime"), "system:addListener",
                 R"({"notifyMethod":"system:notifyCooldownTime","sendNow":true})"),
        setRow(fwName("SetProjectorLogEntry"), maker<Fw::SetProjectorLogEntry>(std::string("Lamp changed")),
               "control:set", R"({"code":"LOG","value":"Lamp changed"})", Wait::Callback),
        setRow(dravoName("SetResetFactoryDefaults"), maker<Dravo::SetResetFactoryDefaults>(1), "control:set",
               R"({"code":"DEF","value":1})", Wait::Callback),
        getRow<Dravo::GetProjectorLicenses>(dravoName("GetProjectorLicenses"), "license:getList", "{}",
                                            Wait::ValidFuture,
                                            R"([{"name":"zlib","notice":"(c) authors","state":1},{"name":"png"}])",
                                            "[(zlib (c) authors s1),(png  s0)]"),
        getRow<Fw::GetTestList>(fwName("GetTestList"), "control:get", R"({"code":"BST+TEST","modifier":76})",
                                Wait::Callback, R"({"value":[[0,1,7,"Fans"],[0,1,9,"Lamps",""],[1,2,3]]})",
                                "[7:Fans,9:Lamps]"),
        getRow<Fw::GetWithParameterTestResult>(fwName("GetWithParameterTestResult"),
                                               maker<Fw::GetWithParameterTestResult>(3), "control:get",
                                               R"({"code":"BST+TEST","modifier":86,"value":3})", Wait::Callback,
                                               R"({"value":["Fan 1 ok",2,"Fan 2 ok"]})", "['Fan 1 ok','Fan 2 ok']"),
        getRow<Dravo::GetModuleList>(dravoName("GetModuleList"), "getModules", "{}", Wait::Unconditional,
                                     R"([{"version":3,"module":"scaler"},{"module":"warp"}])", "[3:scaler,0:warp]"),
        getRow<Dravo::GetGetLOSCategoryId>(dravoName("GetGetLOSCategoryId"), "losData:getLosCategoryId", "[]",
                                           Wait::Unconditional, "4", "4"),
        getRow<Dravo::GetGetLosExists>(dravoName("GetGetLosExists"), "losData:getLosExists", "[]",
                                       Wait::Unconditional, R"({"losData:getLosExists":true})", "true"),
        getRow<Dravo::GetWithParameterLOSRestoreUSBDataValidation>(
            dravoName("GetWithParameterLOSRestoreUSBDataValidation"),
            maker<Dravo::GetWithParameterLOSRestoreUSBDataValidation>(std::string("backup.los")),
            "losData:verifyBackup", R"({"type":"usb","filename":"backup.los"})", Wait::Unconditional, "2", "2"),
    };
}

// Registers the table tests for systemRows with Over::Projector.
HANDLER_TABLE_TESTS_OVER(SystemQueryTable, systemRows, Over::Projector)

// The cool-down time and the LOS flag are members of "result"; without the
// member nothing is stored and no callback is called.
TEST(SystemQueryCommands, MemberReadsAnswerShapes)
{
    // A null "sec" still stores 0 and counts 1. A bare number, an object without "sec", or a null
    // "result" stores nothing and counts 0. A text "sec" raises the int conversion message.
    checkShapes<Dravo::GetSystemCooldownTime>({
        {R"({"sec":120})", "120", 1},
        {R"({"sec":null})", "0", 1},
        {"120", "-", 0},
        {"{}", "-", 0},
        {"null", "-", 0},
        {R"({"sec":"2 min"})", "-", 0, 0, "Type is not convertible to int"},
    });
    // The member is named like the method itself. The value is converted, not type-checked: 0
    // gives false and "yes" gives true. A bare true, or a differently named member, stores
    // nothing.
    checkShapes<Dravo::GetGetLosExists>({
        {R"({"losData:getLosExists":true})", "true", 1},
        {R"({"losData:getLosExists":0})", "false", 1},
        {R"({"losData:getLosExists":"yes"})", "true", 1},
        {"true", "-", 0},
        {R"({"exists":true})", "-", 0},
    });
}

TEST(SystemQueryCommands, ListAnswerShapes)
{
    // Entries that are no objects, such as 7 and ["x"], are not rejected. Each is stored as an
    // empty licence with state 0, and the list counts 1.
    checkShapes<Dravo::GetProjectorLicenses>({
        {"[]", "[]", 1},
        {"null", "[]", 1},
        {"{}", "-", 0},
        {R"([7,["x"]])", "[(  s0),(  s0)]", 1},
        {R"([{"state":"on"}])", "-", 0, 0, "Type is not convertible to int"},
    });
    // "{}" has no "value" and stores an empty list with success. A text in the third place of an
    // inner array raises the int conversion message.
    checkShapes<Fw::GetTestList>({
        {R"({"value":[[0,1,2]]})", "[]", 1}, // an inner array of three entries is skipped
        {"{}", "[]", 1},
        {R"({"value":[[0,1,"two","Fans"]]})", "-", 0, 0, "Type is not convertible to int"},
    });
    // Unlike the licence list, a "{}" answer here stores an empty list. "module" must be a string:
    // a missing, null or numeric module fails the conversion, even when an earlier entry was good.
    // A missing version only reads as 0.
    checkShapes<Dravo::GetModuleList>({
        {"{}", "[]", 1},
        {R"([{"version":2}])", "-", 0, 0, "Type is not convertible to string"},
        {R"([{"version":3,"module":"scaler"},{}])", "-", 0, 0, "Type is not convertible to string"},
        {R"([{"version":3,"module":null}])", "-", 0, 0, "Type is not convertible to string"},
        {R"([{"module":3}])", "-", 0, 0, "Type is not convertible to string"},
    });
    // A null "result" stores 0 with success, while a text cannot be read as int.
    checkShapes<Dravo::GetWithParameterLOSRestoreUSBDataValidation>({
        {"null", "0", 1},
        {R"("ok")", "-", 0, 0, "Type is not convertible to int"},
    });
}

// Uses Over::Projector like the table, with "0" as the answer.
TEST(SystemQueryCommands, EmptyLogEntryIsSentAsEmptyText)
{
    Bench bench(Over::Projector);
    bench.comm->replyResult(parse("0"));
    // An empty entry is not dropped: the "value" member is still sent, as empty text, and the
    // command succeeds.
    const Outcome outcome = bench.run(std::make_shared<Fw::SetProjectorLogEntry>(std::string()));
    EXPECT_EQ(outcome.params(), parse(R"({"code":"LOG","value":""})"));
    EXPECT_EQ(outcome.successes, 1);
}

} // namespace
} // namespace HandlerBench
