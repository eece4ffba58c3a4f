#pragma once

// One node of a projector's on-screen menu as an item of Qt's standard item
// model. Every property of the node is kept in the item's data under one of
// the roles below; the choices of a drop-down node are kept in the item's own
// list. A root item holds one row per node of a menu.

#include <QStandardItem>
#include <QString>

#include <json/value.h>

#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice {

class MenuItem : public QStandardItem {
public:
    // The texts of the menu keys.
    static const char Items[];
    static const char Code[];
    static const char Label[];
    static const char Default[];
    static const char Class[];
    static const char Group[];
    static const char Access[];
    static const char Type[];
    static const char Confirm[];
    static const char ConfirmButtonText[];
    static const char Hint[];
    static const char Help[];
    static const char Icon[];
    static const char Value[];
    static const char Min[];
    static const char Enabled[];
    static const char Max[];
    static const char SoftMin[];
    static const char SoftMax[];
    static const char SoftValue[];
    static const char List[];
    static const char Result[];
    static const char Decimals[];

    enum MenuRole {
        TypeRole = Qt::UserRole + 1,
        LabelRole = Qt::UserRole + 3,
        ValueRole = Qt::UserRole + 4,
        MinRole = Qt::UserRole + 6,
        MaxRole = Qt::UserRole + 7,
        SoftMinRole = Qt::UserRole + 8,
        SoftMaxRole = Qt::UserRole + 9,
        SoftValueRole = Qt::UserRole + 10,
        DefaultRole = Qt::UserRole + 11,
        EnabledRole = Qt::UserRole + 20,
        CodeRole = Qt::UserRole + 21,
        HelpRole = Qt::UserRole + 22,
        IconRole = Qt::UserRole + 23,
        ConfirmRole = Qt::UserRole + 24,
        ConfirmButtonTextRole = Qt::UserRole + 25,
        DecimalsRole = Qt::UserRole + 26
    };

    // Node types as carried in "type". A locked node is shown disabled under
    // a code of its own.
    enum MenuItemType {
        LockedNodeType = 302
    };

    // The code and enabled flag that a locked node gets in a menu tree.
    static const char LockedNodeCode[];

    using ListItems = std::vector<std::pair<int, QString>>;

    MenuItem();
    MenuItem(const MenuItem& other);
    MenuItem& operator=(const MenuItem& other);
    ~MenuItem() override;

    // A new item built from one menu node, owned by the caller, or null when
    // the node cannot be converted. Never throws.
    static MenuItem* convertJsonToMenuItem(const Json::Value& node);

    // Fills this item as the root of a menu from a whole "menu:get" response.
    // False, with the item unchanged, when the response is no object or has
    // no "result".
    bool populateMenuDataFromJson(const Json::Value& response);

    void appendListItem(int index, const QString& text);
    const ListItems& getListItems() const;

private:
    static void addProperty(const Json::Value& node, MenuItem* item, MenuRole role, const char* key);

    ListItems m_listItems;
};

} // namespace Tavrenna::DravoDevice
