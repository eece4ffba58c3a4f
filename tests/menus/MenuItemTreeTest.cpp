// The menu item tree: one table of menu nodes and menu answers with the item
// each gives, written out role by role, and answers nested past what the
// JSON reader accepts.

#include "HandlerBench.h"

#include "dravo/commands/services/MenuItem.h"
#include "protocol/JsonProtocolHandler.h"
#include "protocol/ParseExceptions.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QVariant>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace HandlerBench {
namespace {

using Dravo::MenuItem;

// The roles in their numeric order, with the names the table uses.
const std::vector<std::pair<int, const char*>> kRoles = {
    {MenuItem::TypeRole, "type"},       {MenuItem::LabelRole, "label"},
    {MenuItem::ValueRole, "value"},     {MenuItem::MinRole, "min"},
    {MenuItem::MaxRole, "max"},         {MenuItem::SoftMinRole, "softmin"},
    {MenuItem::SoftMaxRole, "softmax"}, {MenuItem::SoftValueRole, "softvalue"},
    {MenuItem::DefaultRole, "default"}, {MenuItem::EnabledRole, "enabled"},
    {MenuItem::CodeRole, "code"},       {MenuItem::HelpRole, "help"},
    {MenuItem::IconRole, "icon"},       {MenuItem::ConfirmRole, "confirm"},
    {MenuItem::ConfirmButtonTextRole, "continue"}, {MenuItem::DecimalsRole, "decimals"},
};

// An int as 5, a bool as true, a text as 'x'; any other stored type shows
// its name, so a value stored as the wrong type shows.
std::string renderData(const QVariant& data)
{
    // Switches on the stored type rather than on convertibility, so an int 5 renders as 5 while
    // the text "5" renders as '5', and the table can tell a number copied as a number from one
    // copied as text.
    switch (static_cast<QMetaType::Type>(data.type())) {
    case QMetaType::Int:
        return std::to_string(data.toInt());
    case QMetaType::Bool:
        return data.toBool() ? "true" : "false";
    case QMetaType::QString:
        return "'" + data.toString().toStdString() + "'";
    // Any other stored type renders only its type name. For example, a real kept in a role would
    // appear as "<double>", which matches no expected string.
    default:
        return std::string("<") + data.typeName() + ">";
    }
}

// {role=value ... list=[idx:text,...] rows=[{...} | {...}]}, roles in numeric
// order; every data role in use must be one of the table's.
std::string renderItem(const QStandardItem& item)
{
    std::string text;
    // Joins the parts with single spaces, with no space before the first, so an item with no parts
    // renders as "{}".
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    // Walks the table rather than the JSON, so roles come out in numeric order whatever order the
    // keys had. A role whose data is invalid is unset and is skipped.
    for (const auto& [role, name] : kRoles) {
        if (item.data(role).isValid())
            add(std::string(name) + "=" + renderData(item.data(role)));
    }
    // Qt::UserRole is 256, so this scans 256 to 296, which covers every table role (257 to 282). A
    // role outside the table that is set appears as "role<N>=...", so any stray role breaks the
    // expected string.
    for (int role = Qt::UserRole; role <= Qt::UserRole + 40; ++role) {
        bool known = false;
        for (const auto& entry : kRoles)
            known = known || entry.first == role;
        if (!known && item.data(role).isValid())
            add("role" + std::to_string(role) + "=" + renderData(item.data(role)));
    }
    // Only MenuItem carries list items, so a plain QStandardItem never prints a list. An empty
    // list prints nothing, which is why "list":null and a missing list render alike.
    if (const auto* menuItem = dynamic_cast<const MenuItem*>(&item); menuItem && !menuItem->getListItems().empty()) {
        std::string list;
        for (const auto& [index, label] : menuItem->getListItems())
            list += (list.empty() ? "" : ",") + std::to_string(index) + ":" + label.toStdString();
        add("list=[" + list + "]");
    }
    // Children render recursively with " | " between them. A missing child shows "<empty>", and a
    // child that is not a MenuItem gets a marker after its own rendering, so either case fails a
    // comparison.
    if (item.rowCount() > 0) {
        std::string rows;
        for (int row = 0; row < item.rowCount(); ++row) {
            const QStandardItem* child = item.child(row);
            rows += (row ? " | " : "") + (child ? renderItem(*child) : std::string("<empty>"));
            if (child && !dynamic_cast<const MenuItem*>(child))
                rows += "<not a menu item>";
        }
        add("rows=[" + rows + "]");
    }
    return "{" + text + "}";
}

// Node converts one JSON node with convertJsonToMenuItem. Root fills a fresh root item from a
// whole answer with populateMenuDataFromJson.
enum class Fill { Node, Root };

// One row of the table: `what` names the case in the failure trace, `fill` picks the entry point,
// and `json` is the input text.
struct TreeCase {
    const char* what;
    Fill fill;
    const char* json;
    // Node: the item, or "null". Root: the root after the filling, preceded
    // by "refused " when the filling returned false.
    const char* expected;
    // A fragment of the one error line the conversion writes; "" for none.
    const char* logged = "";
};

// The error line is matched as this prefix followed by the row's `logged` fragment. For example,
// the empty-object list case expects this text ending in "ABC", the node's code.
const char* const kListLog = "MenuItem::convertJsonToMenuItem(), unable to properly extract menu information for ";

// The single test below runs these rows in order, each with a log capture of its own, so one row's
// error lines never count against another.
const std::vector<TreeCase> kTreeCases = {
    // Node conversion: the copying rule by JSON type.
    {"a value node keeps its typed keys and nothing else", Fill::Node,
     R"({"type":5,"label":"Brightness","value":50,"min":0,"max":100,"code":"BRT"})",
     "{type=5 label='Brightness' value=50 min=0 max=100 code='BRT'}"},
    {"each key goes to its own role; class, group, access and hint are not read", Fill::Node,
     R"({"type":3,"label":"L","value":"v","min":1,"max":9,"softmin":2,"softmax":8,"softvalue":5,"default":4,
         "enabled":true,"code":"C","help":"H","icon":"I","confirm":"Sure?","continue":"Go","decimals":1,
         "class":"c","group":"g","access":2,"hint":"h"})",
     "{type=3 label='L' value='v' min=1 max=9 softmin=2 softmax=8 softvalue=5 default=4 enabled=true code='C' "
     "help='H' icon='I' confirm='Sure?' continue='Go' decimals=1}"},
    {"a real, an array, an object and null leave their roles unset; false is kept", Fill::Node,
     R"({"value":1.5,"min":[0],"max":{"a":1},"default":null,"softvalue":-2,"enabled":false,"confirm":true})",
     "{softvalue=-2 enabled=false confirm=true}"},
    {"an integer past the int range cannot be read: no item", Fill::Node, R"({"code":"BIG","value":2147483648})",
     "null"},
    {"a null node gives an empty item", Fill::Node, "null", "{}"},
    {"a node that is a number or a text is no node", Fill::Node, "7", "null"},
    {"nor is a text", Fill::Node, R"("BRT")", "null"},
    {"a node's own items never become rows", Fill::Node, R"({"code":"SUB","type":1,"items":[{"code":"A"}]})",
     "{type=1 code='SUB'}"},

    // Node conversion: list items in both forms.
    {"a list of [index, text] arrays", Fill::Node, R"({"code":"SRC","list":[[0,"HDMI"],[3,"DP"]]})",
     "{code='SRC' list=[0:HDMI,3:DP]}"},
    {"a list of {idx, text} objects gives the same items", Fill::Node,
     R"({"code":"SRC","list":[{"idx":0,"text":"HDMI"},{"idx":3,"text":"DP"}]})", "{code='SRC' list=[0:HDMI,3:DP]}"},
    {"both forms mixed keep their order", Fill::Node, R"({"list":[{"text":"B","idx":1},[0,"A"]]})",
     "{list=[1:B,0:A]}"},
    {"an empty object gives (0, empty) and logs the node's code", Fill::Node, R"({"code":"ABC","list":[{}]})",
     "{code='ABC' list=[0:]}", "ABC"},
    {"an element with only a text gives (0, text) and logs nothing", Fill::Node,
     R"({"code":"ABC","list":[{"text":"Only"}]})", "{code='ABC' list=[0:Only]}"},
    {"a one-element array gives (index, empty); a null element (0, empty)", Fill::Node,
     R"({"list":[[2],null,[]]})", "{list=[2:,0:,0:]}"},
    {"a list text given as a number: no item", Fill::Node, R"({"code":"ABC","list":[[0,7]]})", "null"},
    {"an index given as a text: no item", Fill::Node, R"({"list":[{"idx":"1","text":"x"}]})", "null"},
    {"a list element that is a number: no item", Fill::Node, R"({"list":[5]})", "null"},
    {"a list that is an object: no item", Fill::Node, R"({"list":{"a":[0,"x"]}})", "null"},
    {"a null list has no items", Fill::Node, R"({"code":"E","list":null})", "{code='E'}"},

    // Root filling.
    {"two nodes; the locked one is shown disabled under its own code", Fill::Root,
     R"({"id":4,"jsonrpc":"2.0","result":{"code":"MAIN","label":"Main","items":[
         {"type":302,"code":"PROF","enabled":true,"label":"Profiles"},{"type":1,"code":"IMG","label":"Image"}]}})",
     "{label='Main' code='MAIN' help='' icon='' rows=[{type=302 label='Profiles' enabled=false code='RSQQ'} | "
     "{type=1 label='Image' code='IMG'}]}"},
    {"a locked node without enabled is disabled all the same", Fill::Root,
     R"({"result":{"code":"M","items":[{"type":302}]}})",
     "{label='' code='M' help='' icon='' rows=[{type=302 enabled=false code='RSQQ'}]}"},
    {"without items: the four texts and no rows", Fill::Root,
     R"({"result":{"code":"M","label":"L","help":"H","icon":"I"}})", "{label='L' code='M' help='H' icon='I'}"},
    {"a null result: four empty texts", Fill::Root, R"({"result":null})", "{label='' code='' help='' icon=''}"},
    {"an error answer is refused and leaves the item empty", Fill::Root,
     R"({"id":4,"error":{"code":-32000,"message":"No such menu"}})", "refused {}"},
    {"an answer that is no object is refused", Fill::Root, R"([{"result":{"code":"M"}}])", "refused {}"},
    {"a node that cannot be converted is left out", Fill::Root,
     R"({"result":{"code":"M","items":[{"code":"A"},{"code":"BAD","list":[[0,7]]},7,{"code":"C"}]}})",
     "{label='' code='M' help='' icon='' rows=[{code='A'} | {code='C'}]}"},
    {"a node whose type is no integer is left out", Fill::Root,
     R"({"result":{"code":"M","items":[{"type":"302","code":"A"},{"type":302.0,"code":"B"}]}})",
     "{label='' code='M' help='' icon='' rows=[{enabled=false code='RSQQ'}]}"},
    {"a header text that is no text ends the header; the nodes still come", Fill::Root,
     R"({"result":{"code":"M","label":5,"help":"h","items":[{"code":"A","items":[{"code":"deeper"}]}]}})",
     "{code='M' rows=[{code='A'}]}"},
    {"items that are an object make no rows", Fill::Root, R"({"result":{"code":"M","items":{"a":{"code":"A"}}}})",
     "{label='' code='M' help='' icon=''}"},
};

