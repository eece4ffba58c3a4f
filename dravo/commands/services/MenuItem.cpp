/*
 * Builds a QStandardItem tree from the projector's menu answer. populateMenuDataFromJson fills the
 * root's header roles from "result" and appends one child per readable node of "result.items".
 * convertJsonToMenuItem turns each node into an item: addProperty copies scalar members into data
 * roles, and the node's "list" becomes the item's own (index, text) choices, which the copy
 * operations carry along with the item's data. Nodes that cannot be read are left out rather than
 * failing the tree.
 */
#include "dravo/commands/services/MenuItem.h"

#include "platform/qslog/QsLog.h"
#include "protocol/JsonRead.h"

#include <QVariant>

#include <memory>
#include <stdexcept>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

const char MenuItem::Items[] = "items";
const char MenuItem::Code[] = "code";
const char MenuItem::Label[] = "label";
const char MenuItem::Default[] = "default";
const char MenuItem::Class[] = "class";
const char MenuItem::Group[] = "group";
const char MenuItem::Access[] = "access";
const char MenuItem::Type[] = "type";
const char MenuItem::Confirm[] = "confirm";
// The confirm button text is read from the node's "continue" member.
const char MenuItem::ConfirmButtonText[] = "continue";
const char MenuItem::Hint[] = "hint";
const char MenuItem::Help[] = "help";
const char MenuItem::Icon[] = "icon";
const char MenuItem::Value[] = "value";
const char MenuItem::Min[] = "min";
const char MenuItem::Enabled[] = "enabled";
const char MenuItem::Max[] = "max";
const char MenuItem::SoftMin[] = "softmin";
const char MenuItem::SoftMax[] = "softmax";
const char MenuItem::SoftValue[] = "softvalue";
const char MenuItem::List[] = "list";
const char MenuItem::Result[] = "result";
const char MenuItem::Decimals[] = "decimals";
// Every child whose type is LockedNodeType gets this code in place of its own.
const char MenuItem::LockedNodeCode[] = "RSQQ";

namespace {

QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// The node's code for a log line; a code that is no text gives an empty one.
QString codeForLog(const Json::Value& node)
{
    const Json::Value& code = JsonRead::member(node, MenuItem::Code);
    return code.type() == Json::stringValue ? toQString(JsonRead::asString(code)) : QString();
}

// Reads one element of a node's "list". Throws std::runtime_error for an
// element that cannot be read.
std::pair<int, QString> readListElement(const Json::Value& node, const Json::Value& element)
{
    // The pair form [index, text]: element 0 is the index and element 1 the text, so [3, "HDMI"]
    // gives (3, "HDMI"). A null element takes this path as well.
    if (element.type() == Json::arrayValue || element.type() == Json::nullValue) {
        return {JsonRead::asInt(JsonRead::element(element, 0)),
                toQString(JsonRead::asString(JsonRead::element(element, 1)))};
    }
    if (element.type() != Json::objectValue) {
        throw std::runtime_error("menu list element is neither an array nor an object");
    }
    const bool hasIdx = JsonRead::isMember(element, "idx");
    const bool hasText = JsonRead::isMember(element, "text");
    // An object with neither member is only logged. It still yields (0, empty text) and stays in
    // the list.
    if (!hasIdx && !hasText) {
        QLOG_ERROR().noquote()
            << QStringLiteral("MenuItem::convertJsonToMenuItem(), unable to properly extract menu information for ")
                   + codeForLog(node);
    }
    // A missing member defaults rather than failing: {"text": "Auto"} gives (0, "Auto").
    const int index = hasIdx ? JsonRead::asInt(JsonRead::member(element, "idx")) : 0;
    const QString text = hasText ? toQString(JsonRead::asString(JsonRead::member(element, "text"))) : QString();
    return {index, text};
}

} // namespace

MenuItem::MenuItem() = default;

// QStandardItem's copy covers the data roles; the list of choices belongs to this class, so it is
// copied here by hand.
MenuItem::MenuItem(const MenuItem& other)
    : QStandardItem(other)
    , m_listItems(other.m_listItems)
{
}

MenuItem& MenuItem::operator=(const MenuItem& other)
{
    if (this != &other) {
        QStandardItem::operator=(other);
        m_listItems = other.m_listItems;
    }
    return *this;
}

MenuItem::~MenuItem() = default;

void MenuItem::appendListItem(int index, const QString& text)
{
    m_listItems.emplace_back(index, text);
}

const MenuItem::ListItems& MenuItem::getListItems() const
{
    return m_listItems;
}

void MenuItem::addProperty(const Json::Value& node, MenuItem* item, MenuRole role, const char* key)
{
    // A role that already holds a valid value is kept, so the first write wins and a later call
    // for the same role cannot overwrite it. A null node or a missing key leaves the role
    // untouched.
    if (node.type() == Json::nullValue || !JsonRead::isMember(node, key) || item->data(role).isValid()) {
        return;
    }
    const Json::Value& value = JsonRead::member(node, key);
    // For example, {"max": 100} sets MaxRole to the int 100, {"enabled": true} sets EnabledRole to
    // true, and {"min": 0.5} leaves MinRole unset.
    switch (value.type()) {
    case Json::stringValue:
        item->setData(toQString(JsonRead::asString(value)), role);
        break;
    case Json::intValue:
    case Json::uintValue:
        item->setData(JsonRead::asInt(value), role);
        break;
    case Json::booleanValue:
        item->setData(JsonRead::asBool(value), role);
        break;
    default:
        // Reals, arrays, objects and null leave the role unset.
        break;
    }
}

