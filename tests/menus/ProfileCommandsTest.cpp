// Profile commands over the fake projector, the params each sends by its
// context, and what each makes of the answers it may get; file names the
// projector reports are kept as bare names.

#include "ServiceRows.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace HandlerBench {
namespace {

using Dravo::ProfileExportCmd;
using Dravo::ProfileInfo;
using Dravo::QueryProfileCmd;
using Dravo::RestoreProfileCmd;
using Dravo::SetProfileBackupCmd;

// Writes one profile as "(idx date name)", with "empty" after the index when the flag is set. An
// empty profile with no date or name gives "(2 empty  )", whose two spaces come from the empty
// date and the empty name.
std::string render(const ProfileInfo& p)
{
    return "(" + std::to_string(p.idx) + (p.empty ? " empty " : " ") + p.date + " " + p.name + ")";
}

Reader profiles()
{
    // The reader gets each command as its base type and casts it back to the one the row built, so
    // a row that pairs this reader with another command throws std::bad_cast.
    return [](const Fw::Cmd& cmd) -> std::string {
        const auto& get = dynamic_cast<const Dravo::GetProfileList&>(cmd);
        // "-" marks an answer that set no result, such as an object where a list is expected. It
        // keeps that apart from "[]", an empty list that was set.
        if (!get.isResultSet())
            return "-";
        std::string text;
        for (const ProfileInfo& p : get.getResult())
            text += render(p);
        return "[" + text + "]";
    };
}

Reader queryItems()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        std::string text;
        // getItems is reached through a const_cast on the reference the reader is given. Items
        // print "recommended" and "enabled" only when those flags are true.
        for (const auto& item : const_cast<QueryProfileCmd&>(dynamic_cast<const QueryProfileCmd&>(cmd)).getItems()) {
            text += "(" + std::to_string(item.idx) + " " + item.name + (item.recommended ? " recommended" : "") +
                    (item.enabled ? " enabled" : "") + ")";
        }
        return "[" + text + "]";
    };
}

Reader backupName()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        // The name is quoted even when it is empty, so a backup with no name from the projector
        // reads "''".
        return "'" +
               const_cast<SetProfileBackupCmd&>(dynamic_cast<const SetProfileBackupCmd&>(cmd))
                   .getBackendProvidedBackupFileName() +
               "'";
    };
}

Reader exportName()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        const std::string name = const_cast<ProfileExportCmd&>(dynamic_cast<const ProfileExportCmd&>(cmd))
                                     .getBackendProvidedProfileFileName();
        // Unlike the backup reader, an empty export name prints "-". So a name that was never
        // stored cannot be mistaken for a stored one.
        return name.empty() ? "-" : "'" + name + "'";
    };
}

ProfileInfo profile(int idx, const std::string& name)
{
    // Every profile made here has the same fixed date and is not empty. Only the index and the
    // name vary between rows.
    return ProfileInfo{idx, false, "2024-05-01", name};
}