// A null result from node conversion renders as "null". For a root, the item is rendered even when
// filling returns false, so a refused answer also shows what it left behind. For example, an error
// answer gives "refused {}".
std::string fillAndRender(const TreeCase& c)
{
    const Json::Value json = parse(c.json);
    if (c.fill == Fill::Node) {
        // The converted item is owned here through unique_ptr and freed at the end of the branch.
        const std::unique_ptr<MenuItem> item(MenuItem::convertJsonToMenuItem(json));
        return item ? renderItem(*item) : std::string("null");
    }
    MenuItem root;
    const bool filled = root.populateMenuDataFromJson(json);
    return (filled ? "" : "refused ") + renderItem(root);
}

TEST(MenuItemTree, NodesAndAnswersGiveTheirItems)
{
    for (const TreeCase& c : kTreeCases) {
        // Puts the case's description and JSON into any failure message from this iteration.
        SCOPED_TRACE(std::string(c.what) + ": " + c.json);
        // Captures from the trace level upward, but only error lines are checked below.
        LogCapture log(QsLogging::TraceLevel);
        EXPECT_EQ(fillAndRender(c), c.expected);
        const std::vector<QString> errors = log.atLevel(QsLogging::ErrorLevel);
        if (std::string(c.logged).empty()) {
            // gtest builds the streamed message only on failure, and the check fails only when
            // errors is nonempty, so front() is never reached on an empty vector.
            EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
        } else {
            // Exactly one error line is allowed. Being an ASSERT inside the loop, a mismatch here
            // also stops the rows that follow.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors.front().contains(QString(kListLog) + c.logged)) << errors.front().toStdString();
        }
    }
}

