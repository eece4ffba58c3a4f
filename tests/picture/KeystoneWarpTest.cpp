// Keystone and warp: every class of the group, its request, answer, wait rule
// and failure, then keystone in one and two dimensions as it is read and
// written, with and without sprites.

#include "RowRunner.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
namespace Fw = Tavrenna::Ostrabel::Device;
using namespace Tavrenna::DravoDevice;

namespace {

// Builds the {x, y} point that a 2D keystone set sends for each corner.
Json::Value xy(int x, int y)
{
    return object({{"x", x}, {"y", y}});
}

// Builds the {x, y, state} point that a 2D sprites set sends for each corner.
Json::Value xyState(int x, int y, int state)
{
    return object({{"x", x}, {"y", y}, {"state", state}});
}

// Builds a corner answer whose six members take base to base+5 in the same order as the
// KeystoneCorner fields, so cornerWithLimits(20) matches corner(20): x 20, y 21, xMin 22, xMax 23,
// yMin 24, yMax 25.
Json::Value cornerWithLimits(int base)
{
    return object({{"x", base}, {"y", base + 1}, {"xMin", base + 2}, {"xMax", base + 3}, {"yMin", base + 4},
                   {"yMax", base + 5}});
}

// The struct twin of cornerWithLimits; the aggregate order is x, y, xMin, xMax, yMin, yMax, the
// order sameCorner compares.
KeystoneCorner corner(int base)
{
    return KeystoneCorner{base, base + 1, base + 2, base + 3, base + 4, base + 5};
}

Keystone2dSettings keystone2d()
{
    // Corners at bases 10, 20, 30 and 40 in the order topLeft, topRight, bottomRight, bottomLeft,
    // so topLeft is corner(10).
    return Keystone2dSettings{corner(10), corner(20), corner(30), corner(40)};
}

Keystone2dSpritesSettings sprites2d()
{
    // Each triple is x, y and state, matching the xyState points expected in the
    // SetKeystone2dSprites row.
    return Keystone2dSpritesSettings{{1, 2, 0}, {3, 4, 1}, {5, 6, 2}, {7, 8, 3}};
}

bool sameCorner(const KeystoneCorner& a, const KeystoneCorner& b)
{
    // All six fields are compared, limits included, so a read that dropped or swapped a limit
    // fails here.
    return a.x == b.x && a.y == b.y && a.xMin == b.xMin && a.xMax == b.xMax && a.yMin == b.yMin && a.yMax == b.yMax;
}

void expectKeystone(const Keystone2dSettings& got, const Keystone2dSettings& want)
{
    // Each corner gets its own expectation and label, so a mismatch names the corner that differs.
    EXPECT_TRUE(sameCorner(got.topLeft, want.topLeft)) << "topLeft";
    EXPECT_TRUE(sameCorner(got.topRight, want.topRight)) << "topRight";
    EXPECT_TRUE(sameCorner(got.bottomRight, want.bottomRight)) << "bottomRight";
    EXPECT_TRUE(sameCorner(got.bottomLeft, want.bottomLeft)) << "bottomLeft";
}

// Returns the row's stored-value check; want is captured by value because the check runs long
// after this function returns.
std::function<void(const std::shared_ptr<Cmd>&)> stores2d(Keystone2dSettings want)
{
    return [want](const std::shared_ptr<Cmd>& command) {
        // A command of another class casts to null, so a row wired to the wrong class fails the
        // assertion instead of dereferencing null; ASSERT_TRUE is usable here because the lambda
        // returns void.
        auto get = std::dynamic_pointer_cast<GetKeystone2d>(command);
        ASSERT_TRUE(get && get->isResultSet());
        expectKeystone(get->getResult(), want);
    };
}

std::function<void(const std::shared_ptr<Cmd>&)> stores1d(int min, int max, int value, std::string mode)
{
    // All four expected values, mode included, are captured by copy for the same reason as in
    // stores2d.
    return [=](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<GetKeystone1d>(command);
        ASSERT_TRUE(get && get->isResultSet());
        EXPECT_EQ(get->getResult().min, min);
        EXPECT_EQ(get->getResult().max, max);
        EXPECT_EQ(get->getResult().value, value);
        EXPECT_EQ(get->getResult().mode, mode);
    };
}

// The full answer for GetKeystone2d, whose corners equal keystone2d() member by member.
Json::Value allCorners()
{
    return object({{"topLeft", cornerWithLimits(10)},
                   {"topRight", cornerWithLimits(20)},
                   {"bottomRight", cornerWithLimits(30)},
                   {"bottomLeft", cornerWithLimits(40)}});
}

// In registration order.
std::vector<Row> keystoneWarpRows()
{
    // All three warp watches are expected to send this one listener request.
    const Json::Value warpListen = listen("WRP+SLCT", true);
    // GetKeystone2d sends only the mode and expects all six values of each corner back, while
    // SetKeystone2d given the same keystone2d() sends only x and y, e.g. topLeft as {10, 11} with
    // its limits 12 to 15 left out. GetKeystone1d built with "V" asks for mode V yet stores the
    // answered mode H. SetKeystone1d sends only mode and value out of {-50, 50, 7, "V"}, and
    // DoResetKeystoneCorrection sends a null value.
    return {
        installedRow<Installed::SET_INT, Fw::SetWarp>("SetWarp", "WRP+SLCT"),
        installedRow<Installed::GET_INT, Fw::GetWarp>("GetWarp", "WRP+SLCT"),
        {"WatchWarp", key<Fw::WatchWarp>(), watchMaker<Fw::WatchWarp>(true), "control:addListener", warpListen,
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"WatchWarpEnabled", key<Fw::WatchWarpEnabled>(), watchMaker<Fw::WatchWarpEnabled>(true),
         "control:addListener", warpListen, EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::WatchRegistration, true},
        {"WatchWarpList", key<WatchWarpList>(), watchMaker<WatchWarpList>(true), "control:addListener", warpListen,
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true},
        {"GetKeystone2d", key<GetKeystone2d>(), maker<GetKeystone2d>(), "geometry:getKeystone",
         object({{"mode", "2D"}}), object({{"points", allCorners()}}), OnResult::Success, stores2d(keystone2d()),
         WaitRule::Callback, Reported::ResponseFailure},
        {"SetKeystone2d", key<SetKeystone2d>(), maker<SetKeystone2d>(keystone2d()), "geometry:setKeystone",
         object({{"mode", "2D"},
                 {"points", object({{"topLeft", xy(10, 11)},
                                    {"topRight", xy(20, 21)},
                                    {"bottomRight", xy(30, 31)},
                                    {"bottomLeft", xy(40, 41)}})}}),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"SetKeystone2dSprites", key<SetKeystone2dSprites>(), maker<SetKeystone2dSprites>(sprites2d()),
         "sprites:setKeystone",
         object({{"mode", "2D"},
                 {"points", object({{"topLeft", xyState(1, 2, 0)},
                                    {"topRight", xyState(3, 4, 1)},
                                    {"bottomRight", xyState(5, 6, 2)},
                                    {"bottomLeft", xyState(7, 8, 3)}})}}),
         EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback, Reported::ResponseFailure},
        {"GetKeystone1d", key<GetKeystone1d>(), maker<GetKeystone1d>(std::string("V")), "geometry:getKeystone",
         object({{"mode", "V"}}), object({{"min", -50}, {"max", 50}, {"value", 5}, {"mode", "H"}}),
         OnResult::Success, stores1d(-50, 50, 5, "H"), WaitRule::Callback, Reported::ResponseFailure},
        {"SetKeystone1d", key<SetKeystone1d>(), maker<SetKeystone1d>(Keystone1dSettings{-50, 50, 7, "V"}),
         "geometry:setKeystone", object({{"mode", "V"}, {"value", 7}}), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::ResponseFailure},
        {"SetKeystone1dSprites", key<SetKeystone1dSprites>(),
         maker<SetKeystone1dSprites>(Keystone1dSpritesSettings{7, "H", 2}), "sprites:setKeystone",
         object({{"mode", "H"}, {"value", 7}, {"state", 2}}), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::ResponseFailure},
        {"DoResetKeystoneCorrection", key<DoResetKeystoneCorrection>(), maker<DoResetKeystoneCorrection>(),
         "control:set", codeValue("WRP+KRST", Json::Value()), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::ResponseFailure},
    };
}

TEST(KeystoneWarpTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = keystoneWarpRows();
    // Two warp integer rows, three warp watches, six keystone rows and the reset make 12.
    EXPECT_EQ(rows.size(), 12u);
    checkRows(rows);
}

// ---------------------------------------------------------------- reading

// How a Get with a conditional read treats one answer with "result".
struct ReadCase {
    // Names the case in the trace and, for the 2D read, picks its expected settings from a map.
    const char* label;
    Json::Value result;
    bool stored; // and success called; otherwise neither
};

// Runs each case twice on fresh rigs. With both callbacks, the stored flag and the success count
// must follow c.stored and no failure may occur; with only a failure callback, nothing may be
// stored, even for an answer the first run stored. make gives a new command per run so the second
// run starts unset.
template <typename C>
void checkConditionalReads(const std::function<std::shared_ptr<C>()>& make, const std::vector<ReadCase>& cases,
                           const std::function<void(const C&, const ReadCase&)>& expectStored)
{
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = make();
        run(rig, key<C>(), command, outcome.both());
        // An answer the Get cannot use is neither stored nor reported, not even as a failure.
        EXPECT_EQ(command->isResultSet(), c.stored);
        EXPECT_EQ(outcome.successes, c.stored ? 1 : 0);
        EXPECT_EQ(outcome.failures, 0);
        // Checking isResultSet as well keeps a wrong flag from leading to getResult on an unset
        // command.
        if (c.stored && command->isResultSet())
            expectStored(*command, c);

        // Without a success function nothing is read, stored or reported.
        Rig quiet;
        quiet.communicator->answerWith(Answer::result(c.result));
        Outcome none;
        auto unread = make();
        // failureOnly leaves out the success function, which is the condition the checks below
        // test.
        run(quiet, key<C>(), unread, none.failureOnly());
        EXPECT_FALSE(unread->isResultSet());
        EXPECT_EQ(none.successes + none.failures, 0);
    }
}

