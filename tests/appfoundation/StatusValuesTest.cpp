// The texts and colours the projector list shows for connection, power,
// health and shutter, the colour-enable lookups and the colour constants.

#include "app/status/ColourEnableColours.h"
#include "app/status/ConnectionStatus.h"
#include "app/status/HealthStatus.h"
#include "app/status/PowerStatus.h"
#include "app/status/ShutterStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "tests/support/LogCapture.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each row holds one case. text and colour are lambdas, so each lookup is only called inside the
// checking loop, and what names the row's group in failure messages.
struct StatusRow {
    const char* what;
    std::function<QString()> text;
    std::function<QString()> colour;
    QString expectedText;
    QString expectedColour;
};

StatusRow power(int state, bool enabled, const char* text, const QString& colour)
{
    // The lambdas capture by value, so the row keeps its inputs after this function returns.
    return {"power", [=] { return PowerStatus::toString(state, enabled); },
            [=] { return PowerStatus::toColour(state, enabled); }, QString::fromUtf8(text), colour};
}

StatusRow connection(int state, const char* text, const QString& colour)
{
    // The state is cast from int so that values outside the enum, such as 4 and -1, can be tested;
    // both expect an empty text and the not-available colour.
    const auto value = static_cast<ConnectionStatus::StatusEnum>(state);
    return {"connection", [=] { return ConnectionStatus::toString(value); },
            [=] { return ConnectionStatus::toColour(value); }, QString::fromUtf8(text), colour};
}

StatusRow health(int warnings, int errors, int nas, const char* text, const QString& colour)
{
    return {"health", [=] { return HealthStatus::toString(warnings, errors, nas); },
            [=] { return HealthStatus::toColour(warnings, errors, nas); }, QString::fromUtf8(text), colour};
}

StatusRow shutter(bool closed, bool broken, bool enabled, const char* text, const QString& colour)
{
    return {"shutter", [=] { return ShutterStatus::toString(closed, broken, enabled); },
            [=] { return ShutterStatus::toColour(closed, broken, enabled); }, QString::fromUtf8(text), colour};
}

} // namespace

TEST(StatusValues, TextsAndColoursOfEveryState)
{
    using C = StatusColour;
    // Unknown power 42 falls back to Standby. A disabled power adds "(FAULT)" in the error colour,
    // except 199, which keeps "Rebooting...". Health reports the first nonzero count among N/As,
    // errors and warnings, and negative counts read as Ok. A disabled shutter always shows the
    // not-available colour.
    const std::vector<StatusRow> table = {
        connection(0, "Status Pending...", C::Connecting),
        connection(1, "Connection Error", C::NotAvailable),
        connection(2, "Not Connected", C::NotAvailable),
        connection(3, "Connecting...", C::Connecting),
        connection(4, "", C::NotAvailable),
        connection(-1, "", C::NotAvailable),

        power(1, true, "On", C::Ok),
        power(10, true, "Cool Down", C::Cooldown),
        power(11, true, "Warm Up", C::Warmup),
        power(100, true, "DMD Exercise Cool Down", C::Cooldown),
        power(101, true, "DMD Exercise Warm Up", C::Warmup),
        power(199, true, "Rebooting...", C::NotAvailable),
        power(0, true, "Standby", C::Standby),
        power(42, true, "Standby", C::Standby),
        power(1, false, "(FAULT) On", C::Error),
        power(11, false, "(FAULT) Warm Up", C::Error),
        power(0, false, "(FAULT) Standby", C::Error),
        power(199, false, "Rebooting...", C::Error),

        health(0, 0, 0, "Ok", C::Ok),
        health(2, 0, 0, "Warnings: 2", C::Warning),
        health(2, 1, 0, "Errors: 1", C::Error),
        health(2, 1, 3, "N/As: 3", C::NotAvailable),
        health(-1, -1, -1, "Ok", C::Ok),

        shutter(false, false, true, "Open", C::Ok),
        shutter(true, false, true, "Closed", C::ShutterClosed),
        shutter(true, true, true, "(FAULT) Closed", C::Error),
        shutter(false, true, true, "(FAULT) Open", C::Error),
        shutter(true, false, false, "Closed", C::NotAvailable),
        shutter(false, true, false, "(FAULT) Open", C::NotAvailable),
    };
    for (size_t i = 0; i < table.size(); ++i) {
        const StatusRow& row = table[i];
        // Rows have no names, so the group and index in the message identify the failing row.
        EXPECT_EQ(row.expectedText, row.text()) << row.what << " row " << i;
        EXPECT_EQ(row.expectedColour, row.colour()) << row.what << " row " << i;
    }
}

