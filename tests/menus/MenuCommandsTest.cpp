// Menu commands over the fake projector: a menu read as a tree, menu item
// values and actions, the menu watches, favourites and the profile submenu's
// icons; then the answer tests of the two value setters, the tree's
// ownership and the icons' answer shapes.

#include "ServiceRows.h"

#include "dravo/commands/services/MenuItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace HandlerBench {
namespace {

using Dravo::MenuCmd;
using Dravo::MenuItem;
using TextSet = Dravo::MenuSetCmd<std::string>;
using IntSet = Dravo::MenuSetCmd<int>;

// The tree a MenuCmd holds: its code and its number of rows.
Reader menuTree()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        auto& menu = const_cast<MenuCmd&>(dynamic_cast<const MenuCmd&>(cmd));
        if (!menu.isResultSet())
            return "-";
        const std::shared_ptr<MenuItem> root = menu.getResult();
        return root->data(MenuItem::CodeRole).toString().toStdString() + " rows" + std::to_string(root->rowCount());
    };
}

// The value of a text setter and whether the projector accepted it.
Reader textValue()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        const auto& set = dynamic_cast<const TextSet&>(cmd);
        return "'" + set.getValue() + "' " + (set.isAccepted() ? "accepted" : "not accepted");
    };
}

Reader icons()
{
    return [](const Fw::Cmd& cmd) -> std::string {
        const auto& get = dynamic_cast<const Dravo::GetProfileSubmenuIcons&>(cmd);
        if (!get.isResultSet())
            return "-";
        std::string text;
        for (const auto& [code, icon] : get.getResult())
            text += (text.empty() ? "" : ",") + code + "=" + icon;
        return "{" + text + "}";
    };
}

std::vector<Row> menuRows()
{
    const Row textSet =
        withStored(setRow(Fw::typeName<TextSet>(), maker<TextSet>(std::string("NET+HOST"), std::string("proj-1")),
                          "control:set", R"({"code":"NET+HOST","value":"proj-1"})", Wait::Unconditional,
                          R"({"value":"proj-1b"})"),
                   textValue(), "'proj-1b' accepted", "'Not now' not accepted");
    return {
        withStored(setRow(dravoName("MenuCmd"), maker<MenuCmd>(std::string("MMM+MAIN"), true), "menu:get",
                      R"({"code":"MMM+MAIN","addListener":true})", Wait::Unconditional,
                      R"({"code":"MMM+MAIN","label":"Main","items":[{"code":"IMG"},{"type":302,"code":"PROF"}]})"),
               menuTree(), "MMM+MAIN rows2"),
        setRow(Fw::typeName<IntSet>(), maker<IntSet>(std::string("IMG+BRT"), 5), "control:set",
               R"({"code":"IMG+BRT","value":5})", Wait::Unconditional, R"({"code":"IMG+BRT","value":5})"),
        textSet,
        setRow(dravoName("SetMenuAction"), maker<Dravo::SetMenuAction>(std::string("MMM+RSET")), "control:set",
               R"({"code":"MMM+RSET","value":null})", Wait::Callback),
        watchRow(dravoName("WatchMenuItem"),
                 maker<Dravo::WatchMenuItem>(std::string("IMG+BRT"), std::string("DravoDevice_WatchMenuItem"), true),
                 "control:addListener", R"({"code":"IMG+BRT","sendNow":true})"),
        watchRow(dravoName("WatchDropDownList"), maker<Dravo::WatchDropDownList>(std::string("SOR"), true),
                 "control:addListener", R"({"code":"SOR","sendNow":true})"),
        setRow(dravoName("SetAddFavorite"), maker<Dravo::SetAddFavorite>(std::string("IMG+BRT")),
               "menu:addFavorite", R"({"code":"IMG+BRT"})", Wait::Callback),
        setRow(dravoName("SetDeleteFavorite"), maker<Dravo::SetDeleteFavorite>(std::string("IMG+BRT")),
               "menu:deleteFavorite", R"({"code":"IMG+BRT"})", Wait::Callback),
        setRow(dravoName("SetFavoritesList"),
               maker<Dravo::SetFavoritesList>(std::vector<std::string>{"IMG+BRT", "IMG+CONT"}), "menu:setFavorites",
               R"({"code":["IMG+BRT","IMG+CONT"]})", Wait::Callback),
        setRow(dravoName("DoClearFavorites"), maker<Dravo::DoClearFavorites>(), "menu:clearFavorites", "[]",
               Wait::Callback),
        withStored(setRow(dravoName("GetProfileSubmenuIcons"), maker<Dravo::GetProfileSubmenuIcons>(), "menu:get",
                      R"({"code":"MMM+PROF"})", Wait::Callback,
                      R"({"items":[{"code":"P1","icon":"day.png"},{"code":"P1","icon":"other.png"},
                                   {"code":"P2","icon":"night.png"}]})"),
               icons(), "{P1=day.png,P2=night.png}"),
        watchRow(dravoName("WatchProfileMenuNode"), watchMaker<Dravo::WatchProfileMenuNode>("MMM+PROF"),
                 "control:addListener", R"({"code":"MMM+PROF","sendNow":true})"),
    };
}