std::vector<Row> profileRows()
{
    // Each row names a command, the method it calls, its params, how it waits and a canned answer.
    // withStored adds a reader and its expected texts. The backup row turns "/media/usb/all-1.bak"
    // into 'all-1.bak', and the export row turns "export/profile-2.prof" into 'profile-2.prof'.
    // Both keep only the last path part.
    return {
        withStored(setRow(dravoName("GetProfileList"), maker<Dravo::GetProfileList>(), "profile:getList", "[]",
                      Wait::Callback, R"([{"idx":1,"name":"Day","date":"2024-05-01","empty":false},{"idx":2}])"),
               profiles(), "[(1 2024-05-01 Day)(2 empty  )]", "-"),
        setRow(dravoName("SetProfileCreate"), maker<Dravo::SetProfileCreate>(profile(3, "Evening")),
               "profile:backup", R"({"type":"local","name":"Evening","idx":3})", Wait::Callback),
        setRow(dravoName("SetProfileRename"), maker<Dravo::SetProfileRename>(profile(3, "Night")), "profile:rename",
               R"([3,"Night"])", Wait::Callback),
        setRow(dravoName("SetProfileDelete"), maker<Dravo::SetProfileDelete>(3), "profile:clear", "[3]",
               Wait::Callback),
        setRow(dravoName("SetProfileRestore"), maker<Dravo::SetProfileRestore>(3), "profile:restore", "[3]",
               Wait::Callback),
        setRow(dravoName("SetProfileImportFromUsb"), maker<Dravo::SetProfileImportFromUsb>(profile(4, "usb.prof")),
               "profile:import", R"({"type":"usb","filename":"usb.prof","idx":4})", Wait::Callback),
        withStored(setRow(dravoName("SetProfileBackupCmd"), maker<SetProfileBackupCmd>(std::string("all.bak")),
                      "profile:backupFile", R"(["all.bak"])", Wait::Unconditional, R"("/media/usb/all-1.bak")"),
               backupName(), "'all-1.bak'", "''"),
        withStored(setRow(dravoName("ProfileExportCmd"),
                      maker<ProfileExportCmd>(2, ProfileExportCmd::ExportToRemote, std::string("mine.prof")),
                      "profile:export", R"({"type":"remote","idx":2})", Wait::Callback,
                      R"("export/profile-2.prof")"),
               exportName(), "'profile-2.prof'", "-", Store::WithSuccess),
        withStored(setRow(dravoName("QueryProfileCmd"), maker<QueryProfileCmd>(QueryProfileCmd::QueryLocal, 2),
                      "profile:query", R"({"type":"local","idx":2})", Wait::Unconditional,
                      R"([{"idx":4,"name":"Colour"},{"idx":5,"name":"Lens","recommended":false,"enabled":false}])"),
               queryItems(), "[(4 Colour recommended enabled)(5 Lens)]", "[]"),
        setRow(dravoName("RestoreProfileCmd"),
               maker<RestoreProfileCmd>(RestoreProfileCmd::RestoreLocal, 2, std::list<int>{5, 7}),
               "profile:restore", R"({"type":"local","idx":2,"items":[5,7]})", Wait::Unconditional),
    };
}

// Builds the table's tests from profileRows, run over the projector.
HANDLER_TABLE_TESTS_OVER(ProfileTable, profileRows, Over::Projector)