TEST(KeystoneCases, TwoDimensionalReadNeedsPointsAndFillsWhatIsThere)
{
    // Expected result when only topRight is answered: the other three corners keep their
    // value-initialized zeros.
    Keystone2dSettings topRightOnly{};
    topRightOnly.topRight = corner(20);
    // The answer below lacks xMin, so that field is expected as 0 while the other five keep 20,
    // 21, 23, 24 and 25.
    topRightOnly.topRight.xMin = 0;
    Json::Value lacksXMin = cornerWithLimits(20);
    lacksXMin.removeMember("xMin");

    // Keyed by case label so the shared checker can find the expected settings for each stored
    // case.
    const std::map<std::string, Keystone2dSettings> expected = {
        {"all four", keystone2d()}, {"empty points", Keystone2dSettings{}}, {"top right only", topRightOnly}};
    // A "points" member is enough for the read to be stored, even when it is empty or holds one
    // corner; without it, or with a null result, nothing is stored.
    checkConditionalReads<GetKeystone2d>(
        [] { return std::make_shared<GetKeystone2d>(); },
        {
            {"all four", object({{"points", allCorners()}}), true},
            {"empty points", object({{"points", EMPTY_OBJECT}}), true},
            {"top right only", object({{"points", object({{"topRight", lacksXMin}})}}), true},
            {"no points", EMPTY_OBJECT, false},
            {"null result", Json::Value(), false},
        },
        [&](const GetKeystone2d& command, const ReadCase& c) { expectKeystone(command.getResult(), expected.at(c.label)); });
}