TEST(StatusValues, ColourConstantsAndTheirProperties)
{
    const std::vector<std::pair<const char*, QString>> expected = {
        {"error", "#FF0130"},   {"connecting", "#FFE157"}, {"warning", "#FFB700"},
        {"standby", "#0073A6"}, {"warmUp", "#00C14E"},     {"coolDown", "#09B2FB"},
        {"shutterClosed", "#A10EFF"}, {"ok", "#01FF67"},   {"notAvailable", "#555555"},
    };
    StatusColour colours;
    const QMetaObject* meta = colours.metaObject();
    // Subtracting the offset leaves only the properties StatusColour declares itself, without
    // inherited ones; there must be exactly nine.
    ASSERT_EQ(int(expected.size()), meta->propertyCount() - meta->propertyOffset());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Properties are matched by position, so changing their declaration order fails this test
        // even if the values stay the same.
        const QMetaProperty property = meta->property(meta->propertyOffset() + int(i));
        EXPECT_STREQ(expected[i].first, property.name());
        EXPECT_TRUE(property.isConstant());
        EXPECT_EQ(expected[i].second, property.read(&colours).toString()) << expected[i].first;
    }
    // Ties the static constants to the property names the scene reads; for example, warmUp must
    // equal Warmup.
    EXPECT_EQ(StatusColour::Warmup, colours.property("warmUp").toString());
    EXPECT_EQ(StatusColour::NotAvailable, colours.property("notAvailable").toString());
}

TEST(StatusValues, ColourEnableLookups)
{
    using E = ColourEnableColours;
    struct Row {
        int index;
        const char* name;
        const char* colour;
        double red, green, blue;
    };
    const std::vector<Row> table = {
        {0, "White", "#ffffff", 1, 1, 1},   {1, "Red", "#ff0000", 1, 0, 0},
        {2, "Green", "#00ff00", 0, 1, 0},   {3, "Blue", "#0000ff", 0, 0, 1},
        {4, "Yellow", "#ffff00", 1, 1, 0},  {5, "Cyan", "#00ffff", 0, 1, 1},
        {6, "Magenta", "#ff00ff", 1, 0, 1}, {7, "Black", "#000000", 0, 0, 0},
        {8, "", "", 1, 1, 1},               {-1, "", "", 1, 1, 1},
    };
    // The capture includes debug-level messages, which the invalid-index counts below depend on.
    LogCapture log(QsLogging::DebugLevel);
    for (const Row& row : table) {
        // Indexes 8 and -1 lie outside the eight named colours. Both must give an empty name and
        // colour, and 1 for every channel.
        const auto index = static_cast<E::ColourEnableColoursEnum>(row.index);
        EXPECT_EQ(QString::fromLatin1(row.name), E::indexToString(index)) << row.index;
        EXPECT_EQ(QString::fromLatin1(row.colour), E::indexToColour(index)) << row.index;
        EXPECT_EQ(row.red, E::indexToRed(index)) << row.index;
        EXPECT_EQ(row.green, E::indexToGreen(index)) << row.index;
        EXPECT_EQ(row.blue, E::indexToBlue(index)) << row.index;
    }

    // Each lookup of the two unknown indexes logs once; known ones log nothing.
    EXPECT_EQ(10u, log.containing(QStringLiteral(": invalid index"), QsLogging::DebugLevel).size());
    // Only the indexToRed messages are counted: one per unknown index. The first comes from 8
    // because it is listed before -1.
    const std::vector<QString> red = log.containing(QStringLiteral("indexToRed: invalid index"));
    ASSERT_EQ(2u, red.size());
    EXPECT_TRUE(red.front().contains(QStringLiteral("8")));
}

TEST(StatusValues, ConnectionStateTravelsUnderItsRegisteredName)
{
    // The enum must be registered under its qualified name, not a bare one.
    EXPECT_STREQ("ConnectionStatus::StatusEnum", QMetaType::typeName(qMetaTypeId<ConnectionStatus::StatusEnum>()));
}

TEST(StatusValues, SceneReadsColoursAndCallsTheLookups)
{
    // The types are registered under the URIs the scene imports. Without this, create() returns
    // null and the assertion prints the component errors.
    qmlRegisterType<ColourEnableColours>("com.tavrenna.ColourEnableColours", 1, 0, "ColourEnableColours");
    qmlRegisterType<StatusColour>("com.tavrenna.StatusColour", 1, 0, "StatusColour");
    qmlRegisterType<ToastType>("com.tavrenna.Toasts", 1, 0, "ToastType");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // With an empty URL the scene is built from this text alone, so its imports can only resolve
    // to QtQml and the types registered above.
    component.setData("import QtQml 2.15\n"
                      "import com.tavrenna.ColourEnableColours 1.0\n"
                      "import com.tavrenna.StatusColour 1.0\n"
                      "import com.tavrenna.Toasts 1.0\n"
                      "QtObject {\n"
                      "    property ColourEnableColours lookups: ColourEnableColours {}\n"
                      "    property StatusColour colours: StatusColour {}\n"
                      "    property string magenta: lookups.indexToColour(ColourEnableColours.Magenta)\n"
                      "    property real blueOfCyan: lookups.indexToBlue(ColourEnableColours.Cyan)\n"
                      "    property string ok: colours.ok\n"
                      "    property int success: ToastType.Success\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(QStringLiteral("#ff00ff"), root->property("magenta").toString());
    EXPECT_EQ(1.0, root->property("blueOfCyan").toDouble());
    EXPECT_EQ(StatusColour::Ok, root->property("ok").toString());
    // ToastType.Success must read as 3 inside the scene.
    EXPECT_EQ(3, root->property("success").toInt());
}