// The params of each command by its context. "null" params are written as
// null, not as an empty list.
TEST(ProfileCommands, ParamsByContext)
{
    // Enum values out of every named range reach each command's branch for an unknown context or
    // mode.
    const auto badQuery = static_cast<QueryProfileCmd::QueryContext>(7);
    const auto badRestore = static_cast<RestoreProfileCmd::RestoreContext>(5);
    const auto badMode = static_cast<ProfileExportCmd::ProfileExportMode>(9);
    struct Case {
        const char* what;
        std::shared_ptr<Fw::Cmd> cmd;
        const char* params;
    };
    // The cases show how each command treats a context it does not know. A query sends null, and a
    // restore sends only its items, or null when it has none. An export sends an empty type. A
    // query whose context does not fit its argument gets idx -1 or filename "".
    const std::vector<Case> cases = {
        {"query a USB file by name", std::make_shared<QueryProfileCmd>(QueryProfileCmd::QueryUsbFile, "day.prof"),
         R"({"type":"usb","filename":"day.prof"})"},
        {"query a stored profile by index", std::make_shared<QueryProfileCmd>(QueryProfileCmd::QueryLocal, 3),
         R"({"type":"local","idx":3})"},
        {"query a remote file by name", std::make_shared<QueryProfileCmd>(QueryProfileCmd::QueryRemoteFile, "r.prof"),
         R"({"type":"remote","filename":"r.prof"})"},
        {"query the local store with a name: the index is -1",
         std::make_shared<QueryProfileCmd>(QueryProfileCmd::QueryLocal, "day.prof"), R"({"type":"local","idx":-1})"},
        {"query a USB file with an index: the name is empty",
         std::make_shared<QueryProfileCmd>(QueryProfileCmd::QueryUsbFile, 3), R"({"type":"usb","filename":""})"},
        {"query in an unknown context", std::make_shared<QueryProfileCmd>(badQuery, 3), "null"},
        {"restore items of a stored profile",
         std::make_shared<RestoreProfileCmd>(RestoreProfileCmd::RestoreLocal, 2, std::list<int>{5, 7}),
         R"({"type":"local","idx":2,"items":[5,7]})"},
        {"restore a whole stored profile: no items",
         std::make_shared<RestoreProfileCmd>(RestoreProfileCmd::RestoreLocal, 2, std::list<int>()),
         R"({"type":"local","idx":2})"},
        {"restore items of a USB file, in the caller's order",
         std::make_shared<RestoreProfileCmd>(RestoreProfileCmd::RestoreUsbFile, "a.prof", std::list<int>{9, 1}),
         R"({"type":"usb","filename":"a.prof","items":[9,1]})"},
        {"restore items in an unknown context",
         std::make_shared<RestoreProfileCmd>(badRestore, 1, std::list<int>{4}), R"({"items":[4]})"},
        {"restore nothing in an unknown context", std::make_shared<RestoreProfileCmd>(badRestore, 1, std::list<int>()),
         "null"},
        {"export to USB", std::make_shared<ProfileExportCmd>(1, ProfileExportCmd::ExportToUsb, "mine.prof"),
         R"({"type":"usb","idx":1})"},
        {"export in an unknown mode", std::make_shared<ProfileExportCmd>(2, badMode, ""), R"({"type":"","idx":2})"},
        {"create sends only the index and the name",
         std::make_shared<Dravo::SetProfileCreate>(ProfileInfo{6, true, "2024-05-01", "Stage"}),
         R"({"type":"local","name":"Stage","idx":6})"},
        {"a backup file by its desired name", std::make_shared<SetProfileBackupCmd>("my backup.bak"),
         R"(["my backup.bak"])"},
    };
    // One bench serves every case. The fake answers each request with a null result, so each run
    // ends and only the params sent are checked.
    Bench bench;
    bench.comm->replyResult(Json::Value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = bench.run(c.cmd);
        // Each command must send exactly one request; otherwise params() below would compare the
        // wrong one.
        ASSERT_EQ(outcome.sent.size(), 1u);
        EXPECT_EQ(outcome.params(), parse(c.params));
        // isMember is true for a member whose value is null. This catches a request that leaves
        // params out when it should write null.
        EXPECT_TRUE(outcome.request().request.isMember("params")) << outcome.request().text;
    }
}

// File names the projector reports are kept as bare names: whatever folder,
// separator or control character the projector puts in, the name never points
// a caller outside its own folder.
TEST(ProfileCommands, ReportedFileNamesAreBareNames)
{
    const std::vector<Shape> backups = {
        {R"("all.bak")", "'all.bak'", 1},
        {"null", "''", 1},
        {R"("../../home/user/.bashrc")", "'.bashrc'", 1},
        {R"("C:\\profiles\\day.bak")", "'day.bak'", 1},
        {R"("/media/usb/")", "''", 1},
        {R"("..")", "''", 1},
        {R"("bad\u0001na\u001fme\u007f.bak")", "'badname.bak'", 1},
        {"true", "'true'", 1},
        {"5", "''", 0, 0, "Type is not convertible to string"},
        {"[]", "''", 0, 0, "Type is not convertible to string"},
    };
    checkShapes(maker<SetProfileBackupCmd>(std::string("all.bak")), backupName(), backups);

    // Export answers that are not text, such as 5, null or an object, leave no name, so the reader
    // shows "-". Unlike the backup shapes, they list no error text.
    const std::vector<Shape> exports = {
        {R"("profile-2.prof")", "'profile-2.prof'", 1},
        {R"("/tmp/../../etc/passwd")", "'passwd'", 1},
        {R"("a/b\\c.prof")", "'c.prof'", 1},
        {"5", "-", 0},
        {"null", "-", 0},
        {R"({"name":"x.prof"})", "-", 0},
    };
    checkShapes(maker<ProfileExportCmd>(2, ProfileExportCmd::ExportToRemote, std::string("mine.prof")), exportName(),
                exports);
    // Read only for a caller that waits for success.
    checkShapes(maker<ProfileExportCmd>(2, ProfileExportCmd::ExportToRemote, std::string("mine.prof")), exportName(),
                {{R"("profile-2.prof")", "-", 0}}, Calls::FailureOnly);
}