TEST(KeystoneCases, OneDimensionalReadNeedsMaxAndKeepsTheReportedMode)
{
    // "max" alone is enough to store, with min and value zero and mode empty; without max nothing
    // is stored even though min and value are there. The answered mode H is kept although the
    // command asked for V.
    checkConditionalReads<GetKeystone1d>(
        [] { return std::make_shared<GetKeystone1d>("V"); },
        {
            {"max only", object({{"max", 10}}), true},
            {"no max", object({{"min", 1}, {"value", 5}}), false},
            {"all", object({{"min", -3}, {"max", 3}, {"value", 1}, {"mode", "H"}}), true},
        },
        [](const GetKeystone1d& command, const ReadCase& c) {
            const Keystone1dSettings& got = command.getResult();
            // Of the stored cases only "max only" expects defaults; the other one is "all".
            if (std::string(c.label) == "max only") {
                EXPECT_EQ(got.min, 0);
                EXPECT_EQ(got.max, 10);
                EXPECT_EQ(got.value, 0);
                EXPECT_EQ(got.mode, "");
            } else {
                EXPECT_EQ(got.min, -3);
                EXPECT_EQ(got.max, 3);
                EXPECT_EQ(got.value, 1);
                EXPECT_EQ(got.mode, "H");
            }
        });
}

TEST(KeystoneCases, AModeThatIsNoTextLeavesTheOneDimensionalReadWithTheReadError)
{
    Rig rig;
    // max is present, so the read goes ahead, but mode is a number where text is expected.
    rig.communicator->answerWith(Answer::result(object({{"max", 10}, {"mode", 3}})));
    Outcome outcome;
    auto command = std::make_shared<GetKeystone1d>("V");
    // The throw escapes run, as with the integer read of text, and leaves the command unset with
    // no callback at all.
    EXPECT_THROW(run(rig, key<GetKeystone1d>(), command, outcome.both()), std::runtime_error);
    EXPECT_FALSE(command->isResultSet());
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(KeystoneCases, WarpReadOfAnEmptyResultIsZero)
{
    Rig rig;
    // An empty object has no "value", yet the warp read still stores 0 and reports success instead
    // of skipping.
    rig.communicator->answerWith(Answer::result(EMPTY_OBJECT));
    Outcome outcome;
    auto command = std::make_shared<Fw::GetWarp>();
    run(rig, key<Fw::GetWarp>(), command, outcome.both());
    ASSERT_TRUE(command->isResultSet());
    EXPECT_EQ(command->getResult(), 0);
    EXPECT_EQ(outcome.successes, 1);
}

TEST(KeystoneCases, NoHandlerOfTheGroupReadsTheErrorMember)
{
    // An "error" without "message", or an "error" that is no object, is a
    // failure like any other answer without "result".
    for (const Json::Value& error : {object({{"code", 5}}), Json::Value("write failed")}) {
        Rig rig;
        // The message holds only "error" and no "result".
        rig.communicator->answerWith(Answer::message(object({{"error", error}})));
        Outcome outcome;
        // SetKeystone1d reports a ResponseFailure, so either shape counts as one failure, whereas
        // the lamp sets further down raise a failure only for an error object with a message.
        run(rig, key<SetKeystone1d>(), std::make_shared<SetKeystone1d>(), outcome.both());
        EXPECT_EQ(outcome.failures, 1);
    }
}

} // namespace
