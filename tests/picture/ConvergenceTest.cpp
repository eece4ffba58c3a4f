// Convergence: every class of the group, its request, answer, wait rule and
// failure, then the convergence grid as it is read and written.

#include "RowRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
using namespace Tavrenna::DravoDevice;

namespace {

// Builds the {"x","y"} object that each input or colour position takes in the grid JSON, both sent
// and read.
Json::Value point(const Json::Value& x, const Json::Value& y)
{
    return object({{"x", x}, {"y", y}});
}

// Input positions are JSON integers, colour positions JSON reals.
Json::Value cornerJson(int n)
{
    // For n = 1 this gives input (1,2), red (1.5,1.25), green (-2.5,1.0) and blue (0.125,-1.0).
    // Members that depend on n let the tests tell corners apart.
    return object({{"input", point(n, n + 1)},
                   {"red", point(n + 0.5, 1.25)},
                   {"green", point(-2.5, double(n))},
                   {"blue", point(0.125, double(-n))}});
}

// This is the struct twin of cornerJson(n), with the same numbers and colorPoints in red, green,
// blue order. A corner(n) that is written must therefore come out as cornerJson(n), and one that
// is read must match corner(n).
EConvergenceCorner corner(int n)
{
    EConvergenceCorner c;
    c.input = {n, n + 1};
    c.colorPoints = {{n + 0.5f, 1.25f}, {-2.5f, float(n)}, {0.125f, float(-n)}};
    return c;
}

// Width 1920 and height 1080 match gridParams. errorMessage is filled in, yet gridParams has no
// member for it, so the full-params comparisons show it is not sent.
ConvergenceSettings grid(int numPoints, std::vector<EConvergenceCorner> points)
{
    ConvergenceSettings g;
    g.numPoints = numPoints;
    g.width = 1920;
    g.height = 1080;
    g.points = std::move(points);
    g.errorMessage = "never sent";
    return g;
}

// grid() sets no algorithm, but the params expected on the wire carry "keystone".
Json::Value gridParams(int numPoints, std::initializer_list<Json::Value> points)
{
    return object({{"algorithm", "keystone"},
                   {"numPoints", numPoints},
                   {"width", 1920},
                   {"height", 1080},
                   {"points", array(points)}});
}

// The input is compared exactly. The colours are compared with EXPECT_FLOAT_EQ, which allows a few
// units in the last place, and exactly three colours are required before the loop indexes them.
void expectCorner(const EConvergenceCorner& got, const EConvergenceCorner& want)
{
    EXPECT_EQ(got.input, want.input);
    ASSERT_EQ(got.colorPoints.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(got.colorPoints[i].first, want.colorPoints[i].first) << "colour " << i;
        EXPECT_FLOAT_EQ(got.colorPoints[i].second, want.colorPoints[i].second) << "colour " << i;
    }
}

// Captures by copy because the check is run later, from the row. It checks only numPoints, the
// corner count and an empty errorMessage; corner values are covered by the grid tests.
std::function<void(const std::shared_ptr<Cmd>&)> storesGrid(int numPoints, size_t corners)
{
    return [=](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<GetConvergence>(command);
        ASSERT_TRUE(get && get->isResultSet());
        EXPECT_EQ(get->getResult().numPoints, numPoints);
        EXPECT_EQ(get->getResult().points.size(), corners);
        EXPECT_EQ(get->getResult().errorMessage, "");
    };
}

// An answer with "error" keeps the device's message in the result.
void keepsRefusal(const std::shared_ptr<Cmd>& command)
{
    // Used as the row's checkFailed. A refusal stores its message with no points, so no partial
    // grid is left beside the message.
    auto get = std::dynamic_pointer_cast<GetConvergence>(command);
    ASSERT_TRUE(get && get->isResultSet());
    EXPECT_EQ(get->getResult().errorMessage, "Command refused");
    EXPECT_TRUE(get->getResult().points.empty());
}

#define ROW(K, Class, c) installedRow<Installed::K, Class>(#Class, c)

// In registration order.
std::vector<Row> convergenceRows()
{
    // The answer announces numPoints 4 but carries one corner. storesGrid(4, 1) expects both to be
    // kept, so the read does not match the corner count to numPoints.
    Row getGrid{"GetConvergence", key<GetConvergence>(), maker<GetConvergence>(), "geometry:getConvergence",
                Json::Value(), object({{"numPoints", 4}, {"width", 10}, {"height", 20}, {"points", array({cornerJson(1)})}}),
                OnResult::Success, storesGrid(4, 1), WaitRule::Callback, Reported::ResponseFailure};
    // checkFailed is assigned after construction. In this table it is the only row that carries
    // such a check.
    getGrid.checkFailed = keepsRefusal;
    return {
        ROW(GET_INT, GetCvaConvergenceCorner, "CVA+CORN"),
        ROW(GET_INT, GetCvaConvergenceColor, "CVA+COLR"),
        ROW(GET_INT, GetCvaConvergenceStepSize, "CVA+STEP"),
        ROW(SET_INT, SetCvaConvergenceResetCorner, "CVA+RSTC"),
        ROW(DO, DoCvaConvergenceResetZero, "CVA+RSTZ"),
        ROW(DO, DoCvaConvergenceResetFactory, "CVA+RSTF"),
        ROW(DO, DoCvaConvergenceResetPosition, "CVA+RSTP"),
        ROW(SET_INT, SetCvaConvergenceSave, "CVA+SAVE"),
        ROW(GET_INT, GetCvaConvergenceFCTA, "CVA+FCTA"),
        ROW(GET_INT, GetCvaConvergenceEnableRed, "CVA+ENRD"),
        ROW(GET_INT, GetCvaConvergenceEnableGreen, "CVA+ENGN"),
        ROW(GET_INT, GetCvaConvergenceEnableBlue, "CVA+ENBL"),
        ROW(SET_INT, SetConvergenceEnable, "COV+ENAB"),
        ROW(SET_INT, SetConvergenceCorner, "COV+CORN"),
        ROW(SET_INT, SetConvergenceEnableRed, "COV+ENRD"),
        ROW(SET_INT, SetConvergenceEnableGreen, "COV+ENGN"),
        ROW(SET_INT, SetConvergenceEnableBlue, "COV+ENBL"),
        ROW(SET_INT, SetConvergenceColor, "COV+COLR"),
        ROW(SET_INT, SetConvergenceSave, "COV+SAVE"),
        ROW(GET_INT, GetConvergenceMoveHorizontal, "COV+HORZ"),
        ROW(SET_INT, SetConvergenceMoveHorizontal, "COV+HORZ"),
        ROW(GET_INT, GetConvergenceMoveVertical, "COV+VERT"),
        ROW(SET_INT, SetConvergenceMoveVertical, "COV+VERT"),
        ROW(DO, DoConvergenceResetZero, "COV+RSTZ"),
        ROW(DO, DoConvergenceResetFactory, "COV+RSTF"),
        ROW(DO, DoConvergenceResetPosition, "COV+RSTP"),
        ROW(SET_INT, SetConvergenceSprite, "COV+SPRT"),
        {"WatchConvergenceSprite", key<WatchConvergenceSprite>(), watchMaker<WatchConvergenceSprite>(true),
         "control:addListener", listen("COV+SPRT", true), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::WatchRegistration, true},
        getGrid,
        {"SetConvergence", key<SetConvergence>(), maker<SetConvergence>(grid(4, {corner(1)})),
         "geometry:setConvergence", gridParams(4, {cornerJson(1)}), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::ResponseFailure},
        {"SetConvergenceReset", key<SetConvergenceReset>(), maker<SetConvergenceReset>(3), "geometry:clearSpriteShift",
         object({{"corner", 3}}), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
    };
}

#undef ROW

TEST(ConvergenceTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = convergenceRows();
    // 27 ROW entries plus the sprite watch, the grid read, the grid write and the corner reset
    // make 31.
    EXPECT_EQ(rows.size(), 31u);
    checkRows(rows);
}

// ---------------------------------------------------------------- the grid read

struct GridCase {
    // One grid answer and what it must leave stored: numPoints and width as read, and the corners
    // expected in points.
    const char* label;
    Json::Value result;
    int numPoints;
    int width;
    std::vector<EConvergenceCorner> corners;
};

TEST(ConvergenceGrid, PointsAreReadOnlyWhenTheDeviceReportsFourCorners)
{
    // An input without y is read as (0,0). That shows the missing y is stored as 0 instead of
    // failing the corner.
    EConvergenceCorner inputWithoutY = corner(0);
    inputWithoutY.input = {0, 0};
    Json::Value lacksY = cornerJson(0);
    lacksY["input"].removeMember("y");
    // A corner without green keeps red and blue in place and has green (0,0). A missing colour
    // holds its slot, so blue is not shifted forward.
    EConvergenceCorner noGreen = corner(2);
    noGreen.colorPoints[1] = {0.0f, 0.0f};
    Json::Value lacksGreen = cornerJson(2);
    lacksGreen.removeMember("green");

    // With numPoints 3 no corners are read, though three are present. With 4, all five corners are
    // kept, so there is no cap at four. Width is read whatever happens to the points, and a
    // non-array "points" stores none.
    const std::vector<GridCase> cases = {
        {"three corners reported", object({{"numPoints", 3}, {"width", 1920}, {"height", 1080},
                                          {"points", array({cornerJson(1), cornerJson(2), cornerJson(3)})}}),
         3, 1920, {}},
        {"four without points", object({{"numPoints", 4}, {"width", 1920}}), 4, 1920, {}},
        {"four with null points", object({{"numPoints", 4}, {"points", Json::Value()}}), 4, 0, {}},
        {"four with five corners", object({{"numPoints", 4}, {"width", 7},
                                           {"points", array({cornerJson(1), cornerJson(2), cornerJson(3),
                                                             cornerJson(4), cornerJson(5)})}}),
         4, 7, {corner(1), corner(2), corner(3), corner(4), corner(5)}},
        {"input without y, corner without green", object({{"numPoints", 4}, {"points", array({lacksY, lacksGreen})}}),
         4, 0, {inputWithoutY, noGreen}},
        {"points not an array", object({{"numPoints", 4}, {"points", "none"}}), 4, 0, {}},
        {"empty result", EMPTY_OBJECT, 0, 0, {}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetConvergence>();
        run(rig, key<GetConvergence>(), command, outcome.both());
        // ASSERT stops the case here if no success was reported, before an unset result is read.
        ASSERT_EQ(outcome.successes, 1);
        ASSERT_TRUE(command->isResultSet());
        const ConvergenceSettings& got = command->getResult();
        EXPECT_EQ(got.numPoints, c.numPoints);
        EXPECT_EQ(got.width, c.width);
        // A successful read leaves errorMessage empty in every case.
        EXPECT_EQ(got.errorMessage, "");
        ASSERT_EQ(got.points.size(), c.corners.size());
        for (size_t i = 0; i < c.corners.size(); ++i)
            expectCorner(got.points[i], c.corners[i]);
    }
}

// With only a failure function set, even a good answer is not read and no callback runs.
TEST(ConvergenceGrid, WithoutASuccessFunctionTheAnswerIsNotRead)
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(object({{"numPoints", 4}, {"points", array({cornerJson(1)})}})));
    Outcome outcome;
    auto command = std::make_shared<GetConvergence>();
    run(rig, key<GetConvergence>(), command, outcome.failureOnly());
    EXPECT_FALSE(command->isResultSet());
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(ConvergenceGrid, TheDevicesErrorMessageIsKeptWhicheverCallbackIsSet)
{
    // An error answer stores its message and an empty point list whether the success or the
    // failure function was given. Only the failure function is called, so with success-only
    // nothing is reported.
    for (bool successOnly : {false, true}) {
        SCOPED_TRACE(successOnly ? "success function only" : "failure function only");
        Rig rig;
        rig.communicator->answerWith(Answer::error("Convergence not available"));
        Outcome outcome;
        auto command = std::make_shared<GetConvergence>();
        run(rig, key<GetConvergence>(), command, successOnly ? outcome.successOnly() : outcome.failureOnly());
        ASSERT_TRUE(command->isResultSet());
        EXPECT_EQ(command->getResult().errorMessage, "Convergence not available");
        EXPECT_TRUE(command->getResult().points.empty());
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_EQ(outcome.failures, successOnly ? 0 : 1);
    }
}

TEST(ConvergenceGrid, AnErrorWithoutAMessageCannotBeReadAsText)
{
    Rig rig;
    // The "error" here is an object with only a code. Reading it as text throws out of run before
    // either callback is reached.
    rig.communicator->answerWith(Answer::message(object({{"error", object({{"code", -32000}})}})));
    Outcome outcome;
    auto command = std::make_shared<GetConvergence>();
    try {
        run(rig, key<GetConvergence>(), command, outcome.both());
        FAIL() << "the read error leaves the handler";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Type is not convertible to string");
    }
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

// ---------------------------------------------------------------- the grid written

TEST(ConvergenceGrid, TheWrittenGridCarriesNumPointsUnchangedAndPointsAlways)
{
    struct Case {
        const char* label;
        ConvergenceSettings value;
        Json::Value params;
    };
    // "four announced, two given" sends numPoints 4 as set, so numPoints is not derived from the
    // corners. "no points" still sends points, as an empty array.
    const std::vector<Case> cases = {
        {"no points", grid(0, {}), gridParams(0, {})},
        {"four announced, two given", grid(4, {corner(1), corner(2)}), gridParams(4, {cornerJson(1), cornerJson(2)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        Outcome outcome;
        run(rig, key<SetConvergence>(), std::make_shared<SetConvergence>(c.value), outcome.both());
        EXPECT_EQ(compact(rig.communicator->last().request["params"]), compact(c.params));
        EXPECT_EQ(outcome.successes, 1);
    }
}

TEST(ConvergenceGrid, ACornerWithFewerThanThreeColoursIsWrittenWithZeroForTheMissingOnes)
{
    // shortCorner keeps only red and noColours has none. Each missing colour is sent as (0.0,
    // 0.0), so both corners still carry red, green and blue.
    EConvergenceCorner shortCorner = corner(1);
    shortCorner.colorPoints.resize(1);
    EConvergenceCorner noColours = corner(2);
    noColours.colorPoints.clear();
    Json::Value first = cornerJson(1);
    first["green"] = point(0.0, 0.0);
    first["blue"] = point(0.0, 0.0);
    Json::Value second = cornerJson(2);
    second["red"] = point(0.0, 0.0);
    second["green"] = point(0.0, 0.0);
    second["blue"] = point(0.0, 0.0);

    Rig rig;
    Outcome outcome;
    run(rig, key<SetConvergence>(), std::make_shared<SetConvergence>(grid(4, {shortCorner, noColours})),
        outcome.both());
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), compact(gridParams(4, {first, second})));
}

TEST(ConvergenceGrid, RealsGoOutAsTheSinglePrecisionValueTheCornerHolds)
{
    // 0.1 has no exact binary form: what is sent is the single-precision value
    // widened, whatever digits the writer prints for it.
    EConvergenceCorner c = corner(0);
    c.colorPoints[0] = {0.1f, -0.3f};
    Rig rig;
    Outcome outcome;
    run(rig, key<SetConvergence>(), std::make_shared<SetConvergence>(grid(4, {c})), outcome.both());
    const Json::Value red = rig.communicator->last().request["params"]["points"][0]["red"];
    // Equality is exact against the float widened to double. The literal 0.1 would not match,
    // because the stored float differs from it.
    EXPECT_EQ(red["x"].asDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(red["y"].asDouble(), static_cast<double>(-0.3f));
    // Input coordinates stay JSON integers, while the colours go out as reals.
    EXPECT_EQ(rig.communicator->last().request["params"]["points"][0]["input"]["x"].type(), Json::intValue);
}

TEST(ConvergenceGrid, TheSpriteWatchGivenAnotherWatchSendsNothing)
{
    Rig rig;
    Outcome outcome;
    // A WatchWarpList is passed under the sprite watch's key. run hands back the same object, and
    // the communicator records no request.
    auto other = std::make_shared<WatchWarpList>("WRP+SLCTList", true);
    EXPECT_EQ(run(rig, key<WatchConvergenceSprite>(), other, outcome.both()), other);
    EXPECT_EQ(rig.communicator->count(), 0u);
}

} // namespace
