// Menus executed through the framework's execute operation on a device
// connected to the fake projector: a menu and its submenu read as trees,
// menu notifications reaching their watches, and a hostile menu answer nested
// far too deep.

#include "HandlerBench.h"

#include "dravo/commands/services/MenuItem.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace HandlerBench {
namespace {

using Belvane::Testing::Reply;
using CommandEndToEnd::Callbacks;
using CommandEndToEnd::codeIs;
using CommandEndToEnd::ready;
using CommandEndToEnd::Received;
using CommandEndToEnd::waitUntil;
using Dravo::MenuCmd;
using Dravo::MenuItem;

class MenuEndToEnd : public CommandEndToEnd::ConnectedDeviceTest {
protected:
    MenuEndToEnd() : ConnectedDeviceTest(142) {}

    // The projector's menus: the main menu with a locked node, a setting, a
    // drop-down list and a submenu; the submenu with one setting.
    static Json::Value menuAnswer(const Json::Value& request)
    {
        const std::string code = request["params"]["code"].asString();
        if (code == "MMM+MAIN") {
            return parse(R"({"code":"MMM+MAIN","label":"Main","help":"Top level","icon":"main.png","items":[
                {"type":302,"code":"MMM+LOCK","label":"Service","enabled":true},
                {"type":5,"code":"IMG+BRT","label":"Brightness","value":50,"min":0,"max":100},
                {"type":7,"code":"SOR","label":"Orientation","value":1,"list":[[0,"Front"],{"idx":1,"text":"Rear"}]},
                {"type":1,"code":"MMM+PICT","label":"Picture","items":[{"code":"never a row"}]}]})");
        }
        if (code == "MMM+PICT")
            return parse(R"({"code":"MMM+PICT","label":"Picture","items":[{"type":5,"code":"IMG+CONT","value":40}]})");
        return Json::Value();
    }
};

TEST_F(MenuEndToEnd, MenuAnswerBecomesATwoLevelTree)
{
    connect();
    projector.on("menu:get", Reply::resultOf(&MenuEndToEnd::menuAnswer));

    auto menu = std::make_shared<MenuCmd>("MMM+MAIN", true);
    EXPECT_EQ(execute(menu).successes(), 1);
    const auto request = projector.waitForRequest("menu:get", 5000);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->message["params"], parse(R"({"code":"MMM+MAIN","addListener":true})"));

    const std::shared_ptr<MenuItem> root = menu->getResult();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->data(MenuItem::LabelRole).toString(), "Main");
    EXPECT_EQ(root->data(MenuItem::HelpRole).toString(), "Top level");
    EXPECT_EQ(root->data(MenuItem::IconRole).toString(), "main.png");
    ASSERT_EQ(root->rowCount(), 4);
    EXPECT_EQ(root->child(0)->data(MenuItem::CodeRole).toString(), "RSQQ");
    EXPECT_EQ(root->child(0)->data(MenuItem::EnabledRole), QVariant(false));
    EXPECT_EQ(root->child(1)->data(MenuItem::ValueRole), QVariant(50));
    const auto* list = dynamic_cast<const MenuItem*>(root->child(2));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getListItems(), (MenuItem::ListItems{{0, "Front"}, {1, "Rear"}}));
    // Two levels: the submenu carries its own code, its nodes come with a
    // further read of that code.
    const QStandardItem* submenu = root->child(3);
    EXPECT_EQ(submenu->data(MenuItem::CodeRole).toString(), "MMM+PICT");
    for (int row = 0; row < root->rowCount(); ++row)
        EXPECT_EQ(root->child(row)->rowCount(), 0) << row;

    auto picture = std::make_shared<MenuCmd>(submenu->data(MenuItem::CodeRole).toString().toStdString(), false);
    EXPECT_EQ(execute(picture).successes(), 1);
    ASSERT_EQ(picture->getResult()->rowCount(), 1);
    EXPECT_EQ(picture->getResult()->child(0)->data(MenuItem::CodeRole).toString(), "IMG+CONT");

    // The tree outlives the command for the caller that keeps it, and goes
    // with that caller.
    const std::weak_ptr<MenuItem> held = root;
    menu.reset();
    EXPECT_FALSE(held.expired());
}

