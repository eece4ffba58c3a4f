#pragma once

// The texts of a projector row that are made from its stored values rather
// than shown as they are stored: the software (without the bold marks of the
// upgrade monitor's command texts), the colour-enable name, and where an
// upgrade or an interrogation stands. The scene shows these roles and the
// list's filter matches them, so both read the same text.

#include <QString>
#include <QVariant>
#include <QVector>

class QStandardItem;

class RowTexts {
public:
    static QString software(const QString& reported);
    // Empty for no colour or an unknown one.
    static QString colourEnable(const QVariant& index);
    static QString upgrade(int status, int uploadPercent, int upgradePercent);
    static QString interrogation(int status, int interrogationPercent, int downloadPercent);

    // Whether a change of role can change one of the composed texts.
    static bool dependsOn(int role);
    // Whether one of roles (all of them when empty) can.
    static bool dependOn(const QVector<int>& roles);
    // Sets the composed roles of item from its stored values; a text that
    // did not change is left alone, an empty one is no value.
    static void update(QStandardItem* item);
};
