// Edge blending: every class of the group, its request, answer, wait rule and
// failure, then the white and black blends as they are written and read.

#include "PictureRows.h"

#include <gtest/gtest.h>

using namespace PictureTest;
using namespace Tavrenna::DravoDevice;

namespace {

// max and maxPercent default to 0, so side("top", 6) is a side with only its width set.
EdgeBlendValues side(const char* edge, int width, int max = 0, int maxPercent = 0)
{
    return EdgeBlendValues{edge, width, max, maxPercent};
}

// Builds the "edge" object as it is sent: each side keyed by its name, holding only its width. A
// repeated name overwrites the earlier entry through edge[name].
Json::Value widths(std::initializer_list<std::pair<const char*, int>> sides)
{
    Json::Value edge(Json::objectValue);
    for (const auto& [name, width] : sides)
        edge[name] = object({{"width", width}});
    return edge;
}

BlackEdgeBlendValues black()
{
    // blackParams expects the zones {-1, 0, 25} as [null, 0, 25], so -1 is sent as null. The 300
    // here does not appear in those params.
    return BlackEdgeBlendValues{{side("left", 4, 90, 20), side("top", 6)}, 300, {-1, 0, 25}};
}

Json::Value whiteParams(bool preview)
{
    // Only the widths 12 and 34 appear. The max 100/200 and maxPercent 50/60 held by white() are
    // not sent.
    return object({{"preview", preview}, {"edge", widths({{"left", 12}, {"right", 34}})}});
}

Json::Value blackParams(bool preview)
{
    // The edge object carries widths only, and the first zone, -1 in black(), is expected as null.
    return object({{"preview", preview},
                   {"edge", widths({{"left", 4}, {"top", 6}})},
                   {"offset", object({{"zones", array({Json::Value(), 0, 25})}})}});
}

std::vector<EdgeBlendValues> white()
{
    return {side("left", 12, 100, 50), side("right", 34, 200, 60)};
}

// All four fields are compared position by position, so the same sides in another order count as
// different. The read test relies on this to check the fixed side order.
bool sameSides(const std::vector<EdgeBlendValues>& a, const std::vector<EdgeBlendValues>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].edge != b[i].edge || a[i].width != b[i].width || a[i].max != b[i].max
            || a[i].maxPercent != b[i].maxPercent)
            return false;
    }
    return true;
}

std::function<void(const std::shared_ptr<Cmd>&)> storesSides(std::vector<EdgeBlendValues> want)
{
    // Casts back to GetWhiteEdgeBlending and compares its stored sides with want through
    // sameSides, order included.
    return [want](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<GetWhiteEdgeBlending>(command);
        ASSERT_TRUE(get && get->isResultSet());
        EXPECT_TRUE(sameSides(get->getResult(), want));
    };
}