TEST_F(MenuEndToEnd, MenuNotificationsReachTheirWatches)
{
    connect();
    projector.on("control:addListener", Reply::result(true));

    Received<std::shared_ptr<MenuItem>> brightness;
    Received<std::shared_ptr<MenuItem>> contrast;
    Received<std::vector<Dravo::DropDownItemInfo>> orientations;
    Received<void*> profileMenu;
    // Without a matcher of their own, the watches take their own code.
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchMenuItem>("IMG+BRT", "DravoDevice_WatchMenuItem", true,
                                                              brightness.listener()))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchMenuItem>("IMG+CONT", "DravoDevice_WatchMenuItem", false,
                                                              contrast.listener()))
                  .successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchDropDownList>("SOR", true, orientations.listener())).successes(),
              1);
    EXPECT_EQ(execute(std::make_shared<Dravo::WatchProfileMenuNode>("MMM+PROF", true, profileMenu.listener(),
                                                                     codeIs("MMM+PROF")))
                  .successes(),
              1);
    ASSERT_TRUE(projector.waitForRequestCount(4, 5000));
    EXPECT_EQ(projector.requests("control:addListener")[1].message["params"],
              parse(R"({"code":"IMG+CONT","sendNow":false})"));

    projector.notify("control:notify", parse(R"({"code":"IMG+BRT","type":5,"label":"Brightness","value":60})"));
    projector.notify("control:notify", parse(R"({"code":"SOR","list":[[0,"Front"],[1,"Rear"],[2,"Ceiling"]]})"));
    projector.notify("control:notify", parse(R"({"code":"MMM+PROF","value":1})"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return brightness.values().size() == 1 && orientations.values().size() == 1 &&
                   profileMenu.values().size() == 1;
        },
        5000));
    const std::shared_ptr<MenuItem> item = brightness.values().front();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data(MenuItem::ValueRole), QVariant(60));
    EXPECT_EQ(item->data(MenuItem::LabelRole).toString(), "Brightness");
    ASSERT_EQ(orientations.values().front().size(), 3u);
    EXPECT_EQ(orientations.values().front()[2].text, "Ceiling");
    EXPECT_EQ(profileMenu.values().front(), nullptr);

    // Each notification reached only the watch of its code.
    waitUntil([] { return false; }, 30);
    EXPECT_TRUE(contrast.values().empty());
    EXPECT_EQ(brightness.values().size(), 1u);
}

// A hostile answer nested 100,000 deep is refused by the JSON reader (which
// stops at its nesting limit) and dropped: the read fails by its time-out
// without taking the process down, and the connection still serves the next
// read.
TEST_F(MenuEndToEnd, AnswerNestedTooDeepFailsCleanly)
{
    connect();
    projector.on("menu:get", Reply::silent());

    auto hostile = std::make_shared<MenuCmd>("MMM+MAIN", false);
    Callbacks callbacks;
    const auto future = device->execAsync(hostile, callbacks.both(), 1);
    const auto request = projector.waitForRequest("menu:get", 5000);
    ASSERT_TRUE(request);
    const std::string depth(100000, '[');
    const std::string text = R"({"id":)" + std::to_string(request->id) +
                             R"(,"jsonrpc":"2.0","result":{"code":"MMM+MAIN","items":)" + depth +
                             std::string(100000, ']') + "}}";
    projector.sendRaw(QByteArray::fromStdString(text).append('\0'));

    ASSERT_TRUE(ready(future, 10000));
    EXPECT_EQ(callbacks.successes(), 0);
    EXPECT_EQ(callbacks.failures(), 1);
    EXPECT_EQ(callbacks.failureType(), Fw::typeName<Fw::Exceptions::CmdTimeOutException>());
    EXPECT_FALSE(hostile->isResultSet());

    projector.on("menu:get", Reply::resultOf(&MenuEndToEnd::menuAnswer));
    auto next = std::make_shared<MenuCmd>("MMM+PICT", false);
    EXPECT_EQ(execute(next).successes(), 1);
    EXPECT_EQ(next->getResult()->rowCount(), 1);
}

} // namespace
} // namespace HandlerBench
