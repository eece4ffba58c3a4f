// The proxy models under a QML engine, set up from a small QML file as the
// scene sets them up: sorting and filtering by role names, get and find, the
// count, and the test-pattern filter.

#include "app/proxymodels/SortFilterProxyModel.h"
#include "app/proxymodels/TestPatternFilterProxyModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardItemModel>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Person rows carry these two roles above UserRole. Pattern rows, in their own model, use UserRole
// itself.
constexpr int ROLE_NAME = Qt::UserRole + 1;
constexpr int ROLE_TEAM = Qt::UserRole + 2;

// appendRow hands the new item to the model, which owns it from then on.
void addPerson(QStandardItemModel& model, const QString& display, const QString& name, const QString& team)
{
    auto* item = new QStandardItem(display);
    item->setData(name, ROLE_NAME);
    item->setData(team, ROLE_TEAM);
    model.appendRow(item);
}

// The id may be an int or a string, and it is stored under the role named role_ID.
void addPattern(QStandardItemModel& model, const QVariant& id)
{
    auto* item = new QStandardItem(QStringLiteral("pattern %1").arg(id.toString()));
    item->setData(id, Qt::UserRole);
    model.appendRow(item);
}

class ProxyModelsInQml : public ::testing::Test {
protected:
    // The types are registered once per suite, before any SetUp loads the QML that imports them.
    static void SetUpTestSuite()
    {
        qmlRegisterType<SortFilterProxyModel>("com.tavrenna.ProxyModels", 1, 0, "SortFilterProxyModel");
        qmlRegisterType<TestPatternFilterProxyModel>("com.tavrenna.ProxyModels", 1, 0,
                                                     "TestPatternFilterProxyModel");
    }

    void SetUp() override
    {
        m_people.setItemRoleNames({{Qt::DisplayRole, "display"}, {ROLE_NAME, "name"}, {ROLE_TEAM, "team"}});
        addPerson(m_people, QStringLiteral("row anna"), QStringLiteral("anna"), QStringLiteral("red"));
        addPerson(m_people, QStringLiteral("row bob"), QStringLiteral("bob"), QStringLiteral("blue"));
        addPerson(m_people, QStringLiteral("row carl"), QStringLiteral("carl"), QStringLiteral("red"));
        addPerson(m_people, QStringLiteral("row dana"), QStringLiteral("dana"), QStringLiteral("green"));
        addPerson(m_people, QStringLiteral("row eve"), QStringLiteral("eve"), QStringLiteral("reddish"));

        m_patterns.setItemRoleNames({{Qt::UserRole, "role_ID"}});
        // The test-pattern filter keeps 4, 99 and "abc" of these ids, as the last test expects.
        for (const QVariant& id : {QVariant(4), QVariant(99), QVariant(100), QVariant(250), QVariant("abc")})
            addPattern(m_patterns, id);

        // The models are published before the component is created, so the QML bindings find them
        // during creation.
        m_engine.rootContext()->setContextProperty(QStringLiteral("people"), &m_people);
        m_engine.rootContext()->setContextProperty(QStringLiteral("patterns"), &m_patterns);
        QQmlComponent component(&m_engine,
                                QUrl::fromLocalFile(QStringLiteral(APP_FOUNDATION_TEST_DATA "/ProxyModels.qml")));
        m_root.reset(component.create());
        // create() returns null when the QML fails, and the component's error text explains why.
        ASSERT_TRUE(m_root) << component.errorString().toStdString();
    }

    // This gives null when the root has no such property or when it holds another type.
    SortFilterProxyModel* proxy(const char* name) const
    {
        return qobject_cast<SortFilterProxyModel*>(m_root->property(name).value<QObject*>());
    }

    // This calls the QML function names on the root, passing the proxy wrapped in a QVariant. It
    // returns the comma-joined names seen in the expectations.
    QString names(QObject* proxy) const
    {
        QVariant result;
        QMetaObject::invokeMethod(m_root.get(), "names", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(proxy)));
        return result.toString();
    }

    // For a row outside the proxy this gives an empty string, as GetAndFind expects.
    QString roleNamesOf(QObject* proxy, int row) const
    {
        QVariant result;
        QMetaObject::invokeMethod(m_root.get(), "roleNamesOf", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(proxy)), Q_ARG(QVariant, row));
        return result.toString();
    }

    // The models are declared before the engine and the root, so they are destroyed after the
    // objects that refer to them.
    QStandardItemModel m_people;
    QStandardItemModel m_patterns;
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
};

} // namespace

TEST_F(ProxyModelsInQml, SortsAndFiltersByTheRolesNamedInQml)
{
    // "eve" is on team "reddish", which holds a match of "red".
    EXPECT_EQ(QStringLiteral("eve,carl,anna"), names(proxy("byTeam")));
    // byTeamCount is read from the QML root and follows the proxy's row count.
    EXPECT_EQ(3, m_root->property("byTeamCount").toInt());

    // Without a filter role every role is searched: "an" is in the names anna
    // and dana and in the display text of no other row.
    EXPECT_EQ(QStringLiteral("anna,dana"), names(proxy("anyRole")));

    // A filter role the source does not have matches every row against an
    // empty text.
    EXPECT_EQ(0, proxy("unknownRole")->count());
}