TEST(MenuItemTree, RolesKeyTextsAndItemType)
{
    std::vector<int> roles;
    for (const auto& entry : kRoles)
        roles.push_back(entry.first);
    // Pins the numeric role values: with UserRole at 256, TypeRole is UserRole+1, and the gaps,
    // such as 258 and 268 to 275, are roles the table does not name.
    EXPECT_EQ(roles,
              (std::vector<int>{257, 259, 260, 262, 263, 264, 265, 266, 267, 276, 277, 278, 279, 280, 281, 282}));
    // Each role is filled from the key of its name.
    for (const auto& entry : kRoles) {
        const std::string name = entry.second;
        // Feeds {"<name>":1} for each role, so every key must be copied as the int it holds. For
        // example, {"enabled":1} must render enabled=1, not enabled=true.
        const std::unique_ptr<MenuItem> item(MenuItem::convertJsonToMenuItem(parse("{\"" + name + "\":1}")));
        ASSERT_TRUE(item);
        EXPECT_EQ(renderItem(*item), "{" + name + "=1}");
    }
    // The constant names the same "continue" key that fills ConfirmButtonTextRole.
    EXPECT_STREQ(MenuItem::ConfirmButtonText, "continue");
    // A MenuItem reports the base item type, so type() cannot tell menu items apart; renderItem
    // relies on dynamic_cast instead.
    EXPECT_EQ(MenuItem().type(), QStandardItem::Type);
}

