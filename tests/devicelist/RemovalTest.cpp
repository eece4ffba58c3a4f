// Removing rows: busy rows stay, and so do rows whose work has ended until
// their status is cleared, the toasts come in order and say which, the list
// is saved, and the switch to demonstration keeps only the busy rows, as
// they were.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/proxymodels/SortFilterProxyModel.h"

#include <QPointer>
#include <QSignalSpy>

using namespace DeviceListTest;

namespace {

class RemovalTest : public ModelTest {
protected:
    void addChecked(const QString& address)
    {
        ASSERT_TRUE(model->addEntry(address, true));
        ASSERT_TRUE(model->setData(row(address)->index(), 2, Qt::CheckStateRole));
    }
};

TEST_F(RemovalTest, NothingToRemove)
{
    model->removeCheckedEntries();
    ASSERT_TRUE(model->addEntry(QStringLiteral("255.255.255.1")));
    model->removeCheckedEntries();
    EXPECT_EQ(toasts, (std::vector<Toast>{{"No Projectors Selected", 2}, {"No Projectors Selected", 2}}));
    EXPECT_EQ(model->rowCount(), 1);
}

// The question the scene asks before removing: the rows that go, those of
// them the filter hides, and the rows that stay, busy or with their ended
// work's status to clear. Asking removes nothing.
TEST_F(RemovalTest, TheQuestionCountsTheRowsThatGoAndThoseTheFilterHides)
{
    SortFilterProxyModel shown;
    shown.setSourceModel(model.get());
    shown.setFilterRoles(DeviceListModel::shownTextRoles());
    shown.setFilterSyntax(SortFilterProxyModel::FixedString);
    for (int i = 1; i <= 8; ++i)
        addChecked(QStringLiteral("255.255.255.%1").arg(i));
    ASSERT_TRUE(model->addEntry(QStringLiteral("255.255.255.9"), true));
    QStandardItem* busy = row(QStringLiteral("255.255.255.2"));

    struct Case {
        const char* name;
        const char* filter;
        int busyUpgrade;
        const char* question;
    };
    const Case cases[] = {
        {"all shown", "", 0, "Remove the 8 selected projectors from the list?"},
        {"one shown", "255.255.255.1", 0,
         "Remove the 8 selected projectors from the list? 7 of them are hidden by the filter."},
        {"none shown", "10.0", 0,
         "Remove the 8 selected projectors from the list? All of them are hidden by the filter."},
        {"every row matches", "255.255.255.", 0, "Remove the 8 selected projectors from the list?"},
        {"one busy", "255.255.255.1", 1,
         "Remove the 7 selected projectors from the list? 6 of them are hidden by the filter. 1 selected projector "
         "busy with an upgrade or interrogation stays."},
        {"one upgraded", "", 2,
         "Remove the 7 selected projectors from the list? 1 selected projector stays until its upgrade or "
         "interrogation status is cleared."},
        {"one canceled", "", 4,
         "Remove the 7 selected projectors from the list? 1 selected projector stays until its upgrade or "
         "interrogation status is cleared."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.setFilterString(QString::fromLatin1(c.filter));
        busy->setData(c.busyUpgrade, Role::role_UpgradeStatus);
        EXPECT_EQ(model->removalQuestion(&shown), QString::fromLatin1(c.question));
    }
    shown.setFilterString(QString());
    busy->setData(0, Role::role_UpgradeStatus);
    EXPECT_EQ(model->rowCount(), 9) << "asking removes nothing";
    EXPECT_TRUE(toasts.empty());

    // One row: its own words; none that would go: no question, and the
    // removal itself says why.
    for (int i = 2; i <= 8; ++i)
        model->setData(row(QStringLiteral("255.255.255.%1").arg(i))->index(), 0, Qt::CheckStateRole);
    shown.setFilterString(QStringLiteral("255.255.255.9"));
    EXPECT_EQ(model->removalQuestion(&shown),
              QStringLiteral("Remove the selected projector from the list? It is hidden by the filter."));
    row(QStringLiteral("255.255.255.1"))->setData(1, Role::role_UpgradeStatus);
    EXPECT_EQ(model->removalQuestion(&shown), QString());
}

TEST_F(RemovalTest, ToastsComeInOrder)
{
    struct Case {
        std::vector<int> upgrade;       // per row: role 271
        std::vector<int> interrogation; // per row: role 274
        std::vector<Toast> toasts;
        int left;
    };
    const Case cases[] = {
        {{0}, {0}, {{"1 Projector Removed", 3}}, 0},
        {{1, 0}, {0, 0}, {{"1 Projector not removed during upgrade", 2}, {"1 Projector Removed", 3}}, 1},
        // Rows that all stay are told as such, not as no selection.
        {{0}, {101}, {{"1 Projector not removed during interrogation", 2}}, 1},
        {{1}, {0}, {{"1 Projector not removed during upgrade", 2}}, 1},
        // Work under way outweighs work ended.
        {{2}, {1}, {{"1 Projector not removed during interrogation", 2}}, 1},
        {{101, 0}, {0, 2}, {{"1 Projector not removed during upgrade", 2},
                            {"1 Projector not removed: clear its interrogation status first", 2}}, 2},
        // Rows whose work has ended stay until their status is cleared, and
        // are told which one; an ended upgrade is named first.
        {{4}, {0}, {{"1 Projector not removed: clear its upgrade status first", 2}}, 1},
        {{0, 0}, {2, 100}, {{"2 Projectors not removed: clear their interrogation status first", 2}}, 2},
        {{2, 4, 0, 0, 0},
         {0, 100, 2, 0, 0},
         {{"1 Projector not removed: clear its interrogation status first", 2},
          {"2 Projectors not removed: clear their upgrade status first", 2},
          {"2 Projectors Removed", 3}},
         3},
        {{3, 0, 1, 0}, {0, 101, 0, 0},
         {{"1 Projector not removed during interrogation", 2},
          {"1 Projector not removed during upgrade", 2},
          {"1 Projector not removed: clear its upgrade status first", 2},
          {"1 Projector Removed", 3}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toasts.back().text.toStdString());
        toasts.clear();
        for (size_t i = 0; i < c.upgrade.size(); ++i) {
            const QString address = QStringLiteral("255.255.255.%1").arg(i);
            addChecked(address);
            row(address)->setData(c.upgrade[i], Role::role_UpgradeStatus);
            row(address)->setData(c.interrogation[i], Role::role_InterrogatorStatus);
        }
        model->removeCheckedEntries();
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(model->rowCount(), c.left);
        EXPECT_EQ(model->getCheckedCount(), c.left);
        // Clear the busy rows for the next case.
        for (int i = 0; i < model->rowCount(); ++i) {
            model->item(i, 0)->setData(0, Role::role_UpgradeStatus);
            model->item(i, 0)->setData(0, Role::role_InterrogatorStatus);
        }
        model->removeCheckedEntries(true);
        ASSERT_EQ(model->rowCount(), 0);
    }
}

TEST_F(RemovalTest, AWrapperStillHeldOutlivesItsRow)
{
    const QString address = QStringLiteral("255.255.255.4");
    addChecked(address);
    ASSERT_TRUE(waitForRole(address, Role::role_ReconnectionState, QVariant(int(DeviceListModel::Connected))));
    std::shared_ptr<DravoCommandWrapper> held = model->sharedCommandWrapper(row(address));
    QPointer<DravoCommandWrapper> watch(held.get());
    model->removeCheckedEntries();
    settle();
    ASSERT_TRUE(watch);
    // Still safe to call, though nothing goes to the projector of a row
    // that has left.
    EXPECT_FALSE(held->setPower(true));
    held.reset();
    settle();
    EXPECT_FALSE(watch);
}

TEST_F(RemovalTest, RemovingAllOfADemonstrationList)
{
    model->addEntry(QStringLiteral("255.255.255"));
    for (int i = 0; i < 256; ++i)
        model->setData(model->item(i, 0)->index(), 2, Qt::CheckStateRole);
    QSignalSpy count(model.get(), &DeviceListModel::countChanged);
    model->removeCheckedEntries();
    EXPECT_EQ(toasts, (std::vector<Toast>{{"256 Projectors Removed", 3}}));
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(count.count(), 256);
    EXPECT_EQ(model->getCheckedCount(), 0);
}

// The switch to demonstration keeps the busy rows as they are, checked or
// not, and fills the rest of the list with demonstration projectors: no
// error, no toast, no "No Projectors Selected", also when only busy rows
// were there and when a busy row is a demonstration projector itself. A row
// whose upgrade or interrogation has ended (upgraded, failed, canceled,
// interrogated) is not busy: it goes like an idle row, and the question
// asked before the switch does not count it.
TEST_F(RemovalTest, DemonstrationLaunchKeepsBusyRowsAsTheyWereAndFillsTheList)
{
    struct Row {
        const char* address;
        bool checked;
        int upgrade;
        int interrogation;
        bool stays;
    };
    const struct Case {
        const char* name;
        std::vector<Row> rows;
    } cases[] = {
        {"busy and idle rows",
         {{"127.57.4.1", false, 1, 0, true},
          {"127.57.4.2", true, 0, 101, true},
          {"255.255.255.7", false, 101, 0, true},
          {"127.57.4.3", true, 0, 0, false},
          {"127.57.4.4", false, 0, 0, false}}},
        {"only busy rows",
         {{"127.57.4.5", true, 100, 0, true},
          {"127.57.4.6", false, 0, 101, true},
          {"127.57.4.7", false, 101, 0, true}}},
        {"rows whose work has ended",
         {{"127.57.4.8", true, 4, 0, false},
          {"127.57.4.9", false, 3, 0, false},
          {"127.57.4.10", true, 2, 0, false},
          {"127.57.4.11", false, 0, 2, false},
          {"127.57.4.13", true, 0, 100, false},
          {"127.57.4.12", false, 1, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeModel();
        toasts.clear();
        int kept = 0;
        int keptChecked = 0;
        int keptDemonstration = 0;
        LogCapture attempts;
        for (const Row& r : c.rows) {
            const QString address = QString::fromLatin1(r.address);
            ASSERT_TRUE(model->addEntry(address));
            if (r.checked)
                ASSERT_TRUE(model->setData(row(address)->index(), 2, Qt::CheckStateRole));
            row(address)->setData(r.upgrade, Role::role_UpgradeStatus);
            row(address)->setData(r.interrogation, Role::role_InterrogatorStatus);
            kept += r.stays ? 1 : 0;
            keptChecked += r.stays && r.checked ? 1 : 0;
            keptDemonstration += r.stays && model->isDemonstration(address) ? 1 : 0;
        }
        EXPECT_EQ(model->demonstrationQuestion(),
                  QStringLiteral("The demonstration projectors replace the projectors of the list. %1 %2 busy with "
                                 "an upgrade or interrogation %3.")
                      .arg(kept)
                      .arg(kept == 1 ? "projector" : "projectors")
                      .arg(kept == 1 ? "stays" : "stay"));
        // Nothing listens for the real rows: their first attempts end in an
        // error line each, which is theirs, not the switch's. The switch is
        // watched once they have.
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const Row& r : c.rows) {
                    const QString address = QString::fromLatin1(r.address);
                    if (!model->isDemonstration(address)
                        && attempts.containing(QStringLiteral("Failed to establish a connection to ") + address + ':')
                               .empty())
                        return false;
                }
                return true;
            },
            60000));
        LogCapture capture;
        model->addFakes();

        EXPECT_TRUE(toasts.empty());
        EXPECT_EQ(model->rowCount(), 256);
        for (const Row& r : c.rows) {
            SCOPED_TRACE(r.address);
            const QString address = QString::fromLatin1(r.address);
            if (!r.stays) {
                EXPECT_FALSE(row(address));
                continue;
            }
            ASSERT_TRUE(row(address));
            EXPECT_EQ(row(address)->data(Role::role_Checked).toBool(), r.checked);
            EXPECT_EQ(row(address)->data(Role::role_UpgradeStatus).toInt(), r.upgrade);
        }
        EXPECT_EQ(model->getCheckedCount(), keptChecked);
        // The demonstration projectors in the order of their addresses, as
        // many as fit.
        int demonstration = 0;
        for (int i = 0; i < model->rowCount(); ++i)
            demonstration += model->isDemonstration(model->item(i, 0)->text()) ? 1 : 0;
        EXPECT_EQ(demonstration, 256 - kept + keptDemonstration);
        EXPECT_TRUE(row(QStringLiteral("255.255.255.0")));
        EXPECT_FALSE(row(QStringLiteral("255.255.255.255")));
        for (QsLogging::Level level : {QsLogging::FatalLevel, QsLogging::ErrorLevel})
            EXPECT_TRUE(capture.atLevel(level).empty()) << capture.atLevel(level).front().toStdString();
        EXPECT_TRUE(capture.containing(QStringLiteral("No Projectors Selected")).empty());
        model.reset();
        settle();
    }
}

} // namespace
