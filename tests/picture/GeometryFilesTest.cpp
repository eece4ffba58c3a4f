// Geometry files and screen orientation: every class of the group, its
// request, answer, wait rule and failure, then the answers each one reads.

#include "RowRunner.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
using namespace Tavrenna::DravoDevice;

namespace {

// Sets the four fields one by one, moving the strings in.
GeometryShowSaveInfo showSave(int idx, std::string srcName, std::string name, std::string type)
{
    GeometryShowSaveInfo info;
    info.idx = idx;
    info.srcName = std::move(srcName);
    info.name = std::move(name);
    info.type = std::move(type);
    return info;
}

// In registration order.
std::vector<Row> geometryFileRows()
{
    // The upload path answer is a bare JSON string, and showSave answers with the number 1. Four
    // rows here use WaitRule::Unconditional.
    return {
        installedRow<Installed::SET_INT, SetScreenOrientation>("SetScreenOrientation", "SOR"),
        {"GetGeometryVersion", key<GetGeometryVersion>(), maker<GetGeometryVersion>(), "geometry:version",
         EMPTY_OBJECT, object({{"version", 3}}), OnResult::Success, stores<GetGeometryVersion>(3),
         WaitRule::Unconditional, Reported::ResponseFailure},
        {"GetGeometryGetUploadPath", key<GetGeometryGetUploadPath>(), maker<GetGeometryGetUploadPath>(),
         "geometry:getUploadPath", EMPTY_OBJECT, Json::Value("/upload/geometry"), OnResult::Success,
         stores<GetGeometryGetUploadPath>(std::string("/upload/geometry")), WaitRule::Unconditional,
         Reported::ResponseFailure},
        {"SetGeometryShowSave", key<SetGeometryShowSave>(),
         maker<SetGeometryShowSave>(showSave(2, "warp.xml", "Wall", "warp")), "geometry:showSave",
         object({{"idx", 2}, {"type", "warp"}, {"srcName", "warp.xml"}, {"name", "Wall"}}), Json::Value(1),
         OnResult::Success, nullptr, WaitRule::Unconditional, Reported::ResponseFailure},
        {"GetScreenOrientation", key<GetScreenOrientation>(), maker<GetScreenOrientation>(), "control:getProperties",
         code("SOR"), valueResult(2), OnResult::Success, stores<GetScreenOrientation>(2), WaitRule::Unconditional,
         Reported::ResponseFailure},
    };
}

TEST(GeometryFilesTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = geometryFileRows();
    // The count of 5 catches a row dropped or added without the table being updated.
    EXPECT_EQ(rows.size(), 5u);
    checkRows(rows);
}

// A Get answered with result: what it stores ("-": a read error left the
// handler, nothing stored, no callback).
template <typename C, typename V>
void checkStored(const Json::Value& result, const V& expected)
{
    SCOPED_TRACE(compact(result));
    Rig rig;
    rig.communicator->answerWith(Answer::result(result));
    Outcome outcome;
    auto command = std::make_shared<C>();
    run(rig, key<C>(), command, outcome.both());
    // ASSERT ends the helper before getResult is read on a command that stored nothing.
    ASSERT_TRUE(command->isResultSet());
    EXPECT_EQ(command->getResult(), expected);
    EXPECT_EQ(outcome.successes, 1);
}

// Expects run to throw std::runtime_error with exactly text, and afterwards no result and no
// callback. ADD_FAILURE is used instead of FAIL so the checks after the try still run.
template <typename C>
void checkReadError(const Json::Value& result, const char* text)
{
    SCOPED_TRACE(compact(result));
    Rig rig;
    rig.communicator->answerWith(Answer::result(result));
    Outcome outcome;
    auto command = std::make_shared<C>();
    try {
        run(rig, key<C>(), command, outcome.both());
        ADD_FAILURE() << "the read error leaves the handler";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), text);
    }
    EXPECT_FALSE(command->isResultSet());
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(GeometryFilesCases, VersionPathAndOrientationAsTheirAnswersCarryThem)
{
    // An empty object stores version 0, and a null answer stores an empty path. true stores the
    // path "true", and a list without a value stores orientation 0.
    checkStored<GetGeometryVersion>(EMPTY_OBJECT, 0);
    checkStored<GetGeometryVersion>(object({{"version", 3}}), 3);
    checkStored<GetGeometryGetUploadPath>(Json::Value(), std::string());
    checkStored<GetGeometryGetUploadPath>(Json::Value(true), std::string("true"));
    checkStored<GetScreenOrientation>(object({{"list", array({0, 1})}}), 0);
    // 42 and {} cannot be read as a path, and the string "3" cannot be read as a version; each
    // throws its own conversion text.
    checkReadError<GetGeometryGetUploadPath>(Json::Value(42), "Type is not convertible to string");
    checkReadError<GetGeometryGetUploadPath>(EMPTY_OBJECT, "Type is not convertible to string");
    checkReadError<GetGeometryVersion>(object({{"version", "3"}}), "Type is not convertible to int");
}