HANDLER_TABLE_TESTS_OVER(MenuTable, menuRows, Over::Projector)

// A menu action and a favourites list with no codes still send every member.
TEST(MenuCommands, NullActionValueAndEmptyFavouritesAreSent)
{
    Bench bench;
    bench.comm->replyResult(parse("0"));
    const Outcome action = bench.run(std::make_shared<Dravo::SetMenuAction>(std::string("MMM+RSET")));
    EXPECT_NE(action.request().text.find(R"("value":null)"), std::string::npos) << action.request().text;
    const Outcome empty = bench.run(std::make_shared<Dravo::SetFavoritesList>(std::vector<std::string>()));
    EXPECT_EQ(empty.params(), parse(R"({"code":[]})"));
    EXPECT_EQ(empty.successes, 1);
}

// The int setter succeeds only on an echo of its own code and value, and only
// for a caller with a success function; anything else calls nothing.
TEST(MenuCommands, IntSetterEchoTest)
{
    const auto brightness = [] { return std::make_shared<IntSet>("IMG+BRT", 5); };
    const Reader untouched = [](const Fw::Cmd& cmd) {
        const auto& set = dynamic_cast<const IntSet&>(cmd);
        return set.getCode() + "=" + std::to_string(set.getValue());
    };
    checkShapes(brightness, untouched,
                {
                    {R"({"code":"IMG+BRT","value":5})", "IMG+BRT=5", 1},
                    {R"({"code":"IMG+BRT","value":6})", "IMG+BRT=5", 0},
                    {R"({"value":5})", "IMG+BRT=5", 0},
                    {R"({"code":"IMG+BRT"})", "IMG+BRT=5", 0},
                    {R"({"code":"img+brt","value":5})", "IMG+BRT=5", 0},
                    {R"({"code":"IMG+BRT ","value":5})", "IMG+BRT=5", 0},
                    {R"({"code":"IMG+BRT","value":null})", "IMG+BRT=5", 0},
                    {"null", "IMG+BRT=5", 0},
                    {R"("IMG+BRT")", "IMG+BRT=5", 0, 1}, // no report of a value at all
                    {R"({"code":"IMG+BRT","value":"5"})", "IMG+BRT=5", 0, 0, "Type is not convertible to int"},
                });
    // Without a success function the echo is not even read.
    checkShapes(brightness, untouched,
                {
                    {R"({"code":"IMG+BRT","value":5})", "IMG+BRT=5", 0},
                    {R"({"code":"IMG+BRT","value":"5"})", "IMG+BRT=5", 0},
                },
                Calls::FailureOnly);
}