MenuItem* MenuItem::convertJsonToMenuItem(const Json::Value& node)
{
    // A node that is neither an object nor null cannot be a menu node.
    if (node.type() != Json::objectValue && node.type() != Json::nullValue) {
        return nullptr;
    }

    auto item = std::make_unique<MenuItem>();
    try {
        addProperty(node, item.get(), TypeRole, Type);
        addProperty(node, item.get(), LabelRole, Label);
        if (JsonRead::isMember(node, Enabled)) {
            addProperty(node, item.get(), EnabledRole, Enabled);
        }
        addProperty(node, item.get(), CodeRole, Code);
        addProperty(node, item.get(), IconRole, Icon);
        addProperty(node, item.get(), HelpRole, Help);
        addProperty(node, item.get(), ConfirmRole, Confirm);
        addProperty(node, item.get(), ConfirmButtonTextRole, ConfirmButtonText);
        addProperty(node, item.get(), ValueRole, Value);
        addProperty(node, item.get(), MinRole, Min);
        addProperty(node, item.get(), MaxRole, Max);
        addProperty(node, item.get(), SoftMinRole, SoftMin);
        addProperty(node, item.get(), SoftMaxRole, SoftMax);
        addProperty(node, item.get(), SoftValueRole, SoftValue);
        addProperty(node, item.get(), DefaultRole, Default);
        addProperty(node, item.get(), DecimalsRole, Decimals);

        // Each element goes through readListElement; one that throws is caught below and drops the
        // whole node, never keeping it with a partial list.
        if (JsonRead::isMember(node, List)) {
            const Json::Value& list = JsonRead::member(node, List);
            if (list.type() == Json::arrayValue) {
                for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i) {
                    const auto entry = readListElement(node, JsonRead::element(list, i));
                    item->appendListItem(entry.first, entry.second);
                }
            } else if (list.type() != Json::nullValue) {
                // A list that is an object or a scalar is no list of choices.
                return nullptr;
            }
        }
    } catch (const std::exception&) {
        // The unique_ptr frees the half-built item; the caller sees nullptr and leaves the node
        // out.
        return nullptr;
    }
    // Ownership passes to the caller; populateMenuDataFromJson hands it to appendRow.
    return item.release();
}

bool MenuItem::populateMenuDataFromJson(const Json::Value& response)
{
    // Only an answer that is not an object, or that has no "result", fails. Every later problem
    // costs a header text or a node instead.
    if (response.type() != Json::objectValue || !JsonRead::isMember(response, Result)) {
        return false;
    }
    const Json::Value& result = JsonRead::member(response, Result);

    try {
        // A missing header member reads as empty text. If one read throws, the roles after it stay
        // unset: a "label" that cannot be read as text leaves label, help and icon unset, while
        // code is already in place.
        const Json::Value empty("");
        setData(toQString(JsonRead::asString(JsonRead::get(result, Code, empty))), CodeRole);
        setData(toQString(JsonRead::asString(JsonRead::get(result, Label, empty))), LabelRole);
        setData(toQString(JsonRead::asString(JsonRead::get(result, Help, empty))), HelpRole);
        setData(toQString(JsonRead::asString(JsonRead::get(result, Icon, empty))), IconRole);
    } catch (const std::runtime_error&) {
        // A header text that is no text ends the header; the nodes still count.
    }

    // A root with no "items", or with "items" that is not an array, is an empty tree that still
    // counts as success.
    if (!JsonRead::isMember(result, Items)) {
        return true;
    }
    const Json::Value& items = JsonRead::member(result, Items);
    if (items.type() != Json::arrayValue) {
        return true;
    }
    for (Json::ArrayIndex i = 0; i < JsonRead::size(items); ++i) {
        const Json::Value& node = JsonRead::element(items, i);
        int type = 0;
        try {
            // The type is read before conversion so that a locked node can be recognised; a
            // missing "type" reads as 0.
            type = JsonRead::asInt(JsonRead::get(node, Type, Json::Value(0)));
        } catch (const std::runtime_error&) {
            continue; // a node whose type cannot be read is left out
        }
        MenuItem* child = convertJsonToMenuItem(node);
        if (child == nullptr) {
            continue; // a node that cannot be converted is left out
        }
        // A locked node keeps its other roles, but this setData replaces the code that addProperty
        // already set, and the node is disabled whatever its "enabled" said.
        if (type == LockedNodeType) {
            child->setData(QString::fromLatin1(LockedNodeCode), CodeRole);
            child->setData(false, EnabledRole);
        }
        // appendRow takes ownership of the child, so the raw pointer from convertJsonToMenuItem is
        // not freed here.
        appendRow(child);
    }
    return true;
}

} // namespace Tavrenna::DravoDevice