TEST_F(ProxyModelsInQml, FilterStringAndSyntaxReplaceTheExpression)
{
    SortFilterProxyModel* byTeam = proxy("byTeam");
    struct Case {
        const char* name;
        const char* pattern;
        SortFilterProxyModel::FilterSyntax syntax;
        const char* names;
    };
    // Wildcard matching is not anchored: "re*" also keeps dana of team green. With FixedString,
    // "e." is taken literally and matches no team.
    const Case cases[] = {
        {"empty accepts every row", "", SortFilterProxyModel::RegExp, "eve,dana,carl,bob,anna"},
        {"regular expression", "^(red|blue)$", SortFilterProxyModel::RegExp, "carl,bob,anna"},
        {"wildcard", "re*", SortFilterProxyModel::Wildcard, "eve,dana,carl,anna"},
        {"fixed string", "e.", SortFilterProxyModel::FixedString, ""},
        {"fixed string matching", "ddi", SortFilterProxyModel::FixedString, "eve"},
    };
    for (const Case& c : cases) {
        // The syntax is set before the string in each case.
        byTeam->setProperty("filterSyntax", c.syntax);
        byTeam->setProperty("filterString", QString::fromLatin1(c.pattern));
        EXPECT_EQ(QString::fromLatin1(c.pattern), byTeam->filterString()) << c.name;
        EXPECT_EQ(c.syntax, byTeam->filterSyntax()) << c.name;
        // Sorted again, as the scene does after a new filter.
        byTeam->setProperty("sortOrder", Qt::DescendingOrder);
        EXPECT_EQ(QString::fromLatin1(c.names), names(byTeam)) << c.name;
    }
}

TEST_F(ProxyModelsInQml, SortRoleChangedAfterCreationSortsAtOnce)
{
    SortFilterProxyModel* anyRole = proxy("anyRole");
    anyRole->setProperty("filterString", QString());
    // The sort role is given as a role name. In ascending team order, blue (bob) comes first, then
    // green (dana), then red (anna and carl), and reddish (eve) comes last.
    anyRole->setProperty("sortRole", QByteArray("team"));
    anyRole->setProperty("sortOrder", Qt::AscendingOrder);
    EXPECT_EQ(QStringLiteral("bob,dana,anna,carl,eve"), names(anyRole));

    anyRole->setProperty("sortRole", QByteArray("name"));
    EXPECT_EQ(QStringLiteral("anna,bob,carl,dana,eve"), names(anyRole));
}

TEST_F(ProxyModelsInQml, GetAndFind)
{
    SortFilterProxyModel* byTeam = proxy("byTeam");
    EXPECT_EQ(QStringLiteral("display,name,team"), roleNamesOf(byTeam, 0));
    EXPECT_EQ(QString(), roleNamesOf(byTeam, -1));
    EXPECT_EQ(QString(), roleNamesOf(byTeam, 3)) << "one past the last row";

    // find matches the whole display text and returns the proxy row. carl is row 1 in the order
    // eve, carl, anna, and "row" alone matches nothing.
    EXPECT_EQ(1, byTeam->find(QStringLiteral("row carl")));
    EXPECT_EQ(-1, byTeam->find(QStringLiteral("row bob"))) << "filtered out";
    EXPECT_EQ(-1, byTeam->find(QStringLiteral("row")));

    SortFilterProxyModel madeInCode;
    // This proxy is built without the QML engine, and its get returns undefined even for an
    // existing row.
    madeInCode.setSourceModel(&m_people);
    EXPECT_TRUE(madeInCode.get(0).isUndefined());
}

TEST_F(ProxyModelsInQml, CountFollowsRowsTheProxyInserts)
{
    SortFilterProxyModel* byTeam = proxy("byTeam");
    QSignalSpy counted(byTeam, &SortFilterProxyModel::countChanged);

    // finn is on team red, so the proxy inserts a row and count goes from 3 to 4.
    addPerson(m_people, QStringLiteral("row finn"), QStringLiteral("finn"), QStringLiteral("red"));
    EXPECT_EQ(1, counted.count());
    EXPECT_EQ(4, m_root->property("byTeamCount").toInt());

    addPerson(m_people, QStringLiteral("row gus"), QStringLiteral("gus"), QStringLiteral("blue"));
    EXPECT_EQ(1, counted.count()) << "a row the filter rejects is not inserted";

    // Source row 0 is anna of team red, so the proxy loses a row and count signals a second time.
    m_people.removeRow(0);
    EXPECT_EQ(2, counted.count());
    EXPECT_EQ(3, m_root->property("byTeamCount").toInt());
}

TEST_F(ProxyModelsInQml, TestPatternFilterShowsIdsBelowOneHundred)
{
    // The test-pattern filter is reached through its QSortFilterProxyModel base.
    auto* patterns = qobject_cast<QSortFilterProxyModel*>(m_root->property("selectablePatterns").value<QObject*>());
    ASSERT_NE(nullptr, patterns);
    QStringList shown;
    for (int row = 0; row < patterns->rowCount(); ++row)
        shown << patterns->index(row, 0).data(Qt::UserRole).toString();
    // Ids 100 and 250 are hidden, and the non-numeric "abc" is shown.
    EXPECT_EQ((QStringList{"4", "99", "abc"}), shown);
}