// The reader refuses nesting past its limit, so a hostile answer never
// reaches the tree; what it accepts, the tree reads without going deeper than
// a node's own keys.
std::string nested(int depth, const std::string& inner)
{
    // nested(2, "x") gives "[[x]]": depth opening brackets, the inner text, then as many closing
    // ones.
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(MenuItemTree, DeepNestingFailsCleanly)
{
    Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler protocol;
    // The items value is wrapped in 100,000 arrays, far past the reader's nesting limit.
    const std::string hostile = R"({"id":1,"jsonrpc":"2.0","result":{"code":"M","items":)" +
                                nested(100000, R"({"code":"X"})") + "}}";
    // The throw comes from parsing itself, so no Json::Value and no tree is ever built from this
    // text.
    EXPECT_THROW(protocol.parseResponseString(hostile), Tavrenna::Ostrabel::Protocol::Exceptions::ParseException);

    // Nested as deep as the reader allows: the values that are no scalars
    // leave their roles unset, a deep list element makes its node fail, and
    // a node's own items are never read.
    const int deep = 900;
    // Three nodes are built. A has a 900-deep value and 900-deep items; B has a list element
    // nested 900 deep; the third is a node wrapped in 900 arrays.
    const Json::Value answer = protocol.parseResponseString(
        R"({"id":1,"jsonrpc":"2.0","result":{"code":"M","items":[)"
        R"({"code":"A","value":)" + nested(deep, "1") + R"(,"items":)" + nested(deep, "{}") + "}," +
        R"({"code":"B","list":[)" + nested(deep, "0") + "]}," + nested(deep, R"({"code":"C"})") + "]}}");
    MenuItem root;
    // The answer is an object with a result, so filling succeeds even though two of its nodes are
    // dropped.
    ASSERT_TRUE(root.populateMenuDataFromJson(answer));
    // Only A survives, with its code alone: its array value leaves the role unset and its items
    // are never read. B fails on its list element, and the third entry is an array, not a node.
    EXPECT_EQ(renderItem(root), "{label='' code='M' help='' icon='' rows=[{code='A'}]}");
}

} // namespace
} // namespace HandlerBench
