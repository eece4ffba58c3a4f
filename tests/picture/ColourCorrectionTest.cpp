// Colour correction: every class of the group, its request, answer, wait rule
// and failure, then the list of correction modes.

#include "RowRunner.h"

#include <gtest/gtest.h>

using namespace DispatchTest;
using namespace Tavrenna::DravoDevice;

namespace {

// Returns a check that casts the command back to GetColorCorrectionModeList, requires a stored
// result and compares it with want entry by entry. An ASSERT inside the lambda leaves only the
// lambda, so a size mismatch ends the check but not the calling test.
std::function<void(const std::shared_ptr<Cmd>&)> storesModes(std::vector<PropertiesItem> want)
{
    // want is captured by value, so the check stays valid after storesModes returns, even though
    // the table builds it from a temporary brace list.
    return [want](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<GetColorCorrectionModeList>(command);
        ASSERT_TRUE(get && get->isResultSet());
        const auto& got = get->getResult();
        // The sizes are asserted equal first, so the loop below cannot index past the end of got.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].idx, want[i].idx);
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_EQ(got[i].icon, want[i].icon);
            EXPECT_EQ(got[i].hint, want[i].hint);
        }
    };
}

// ROW turns Class into a string, so the row's label is the class name exactly as spelled. K picks
// the Installed kind that installedRow checks the row against.
#define ROW(K, Class, c) installedRow<Installed::K, Class>(#Class, c)

std::vector<Row> colourCorrectionRows()
{
    // The second mode in this answer has no icon or hint. Its expected item {1, "Manual", "", ""}
    // shows that missing members are stored as empty strings rather than failing the read.
    return {
        {"GetColorCorrectionModeList", key<GetColorCorrectionModeList>(), maker<GetColorCorrectionModeList>(),
         "control:getProperties", code("CCA+SLCT"),
         object({{"list", array({object({{"idx", 0}, {"text", "Off"}, {"icon", "off.png"}, {"hint", "none"}}),
                                 object({{"idx", 1}, {"text", "Manual"}})})}}),
         OnResult::Success, storesModes({{0, "Off", "off.png", "none"}, {1, "Manual", "", ""}}),
         WaitRule::Unconditional, Reported::ResponseFailure},
        ROW(GET_INT, GetColorCorrectionMode, "CCA+SLCT"),
        ROW(SET_INT, SetColorCorrectionMode, "CCA+SLCT"),
        {"SetShowColourPattern", key<SetShowColourPattern>(), maker<SetShowColourPattern>(4), "control:set",
         codeValue("CCA+PATT", 4), EMPTY_OBJECT, OnResult::Success, nullptr, WaitRule::Callback,
         Reported::ResponseFailure},
        {"WatchShowColourPattern", key<WatchShowColourPattern>(), watchMaker<WatchShowColourPattern>(false),
         "control:addListener", listen("CCA+PATT", false), EMPTY_OBJECT, OnResult::Success, nullptr,
         WaitRule::Callback, Reported::WatchRegistration, true},
        ROW(GET_INT, GetColorCorrectionRedX, "CCA+RDPX"),
        ROW(GET_INT, GetColorCorrectionRedY, "CCA+RDPY"),
        ROW(GET_INT, GetColorCorrectionGreenX, "CCA+GNPX"),
        ROW(GET_INT, GetColorCorrectionGreenY, "CCA+GNPY"),
        ROW(GET_INT, GetColorCorrectionBlueX, "CCA+BLPX"),
        ROW(GET_INT, GetColorCorrectionBlueY, "CCA+BLPY"),
        ROW(GET_INT, GetColorCorrectionWhiteX, "CCA+WHPX"),
        ROW(GET_INT, GetColorCorrectionWhiteY, "CCA+WHPY"),
        ROW(SET_INT, SetColorCorrectionRedX, "CCA+RDPX"),
        ROW(SET_INT, SetColorCorrectionRedY, "CCA+RDPY"),
        ROW(SET_INT, SetColorCorrectionGreenX, "CCA+GNPX"),
        ROW(SET_INT, SetColorCorrectionGreenY, "CCA+GNPY"),
        ROW(SET_INT, SetColorCorrectionBlueX, "CCA+BLPX"),
        ROW(SET_INT, SetColorCorrectionBlueY, "CCA+BLPY"),
        ROW(SET_INT, SetColorCorrectionWhiteX, "CCA+WHPX"),
        ROW(SET_INT, SetColorCorrectionWhiteY, "CCA+WHPY"),
    };
}

