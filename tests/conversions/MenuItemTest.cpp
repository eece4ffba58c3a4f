// Menu nodes and menu trees.

#include "ConversionHarness.h"

#include "dravo/commands/services/MenuItem.h"
#include "platform/qslog/QsLog.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include <memory>

using ConversionTest::parse;
using Tavrenna::DravoDevice::MenuItem;

namespace {

// Collects the error lines written while a test runs.
QStringList& errorLines()
{
    // Shared by every test here; SetUp clears it, so each test counts only the lines logged since
    // it began.
    static QStringList lines;
    return lines;
}

// Callback for the functor destination. Keeping only ErrorLevel lines means info and warning
// output never reaches the errorLines() checks.
void collect(const QString& message, QsLogging::Level level)
{
    if (level == QsLogging::ErrorLevel) {
        errorLines().append(message);
    }
}

// Routes QsLog output into errorLines() during each test, so a test can check both the converted
// item and whether the conversion logged an error.
class MenuItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        errorLines().clear();
        // The pointer is kept so TearDown removes exactly this destination; otherwise destinations
        // would pile up on the shared logger from test to test.
        destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collect);
        QsLogging::Logger::instance().addDestination(destination);
    }
    void TearDown() override { QsLogging::Logger::instance().removeDestination(destination); }

    // Takes ownership of the returned pointer; a refused conversion gives an empty unique_ptr.
    static std::unique_ptr<MenuItem> convert(const char* json)
    {
        return std::unique_ptr<MenuItem>(MenuItem::convertJsonToMenuItem(parse(json)));
    }

    QsLogging::DestinationPtr destination;
};

// Pins each role number and each key text. Numbers between the listed ones, such as 268 to 275,
// are not checked.
TEST_F(MenuItemTest, RolesAndKeyTexts)
{
    EXPECT_EQ(MenuItem::TypeRole, 257);
    EXPECT_EQ(MenuItem::LabelRole, 259);
    EXPECT_EQ(MenuItem::ValueRole, 260);
    EXPECT_EQ(MenuItem::MinRole, 262);
    EXPECT_EQ(MenuItem::MaxRole, 263);
    EXPECT_EQ(MenuItem::SoftMinRole, 264);
    EXPECT_EQ(MenuItem::SoftMaxRole, 265);
    EXPECT_EQ(MenuItem::SoftValueRole, 266);
    EXPECT_EQ(MenuItem::DefaultRole, 267);
    EXPECT_EQ(MenuItem::EnabledRole, 276);
    EXPECT_EQ(MenuItem::CodeRole, 277);
    EXPECT_EQ(MenuItem::HelpRole, 278);
    EXPECT_EQ(MenuItem::IconRole, 279);
    EXPECT_EQ(MenuItem::ConfirmRole, 280);
    EXPECT_EQ(MenuItem::ConfirmButtonTextRole, 281);
    EXPECT_EQ(MenuItem::DecimalsRole, 282);
    // The confirm button's key text is "continue"; a later test sets ConfirmButtonTextRole through
    // that key.
    EXPECT_STREQ(MenuItem::ConfirmButtonText, "continue");
    EXPECT_STREQ(MenuItem::SoftValue, "softvalue");
    EXPECT_STREQ(MenuItem::Result, "result");
    EXPECT_STREQ(MenuItem::Items, "items");
}

// Only roles whose keys the JSON holds get set, and each keeps the JSON value's type. "class" and
// "hint" set nothing, and roles with no key stay invalid rather than taking a default.
TEST_F(MenuItemTest, NodeCopiesItsKeysByType)
{
    const auto item = convert(
        R"({"type":5,"label":"Brightness","value":50,"min":0,"max":100,"code":"BRT","class":"x","hint":"h",
            "items":[{"code":"child"}]})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data(MenuItem::TypeRole), QVariant(5));
    EXPECT_EQ(item->data(MenuItem::LabelRole), QVariant(QStringLiteral("Brightness")));
    EXPECT_EQ(item->data(MenuItem::ValueRole), QVariant(50));
    EXPECT_EQ(item->data(MenuItem::MinRole), QVariant(0));
    EXPECT_EQ(item->data(MenuItem::MaxRole), QVariant(100));
    EXPECT_EQ(item->data(MenuItem::CodeRole), QVariant(QStringLiteral("BRT")));
    for (int role : {MenuItem::EnabledRole, MenuItem::HelpRole, MenuItem::IconRole, MenuItem::ConfirmRole,
                     MenuItem::SoftMinRole, MenuItem::DefaultRole, MenuItem::DecimalsRole}) {
        EXPECT_FALSE(item->data(role).isValid()) << role;
    }
    EXPECT_EQ(item->rowCount(), 0); // a node's own items make no rows
    EXPECT_TRUE(item->getListItems().empty());
}