// In registration order.
std::vector<Row> edgeBlendingRows()
{
    // In the GetWhiteEdgeBlending answer, right comes before left, while white() lists left then
    // right. The read therefore orders sides itself, and it keeps max and maxPercent, which the
    // writes drop.
    return {
        inlineWatchRow<WatchEdgeBlendingList>("WatchEdgeBlendingList", "control:addListener", listen("EBL+SLCT", true)),
        inlineWatchRow<WatchWhiteEdgeBlending>("WatchWhiteEdgeBlending", "geometry:addListener",
                                         listenerParams("geometry:notifyEdgeBlendW")),
        installedRow<Installed::SET_INT, SetEdgeBlending>("SetEdgeBlending", "EBL+SLCT"),
        installedRow<Installed::GET_INT, GetEdgeBlending>("GetEdgeBlending", "EBL+SLCT"),
        inlineWatchRow<WatchEdgeBlending>("WatchEdgeBlending", "control:addListener", listen("EBL+SLCT", true)),
        {"GetWhiteEdgeBlending", key<GetWhiteEdgeBlending>(), maker<GetWhiteEdgeBlending>(),
         "geometry:getEdgeBlendW", Json::Value(),
         object({{"edge", object({{"right", object({{"width", 34}, {"max", 200}, {"maxPercent", 60}})},
                                  {"left", object({{"width", 12}, {"max", 100}, {"maxPercent", 50}})}})}}),
         OnResult::Success, storesSides(white()), WaitRule::Callback, Reported::ResponseFailure},
        {"SetWhiteEdgeBlending", key<SetWhiteEdgeBlending>(), maker<SetWhiteEdgeBlending>(white()),
         "geometry:setEdgeBlendW", whiteParams(false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        {"SetWhiteEdgeBlendingPreview", key<SetWhiteEdgeBlendingPreview>(), maker<SetWhiteEdgeBlendingPreview>(white()),
         "geometry:setEdgeBlendW", whiteParams(true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        inlineWatchRow<WatchBlackEdgeBlending>("WatchBlackEdgeBlending", "geometry:addListener",
                                         listenerParams("geometry:notifyEdgeBlendB")),
        inlineWatchRow<WatchWhiteBlackEdgeBlendLink>("WatchWhiteBlackEdgeBlendLink", "control:addListener",
                                               listen("EBB+LINK", true)),
        {"SetWhiteBlackEdgeBlendLink", key<SetWhiteBlackEdgeBlendLink>(), maker<SetWhiteBlackEdgeBlendLink>(false),
         "control:set", codeValue("EBB+LINK", false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure, true},
        {"SetBlackEdgeBlending", key<SetBlackEdgeBlending>(), maker<SetBlackEdgeBlending>(black()),
         "geometry:setEdgeBlendB", blackParams(false), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        {"SetBlackEdgeBlendingPreview", key<SetBlackEdgeBlendingPreview>(), maker<SetBlackEdgeBlendingPreview>(black()),
         "geometry:setEdgeBlendB", blackParams(true), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        inlineWatchRow<WatchAutoBlackTestPattern>("WatchAutoBlackTestPattern", "control:addListener",
                                            listen("EBB+PATT", true)),
        installedRow<Installed::SET_INT, SetBlackEdgeBlend>("SetBlackEdgeBlend", "EBB+SLCT"),
        installedRow<Installed::GET_INT, GetBlackEdgeBlend>("GetBlackEdgeBlend", "EBB+SLCT"),
        inlineWatchRow<WatchBlackEdgeBlend>("WatchBlackEdgeBlend", "control:addListener", listen("EBB+SLCT", true)),
    };
}

TEST(EdgeBlendingTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = edgeBlendingRows();
    // 17 rows in registration order; the count catches one dropped or added without the table
    // being updated.
    EXPECT_EQ(rows.size(), 17u);
    checkRows(rows);
}

// ---------------------------------------------------------------- writing

template <typename C, typename V>
Json::Value paramsSent(const V& value)
{
    // Runs one command of class C built from value on a fresh Rig with no answer queued. It
    // expects exactly one success and returns the params of the last request.
    Rig rig;
    Outcome outcome;
    run(rig, key<C>(), std::make_shared<C>(value), outcome.both());
    EXPECT_EQ(outcome.successes, 1);
    return rig.communicator->last().request["params"];
}

TEST(EdgeBlendingCases, NoSidesSendNullEdgeAndNoZonesAnEmptyList)
{
    // With no sides, edge is sent as null rather than as an empty object. With no zones, zones is
    // sent as an empty array, and 77 is absent from the params.
    EXPECT_EQ(compact(paramsSent<SetWhiteEdgeBlending>(std::vector<EdgeBlendValues>{})),
              compact(object({{"edge", Json::Value()}, {"preview", false}})));
    EXPECT_EQ(compact(paramsSent<SetBlackEdgeBlending>(BlackEdgeBlendValues{{}, 77, {}})),
              compact(object({{"edge", Json::Value()},
                              {"offset", object({{"zones", Json::Value(Json::arrayValue)}})},
                              {"preview", false}})));
}

TEST(EdgeBlendingCases, ASideNamedTwiceKeepsItsLaterWidth)
{
    // "top" named twice keeps its later width, 25 rather than 10, and "left" keeps 3.
    EXPECT_EQ(compact(paramsSent<SetWhiteEdgeBlendingPreview>(
                  std::vector<EdgeBlendValues>{side("top", 10), side("left", 3), side("top", 25)})),
              compact(object({{"edge", widths({{"top", 25}, {"left", 3}})}, {"preview", true}})));
}

TEST(EdgeBlendingCases, PreviewTwinsDifferOnlyInThePreviewFlag)
{
    // ::white() reaches the helper function, because the local variable named white hides it.
    Json::Value white = paramsSent<SetWhiteEdgeBlending>(::white());
    Json::Value whitePreview = paramsSent<SetWhiteEdgeBlendingPreview>(::white());
    EXPECT_FALSE(white["preview"].asBool());
    EXPECT_TRUE(whitePreview["preview"].asBool());
    white.removeMember("preview");
    whitePreview.removeMember("preview");
    EXPECT_EQ(compact(white), compact(whitePreview));

    Json::Value blackSent = paramsSent<SetBlackEdgeBlending>(black());
    Json::Value blackPreview = paramsSent<SetBlackEdgeBlendingPreview>(black());
    blackSent.removeMember("preview");
    blackPreview.removeMember("preview");
    EXPECT_EQ(compact(blackSent), compact(blackPreview));
}

// The failure report names the preview class itself, not SetBlackEdgeBlending, even though both
// send the same method.
TEST(EdgeBlendingCases, AFailingPreviewNamesItsOwnClass)
{
    Rig rig;
    rig.communicator->answerWith(Answer::error("no preview"));
    Outcome outcome;
    run(rig, key<SetBlackEdgeBlendingPreview>(), std::make_shared<SetBlackEdgeBlendingPreview>(black()),
        outcome.both());
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.cmdTypeName, "class Tavrenna::DravoDevice::SetBlackEdgeBlendingPreview");
}

TEST(EdgeBlendingCases, TheLinkIsSentAsABoolean)
{
    for (bool linked : {true, false}) {
        // The link value must be a JSON bool for both states, not a number.
        const Json::Value value = paramsSent<SetWhiteBlackEdgeBlendLink>(linked)["value"];
        EXPECT_TRUE(value.isBool());
        EXPECT_EQ(value.asBool(), linked);
    }
}

// ---------------------------------------------------------------- reading

TEST(EdgeBlendingCases, WhiteReadNeedsEdgeAndKeepsTheSidesInTheirFixedOrder)
{
    struct Case {
        const char* label;
        Json::Value result;
        bool stored;
        std::vector<EdgeBlendValues> sides;
    };
    // Cases: "top only" and "empty edge" are both stored and succeed. "bottom before left" is
    // stored as left then bottom, and the unknown "middle" is dropped. Without "edge" nothing is
    // stored and neither callback runs.
    const std::vector<Case> cases = {
        {"top only", object({{"edge", object({{"top", object({{"width", 10}})}})}}), true, {side("top", 10)}},
        {"empty edge", object({{"edge", EMPTY_OBJECT}}), true, {}},
        {"bottom before left", object({{"edge", object({{"bottom", object({{"width", 2}})},
                                                         {"left", object({{"width", 1}})},
                                                         {"middle", object({{"width", 9}})}})}}),
         true, {side("left", 1), side("bottom", 2)}},
        {"no edge", EMPTY_OBJECT, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetWhiteEdgeBlending>();
        run(rig, key<GetWhiteEdgeBlending>(), command, outcome.both());
        // Only stored reads report success; no case reports a failure.
        EXPECT_EQ(command->isResultSet(), c.stored);
        EXPECT_EQ(outcome.successes, c.stored ? 1 : 0);
        EXPECT_EQ(outcome.failures, 0);
        if (command->isResultSet())
            EXPECT_TRUE(sameSides(command->getResult(), c.sides));
    }
}

TEST(EdgeBlendingCases, WhiteReadWithOnlyAFailureFunctionReadsNothing)
{
    // With only a failure function, the answer is not read and no callback runs.
    Rig rig;
    rig.communicator->answerWith(Answer::result(object({{"edge", widths({{"left", 5}})}})));
    Outcome outcome;
    auto command = std::make_shared<GetWhiteEdgeBlending>();
    run(rig, key<GetWhiteEdgeBlending>(), command, outcome.failureOnly());
    EXPECT_FALSE(command->isResultSet());
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
}

TEST(EdgeBlendingCases, AWidthThatIsNoNumberLeavesTheReadWithTheReadError)
{
    Rig rig;
    // The width is the string "5", not a number. The read throws std::runtime_error out of run and
    // stores nothing.
    rig.communicator->answerWith(Answer::result(object({{"edge", object({{"left", object({{"width", "5"}})}})}})));
    Outcome outcome;
    auto command = std::make_shared<GetWhiteEdgeBlending>();
    EXPECT_THROW(run(rig, key<GetWhiteEdgeBlending>(), command, outcome.both()), std::runtime_error);
    EXPECT_FALSE(command->isResultSet());
}

} // namespace
