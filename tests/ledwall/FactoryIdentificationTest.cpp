// Module highlight, tile identification and the registrations of the factory
// notification watches: one row per class, then the highlight patterns and
// the items sent.

#include "LedWallRows.h"

#include <gtest/gtest.h>

using namespace LedWallTest;
namespace Dv = Tavrenna::DravoDevice;

namespace {

Row frelmatorWatch(const char* label, std::string typeName, std::function<std::shared_ptr<Cmd>()> make,
                   const char* notifyMethod)
{
    return Row(label, std::move(typeName), std::move(make), "frelmator:addListener",
               object({{"notifyMethod", notifyMethod}, {"sendNow", false}}), Json::Value(Json::objectValue),
               OnResult::Success, nullptr, WaitRule::Callback, Reported::WatchRegistration, true);
}

std::vector<Row> factoryIdentificationRows()
{
    // The expected item carries no colour because pattern 3 is neither 4 nor 0. The first list,
    // {7}, does not appear in what is sent, while {0, 2} goes out as "module" and "F1:0" as "id".
    const Dv::ModuleHighlight highlight{{7}, {0, 2}, "F1:0", 3, "#123456"};
    // The id is empty and the expected item's id is "all:all", so an empty id goes out as
    // "all:all". The colour is sent as given, with no pattern to decide on.
    const Dv::TileIdentify identify{{7}, {1}, "", "#00FF00"};
    // Each of the four watches differs only in its class and notify method. The false given to
    // watchMaker matches the sendNow false that frelmatorWatch expects in the addListener params.
    return {
        methodRow<Dv::SetModuleHighlight>("highlight", maker<Dv::SetModuleHighlight>(highlight),
                                          "pavonisFactory:setModuleHighlight",
                                          parse(R"([{"id":"F1:0","pattern":3,"module":[0,2]}])"), Json::Value(),
                                          WaitRule::Unconditional),
        methodRow<Dv::SetTileIdentify>("identify", maker<Dv::SetTileIdentify>(identify),
                                       "pavonisFactory:setTileIdentify",
                                       parse(R"([{"id":"all:all","colorCode":"#00FF00","module":[1]}])"), Json::Value(),
                                       WaitRule::Unconditional),
        frelmatorWatch("highlight watch", key<Dv::WatchModuleHighlight>(), watchMaker<Dv::WatchModuleHighlight>(false),
                       "pavonisFactory:notifyHighlight"),
        frelmatorWatch("verification watch", key<Dv::WatchFactoryVerification>(),
                       watchMaker<Dv::WatchFactoryVerification>(false), "pavonisFactory:notifyFactoryVerification"),
        frelmatorWatch("info watch", key<Dv::WatchGenericInfoDisplaying>(),
                       watchMaker<Dv::WatchGenericInfoDisplaying>(false), "pavonisFactory:notifyGenericInfoDisplaying"),
        frelmatorWatch("identify watch", key<Dv::WatchTileIdentify>(), watchMaker<Dv::WatchTileIdentify>(false),
                       "pavonisFactory:notifyIdentify"),
    };
}

} // namespace

// One test covers every row, so a new class of this group needs only a row in
// factoryIdentificationRows.
TEST(FactoryIdentification, EachClassSendsItsRequestAndReportsByItsRule)
{
    checkRows(factoryIdentificationRows());
}

// Patterns 4 and 0 are shown as pattern 5 in white and in black; any other
// pattern goes out without a colour, whatever colour the value holds.
TEST(FactoryIdentification, HighlightPatterns)
{
    struct Case {
        int pattern;
        const char* item;
    };
    const Case cases[] = {
        {4, R"({"id":"all:all","pattern":5,"colorCode":"#FFFFFF","module":[]})"},
        {0, R"({"id":"all:all","pattern":5,"colorCode":"#000000","module":[]})"},
        {5, R"({"id":"all:all","pattern":5,"module":[]})"},
        {2, R"({"id":"all:all","pattern":2,"module":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The colour "#ABCDEF" is never sent, and the first list, {1, 2}, never appears. The empty
        // id becomes "all:all" and the empty module list becomes [], as the expected items show.
        const Dv::ModuleHighlight value{{1, 2}, {}, "", c.pattern, "#ABCDEF"};
        EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetModuleHighlight>(value))),
                  compact(array({parse(c.item)})));
    }
}

TEST(FactoryIdentification, TileIdentifySendsItsColourAsItIs)
{
    // Even an empty colour goes out as "colorCode". Highlight is different: it drops the colour
    // for any pattern other than 4 and 0.
    const Dv::TileIdentify value{{3}, {}, "F2:0", ""};
    EXPECT_EQ(compact(paramsSent(std::make_shared<Dv::SetTileIdentify>(value))),
              compact(parse(R"([{"id":"F2:0","colorCode":"","module":[]}])")));
}