// The text setter writes the projector's answer back into its value: the
// reported value (accepted) or the error message (not accepted). Its flag
// never says accepted while the value is not the reported one.
TEST(MenuCommands, TextSetterWritesTheAnswerBack)
{
    struct Case {
        const char* answer; // the whole response
        const char* stored;
        int successes;
        int failures;
        const char* raises;
    };
    const std::vector<Case> cases = {
        {R"({"result":{"value":"proj-2"}})", "'proj-2' accepted", 1, 0, ""},
        {R"({"result":{"value":true}})", "'true' accepted", 1, 0, ""},
        {R"({"error":{"code":-32000,"message":"Name too long"}})", "'Name too long' not accepted", 0, 1, ""},
        {R"({"error":{"code":-32000}})", "'wanted' not accepted", 0, 1, ""},
        {R"({"error":{"message":"Refused"},"result":{"value":"proj-2"}})", "'Refused' not accepted", 0, 1, ""},
        {R"({"error":"busy"})", "'wanted' not accepted", 0, 1, ""},
        {R"({"jsonrpc":"2.0"})", "'wanted' not accepted", 0, 0, ""},
        {R"({"result":"proj-2"})", "'wanted' not accepted", 0, 1, ""},
        {R"({"result":{"value":7}})", "'wanted' not accepted", 0, 0, "Type is not convertible to string"},
        {R"({"result":{}})", "'wanted' not accepted", 0, 0, "Type is not convertible to string"},
        {R"({"result":null})", "'wanted' not accepted", 0, 0, "Type is not convertible to string"},
        {R"({"error":{"message":42}})", "'wanted' not accepted", 0, 0, "Type is not convertible to string"},
    };
    Bench bench;
    const Reader reader = textValue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each command was accepted once before, so a later answer that
        // cannot be read shows in its flag.
        auto cmd = std::make_shared<TextSet>("NET+HOST", "wanted");
        cmd->setAccepted(true);
        bench.comm->reply(parse(c.answer));
        std::string raised;
        Outcome outcome;
        try {
            outcome = bench.run(cmd);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(reader(*cmd), c.stored);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, c.failures);
        if (c.failures) {
            EXPECT_EQ(outcome.failureKind, "response");
        }
    }
}

// The tree is shared by the command and whoever took it, and goes with the
// last of them: nobody deletes it by hand, and a command whose result nobody
// takes does not keep it alive past itself.
TEST(MenuCommands, MenuTreeGoesWithItsLastHolder)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"code":"MMM+MAIN","items":[{"code":"A"},{"code":"B"}]})"));

    std::weak_ptr<MenuItem> untaken;
    {
        auto cmd = std::make_shared<MenuCmd>("MMM+MAIN", false);
        EXPECT_EQ(bench.run(cmd, Calls::None).successes, 0);
        untaken = cmd->getResult();
        EXPECT_FALSE(untaken.expired());
    }
    bench.comm->clear(); // the bench's record of the request holds the command too
    EXPECT_TRUE(untaken.expired());

    std::shared_ptr<MenuItem> taken;
    std::weak_ptr<MenuItem> copied;
    {
        auto cmd = std::make_shared<MenuCmd>("MMM+MAIN", false);
        EXPECT_EQ(bench.run(cmd).successes, 1);
        taken = cmd->getResult();
        MenuCmd copy(*cmd);
        copied = copy.getResult();
        EXPECT_EQ(copied.lock(), taken);
    }
    bench.comm->clear();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->rowCount(), 2);
    taken.reset();
    EXPECT_TRUE(copied.expired());

    // An answer without "result" stores nothing.
    bench.comm->replyError();
    auto failed = std::make_shared<MenuCmd>("MMM+NONE", false);
    EXPECT_EQ(bench.run(failed).failures, 1);
    EXPECT_FALSE(failed->isResultSet());
    EXPECT_THROW(failed->getResult(), Fw::Exceptions::CmdResultNotAvailableException);
}

TEST(MenuCommands, MenuWithoutItemsGivesARootWithItsTexts)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"code":"MMM+EMPTY","label":"Empty"})"));
    auto cmd = std::make_shared<MenuCmd>("MMM+EMPTY", true);
    EXPECT_EQ(bench.run(cmd).successes, 1);
    const std::shared_ptr<MenuItem> root = cmd->getResult();
    EXPECT_EQ(root->rowCount(), 0);
    EXPECT_EQ(root->data(MenuItem::LabelRole), QVariant(QStringLiteral("Empty")));
    EXPECT_EQ(root->data(MenuItem::HelpRole), QVariant(QString()));
    EXPECT_EQ(root->data(MenuItem::IconRole), QVariant(QString()));
}

TEST(MenuCommands, SubmenuIconAnswerShapes)
{
    checkShapes(maker<Dravo::GetProfileSubmenuIcons>(), icons(),
                {
                    {"null", "{}", 1},
                    {"{}", "{}", 1},
                    {R"({"items":[{"code":"P1"},{"icon":"x.png"}]})", "{=x.png,P1=}", 1},
                    {R"([{"code":"P1","icon":"a.png"}])", "-", 0},
                    {R"("MMM+PROF")", "-", 0},
                    {R"({"items":{"code":"P1"}})", "-", 0, 1},
                    {R"({"items":[{"code":"P1","icon":"a.png"},"P2"]})", "-", 0, 1},
                    {R"({"items":[{"code":"P1","icon":3}]})", "-", 0, 0, "Type is not convertible to string"},
                });
}

} // namespace
} // namespace HandlerBench