// Number roles take only integers. The real 1.5, an array, an object and null each leave their
// role invalid, yet the item is still made.
TEST_F(MenuItemTest, RealsArraysObjectsAndNullLeaveTheRoleUnset)
{
    const auto item = convert(
        R"({"value":1.5,"min":[1],"max":{"a":1},"default":null,"enabled":false,"confirm":true,"continue":"Go",
            "decimals":2,"softvalue":"7"})");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->data(MenuItem::ValueRole).isValid());
    EXPECT_FALSE(item->data(MenuItem::MinRole).isValid());
    EXPECT_FALSE(item->data(MenuItem::MaxRole).isValid());
    EXPECT_FALSE(item->data(MenuItem::DefaultRole).isValid());
    EXPECT_EQ(item->data(MenuItem::EnabledRole), QVariant(false));
    EXPECT_EQ(item->data(MenuItem::ConfirmRole), QVariant(true));
    EXPECT_EQ(item->data(MenuItem::ConfirmButtonTextRole), QVariant(QStringLiteral("Go")));
    EXPECT_EQ(item->data(MenuItem::DecimalsRole), QVariant(2));
    // "7" stays a string; softvalue is not turned into a number.
    EXPECT_EQ(item->data(MenuItem::SoftValueRole), QVariant(QStringLiteral("7")));
}

// Pairs and objects give the same entries in the same order, and neither form logs an error.
TEST_F(MenuItemTest, ListsOfArraysAndOfObjectsGiveTheSameItems)
{
    const auto arrays = convert(R"({"code":"SRC","list":[[0,"HDMI"],[3,"DP"]]})");
    const auto objects = convert(R"({"code":"SRC","list":[{"idx":0,"text":"HDMI"},{"idx":3,"text":"DP"}]})");
    ASSERT_TRUE(arrays);
    ASSERT_TRUE(objects);
    const MenuItem::ListItems expected = {{0, QStringLiteral("HDMI")}, {3, QStringLiteral("DP")}};
    EXPECT_EQ(arrays->getListItems(), expected);
    EXPECT_EQ(objects->getListItems(), expected);
    EXPECT_TRUE(errorLines().isEmpty());
}

TEST_F(MenuItemTest, ListElementEdgeCases)
{
    const auto emptyObject = convert(R"({"code":"ABC","list":[{}]})");
    ASSERT_TRUE(emptyObject);
    // An empty object still gives an entry of (0, empty text), but it logs exactly one error
    // naming the node's code.
    EXPECT_EQ(emptyObject->getListItems(), (MenuItem::ListItems{{0, QString()}}));
    ASSERT_EQ(errorLines().size(), 1);
    EXPECT_TRUE(errorLines().front().contains(
        "MenuItem::convertJsonToMenuItem(), unable to properly extract menu information for ABC"))
        << errorLines().front().toStdString();

    errorLines().clear();
    const auto onlyText = convert(R"({"code":"ABC","list":[{"text":"Only"},[2],null]})");
    ASSERT_TRUE(onlyText);
    // Absent parts default without logging: {"text":"Only"} gives (0, "Only"), [2] gives (2, ""),
    // and null gives (0, "").
    EXPECT_EQ(onlyText->getListItems(),
              (MenuItem::ListItems{{0, QStringLiteral("Only")}, {2, QString()}, {0, QString()}}));
    EXPECT_TRUE(errorLines().isEmpty());

    // Values that cannot be read as asked make the whole conversion fail.
    EXPECT_FALSE(convert(R"({"code":"ABC","list":[[0,7]]})"));
    // Present but unreadable parts fail, unlike absent ones: a string idx, an object text, a bare
    // number as an element, and a "list" that is an object.
    EXPECT_FALSE(convert(R"({"code":"ABC","list":[{"idx":"1"}]})"));
    EXPECT_FALSE(convert(R"({"code":"ABC","list":[{"text":{"a":1}}]})"));
    EXPECT_FALSE(convert(R"({"code":"ABC","list":[5]})"));
    EXPECT_FALSE(convert(R"({"code":"ABC","list":{"a":[0,"x"]}})"));
    // This is one above the 32-bit int maximum. The real 1.5 only left its role unset, but this
    // value fails the whole conversion.
    EXPECT_FALSE(convert(R"({"value":2147483648})"));
    // A top-level number or string gives null, while a top-level null converts (next test).
    EXPECT_FALSE(convert("7"));
    EXPECT_FALSE(convert(R"("node")"));
}

TEST_F(MenuItemTest, NullNodeGivesAnEmptyItem)
{
    const auto item = convert("null");
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->data(MenuItem::CodeRole).isValid());
    EXPECT_TRUE(item->getListItems().empty());
}