TEST(ProfileCommands, ListAndQueryAnswerShapes)
{
    // A null list reads as an empty result, but an object or a string sets none. A list with a
    // non-object entry, [{"idx":1},5], also sets none, and its fourth field is 1. An idx given as
    // text throws on conversion.
    checkShapes(maker<Dravo::GetProfileList>(), profiles(),
                {
                    {"null", "[]", 1},
                    {"[]", "[]", 1},
                    {R"([{"idx":3,"empty":true,"name":"Spare"}])", "[(3 empty  Spare)]", 1},
                    {"{}", "-", 0},
                    {R"("profiles")", "-", 0},
                    {R"([{"idx":1},5])", "-", 0, 1},
                    {R"([{"idx":"one"}])", "-", 0, 0, "Type is not convertible to int"},
                });
    // Missing fields fall back to idx 0, an empty name, and recommended and enabled both true, as
    // [{}] shows. "recommended":0 turns its flag off, while "enabled":"yes" keeps it on. An object
    // or a list with a non-object entry yields no items.
    checkShapes(maker<QueryProfileCmd>(QueryProfileCmd::QueryUsbFile, std::string("day.prof")), queryItems(),
                {
                    {"[]", "[]", 1},
                    {"null", "[]", 1},
                    {R"([{"idx":4,"name":"Colour"}])", "[(4 Colour recommended enabled)]", 1},
                    {R"([{}])", "[(0  recommended enabled)]", 1},
                    {R"([{"idx":1,"recommended":0,"enabled":"yes"}])", "[(1  enabled)]", 1},
                    {R"({"idx":4})", "[]", 0, 1},
                    {R"([{"idx":4},7])", "[]", 0, 1},
                    {R"([{"idx":4,"name":3}])", "[]", 0, 0, "Type is not convertible to string"},
                    {R"([{"idx":"4"}])", "[]", 0, 0, "Type is not convertible to int"},
                });
}

// A restore reports only success or failure; an answer without "result"
// carries the projector's error object in the failure's third text.
TEST(ProfileCommands, RestoreFailureCarriesTheProjectorsError)
{
    Bench bench;
    // The reply holds only an error object and no "result", which sends the restore down its
    // failure path.
    bench.comm->reply(parse(R"({"error":{"code":-32001,"message":"Profile 2 is empty"}})"));
    const Outcome outcome =
        bench.run(std::make_shared<RestoreProfileCmd>(RestoreProfileCmd::RestoreLocal, 2, std::list<int>{5}));
    EXPECT_EQ(outcome.failures, 1);
    // "response" marks a failure that came from the projector's answer, not from sending the
    // request.
    EXPECT_EQ(outcome.failureKind, "response");
    EXPECT_NE(outcome.failureResponse.find("Profile 2 is empty"), std::string::npos) << outcome.failureResponse;
    // The failure's request text must be the same request the bench recorded, so a caller can log
    // both halves.
    EXPECT_EQ(outcome.failureRequest, outcome.request().text);
}

} // namespace
} // namespace HandlerBench