#undef ROW

TEST(ColourCorrectionTable, EveryClassSendsItsRequestWaitsAndReportsByItsKind)
{
    const std::vector<Row> rows = colourCorrectionRows();
    // The count catches a row dropped from or added to the table: the mode list, mode get and set,
    // the pattern set and watch, 8 coordinate gets and 8 sets make 21.
    EXPECT_EQ(rows.size(), 21u);
    checkRows(rows);
}

TEST(ColourCorrectionCases, ModeListWithoutEntriesIsEmptyAndStillASuccess)
{
    // Each case pairs an answer with the list it must leave stored. Every case is still expected
    // to count as exactly one success.
    struct Case {
        const char* label;
        Json::Value result;
        std::vector<PropertiesItem> items;
    };
    // A null answer and an answer without "list" both store an empty list. In the last case an
    // entry without idx is stored with idx 0, and one without text keeps empty text: {3,"","",""}
    // and {0,"Auto","",""}.
    const std::vector<Case> cases = {
        {"empty list", object({{"list", Json::Value(Json::arrayValue)}}), {}},
        {"no list", object({{"value", 2}}), {}},
        {"null result", Json::Value(), {}},
        {"only idx, no idx", object({{"list", array({object({{"idx", 3}}), object({{"text", "Auto"}})})}}),
         {{3, "", "", ""}, {0, "Auto", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Rig per case keeps one case's queued answer and recorded requests away from the
        // next.
        Rig rig;
        rig.communicator->answerWith(Answer::result(c.result));
        Outcome outcome;
        auto command = std::make_shared<GetColorCorrectionModeList>();
        run(rig, key<GetColorCorrectionModeList>(), command, outcome.both());
        EXPECT_EQ(outcome.successes, 1);
        // storesModes only builds the check, so it is called at once on this case's command.
        storesModes(c.items)(command);
    }
}

TEST(ColourCorrectionCases, ModeListIsStoredWithoutAnyCallback)
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(object({{"list", array({object({{"idx", 1}})})}})));
    auto command = std::make_shared<GetColorCorrectionModeList>();
    // No callbacks are given, yet the list must still be stored. GetConvergence and
    // GetWhiteEdgeBlending read nothing in that situation.
    run(rig, key<GetColorCorrectionModeList>(), command, CmdResultCallbacks());
    ASSERT_TRUE(command->isResultSet());
    EXPECT_EQ(command->getResult().size(), 1u);
}

TEST(ColourCorrectionCases, CoordinatesTravelUnchanged)
{
    Rig rig;
    // The one queued answer serves both runs below. The Set run is judged only by the request it
    // sends.
    rig.communicator->answerWith(Answer::result(valueResult(312)));
    Outcome outcome;
    auto red = std::make_shared<GetColorCorrectionRedX>();
    run(rig, key<GetColorCorrectionRedX>(), red, outcome.both());
    // 312 comes back exactly as answered, with no scaling of the coordinate.
    EXPECT_EQ(red->getResult(), 312);
    run(rig, key<SetColorCorrectionWhiteY>(), std::make_shared<SetColorCorrectionWhiteY>(-5), outcome.both());
    // The negative value -5 is sent unchanged under CCA+WHPY. Both sides pass through compact
    // before they are compared.
    EXPECT_EQ(compact(rig.communicator->last().request["params"]), compact(codeValue("CCA+WHPY", -5)));
}

} // namespace