// The header comes from "result", and each element of result.items becomes one child row in order.
// A node whose conversion fails is dropped without stopping the rest.
TEST_F(MenuItemTest, RootFillingBuildsOneRowPerNode)
{
    MenuItem root;
    ASSERT_TRUE(root.populateMenuDataFromJson(parse(
        R"({"id":3,"result":{"code":"MAIN","label":"Main menu","items":[
              {"type":302,"code":"PROF","enabled":true,"label":"Profiles"},
              {"type":1,"code":"IMG","label":"Image"},
              {"type":1,"code":"BAD","list":[[0,7]]},
              {"code":"NOTYPE"}]}})")));
    EXPECT_EQ(root.data(MenuItem::CodeRole), QVariant(QStringLiteral("MAIN")));
    EXPECT_EQ(root.data(MenuItem::LabelRole), QVariant(QStringLiteral("Main menu")));
    // Absent help and icon become empty strings, which are valid QVariants. A converted node, by
    // contrast, leaves absent roles invalid.
    EXPECT_EQ(root.data(MenuItem::HelpRole), QVariant(QString()));
    EXPECT_EQ(root.data(MenuItem::IconRole), QVariant(QString()));
    ASSERT_EQ(root.rowCount(), 3); // the node that cannot be converted is left out
    // The type-302 node is stored with a code and an enabled flag that differ from its JSON
    // ("PROF", true); the other rows keep their own.
    EXPECT_EQ(root.child(0)->data(MenuItem::CodeRole), QVariant(QStringLiteral("RSQQ")));
    EXPECT_EQ(root.child(0)->data(MenuItem::EnabledRole), QVariant(false));
    EXPECT_EQ(root.child(0)->data(MenuItem::LabelRole), QVariant(QStringLiteral("Profiles")));
    EXPECT_EQ(root.child(1)->data(MenuItem::CodeRole), QVariant(QStringLiteral("IMG")));
    EXPECT_EQ(root.child(2)->data(MenuItem::CodeRole), QVariant(QStringLiteral("NOTYPE")));
    // The row is a MenuItem, so child() results can be cast back to it.
    EXPECT_NE(dynamic_cast<MenuItem*>(root.child(1)), nullptr);
}

TEST_F(MenuItemTest, RootFillingRefusesResponsesWithoutResult)
{
    MenuItem root;
    // A reply with "error" instead of "result", or a top-level array, returns false and sets
    // neither the header nor any rows.
    EXPECT_FALSE(root.populateMenuDataFromJson(parse(R"({"id":3,"error":{"code":-1}})")));
    EXPECT_FALSE(root.populateMenuDataFromJson(parse(R"([{"result":{}}])")));
    EXPECT_FALSE(root.data(MenuItem::CodeRole).isValid());
    EXPECT_EQ(root.rowCount(), 0);

    // A header text that is no text stops the header there; the nodes still come.
    MenuItem partial;
    EXPECT_TRUE(partial.populateMenuDataFromJson(
        parse(R"({"result":{"code":"M","label":5,"help":"h","items":[{"code":"A"}]}})")));
    EXPECT_EQ(partial.data(MenuItem::CodeRole), QVariant(QStringLiteral("M")));
    // With label 5 the header stops after code, so help is unset too. The call still returns true
    // and the row is added.
    EXPECT_FALSE(partial.data(MenuItem::LabelRole).isValid());
    EXPECT_FALSE(partial.data(MenuItem::HelpRole).isValid());
    EXPECT_EQ(partial.rowCount(), 1);

    // "items" that is no array adds no rows.
    MenuItem objectItems;
    // The call still returns true; only the rows are skipped.
    EXPECT_TRUE(objectItems.populateMenuDataFromJson(parse(R"({"result":{"items":{"a":{"code":"A"}}}})")));
    EXPECT_EQ(objectItems.rowCount(), 0);
}

TEST_F(MenuItemTest, CopiesTakeDataAndListItems)
{
    const auto item = convert(R"({"code":"SRC","label":"Source","list":[[1,"A"]]})");
    ASSERT_TRUE(item);
    const MenuItem copy(*item);
    EXPECT_EQ(copy.data(MenuItem::CodeRole), QVariant(QStringLiteral("SRC")));
    EXPECT_EQ(copy.getListItems(), item->getListItems());

    MenuItem assigned;
    // This entry must be replaced by the assignment, not kept beside the copied one.
    assigned.appendListItem(9, QStringLiteral("old"));
    assigned = *item;
    EXPECT_EQ(assigned.data(MenuItem::LabelRole), QVariant(QStringLiteral("Source")));
    EXPECT_EQ(assigned.getListItems(), item->getListItems());
    // Self-assignment must keep the one entry: clearing first would empty it, and appending would
    // double it.
    assigned = assigned;
    EXPECT_EQ(assigned.getListItems().size(), 1u);
}

} // namespace