TEST(GeometryFilesCases, VersionIsStoredWithoutAnyCallback)
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(object({{"version", 5}})));
    auto command = std::make_shared<GetGeometryVersion>();
    // The version is stored even though no callbacks are given.
    run(rig, key<GetGeometryVersion>(), command, CmdResultCallbacks());
    ASSERT_TRUE(command->isResultSet());
    EXPECT_EQ(command->getResult(), 5);
}

TEST(GeometryFilesCases, ShowSaveSucceedsOnlyOnZeroOrOne)
{
    struct Case {
        Json::Value result;
        int successes;
    };
    // Answers 0, 1, true, false and null count as success. 2 and -1 report neither success nor
    // failure.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{true, 1}, Case{false, 1}, Case{2, 0}, Case{-1, 0},
                          Case{Json::Value(), 1}}) {
        SCOPED_TRACE(compact(c.result));
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        run(rig, key<SetGeometryShowSave>(), std::make_shared<SetGeometryShowSave>(), outcome.both());
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, 0);
    }
    Rig rig;
    // The string "1" is not accepted like the number 1: reading it throws out of run, and no
    // callback runs.
    rig.communicator->answerWith(Answer::result("1"));
    Outcome outcome;
    EXPECT_THROW(run(rig, key<SetGeometryShowSave>(), std::make_shared<SetGeometryShowSave>(), outcome.both()),
                 std::runtime_error);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(GeometryFilesCases, ShowSaveSendsAllFourMembersAlsoWhenEmpty)
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(0));
    Outcome outcome;
    // Empty strings are still sent, all four members appear, and idx stays a JSON integer.
    run(rig, key<SetGeometryShowSave>(), std::make_shared<SetGeometryShowSave>(showSave(0, "", "", "")),
        outcome.both());
    const Json::Value params = rig.communicator->last().request["params"];
    EXPECT_EQ(compact(params), compact(object({{"idx", 0}, {"type", ""}, {"srcName", ""}, {"name", ""}})));
    EXPECT_EQ(params["idx"].type(), Json::intValue);
}

TEST(GeometryFilesCases, OrientationSetWithoutResultReportsOnlyToAFailureFunction)
{
    // An error answer reaches the failure function only when one is set. The success function is
    // not called in either case.
    for (bool withFailure : {true, false}) {
        Rig rig;
        rig.communicator->answerWith(Answer::error("busy"));
        Outcome outcome;
        run(rig, key<SetScreenOrientation>(), std::make_shared<SetScreenOrientation>(1),
            withFailure ? outcome.both() : outcome.successOnly());
        EXPECT_EQ(outcome.failures, withFailure ? 1 : 0);
        EXPECT_EQ(outcome.successes, 0);
    }
}

} // namespace
