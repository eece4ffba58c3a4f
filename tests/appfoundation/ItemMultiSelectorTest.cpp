// The check-state selector over a model of the projector list's kind: select
// all (leaving busy rows out), toggling rows, the three-state header and the
// selection count with child rows.

#include "app/selection/ItemMultiSelector.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/UpgradeStatus.h"

#include <QStandardItemModel>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// These are the roles under which the rows carry upgrade and interrogator status; the selector has
// to read these same roles to see a row as busy.
constexpr int ROLE_UPGRADE_STATUS = 271;
constexpr int ROLE_INTERROGATOR_STATUS = 274;

// Appends a top-level row named after its position, with the given check state, and returns it so
// the caller can add status data or children.
QStandardItem* addRow(QStandardItemModel& model, int checkState)
{
    auto* item = new QStandardItem(QStringLiteral("row %1").arg(model.rowCount()));
    item->setData(checkState, Qt::CheckStateRole);
    model.appendRow(item);
    return item;
}

// Collects the check states of the top-level rows in column 0 only; children are not listed.
std::vector<int> checkStates(const QStandardItemModel& model)
{
    std::vector<int> states;
    for (int row = 0; row < model.rowCount(); ++row)
        states.push_back(model.index(row, 0).data(Qt::CheckStateRole).toInt());
    return states;
}

} // namespace

TEST(ItemMultiSelector, SelectAllChecksEveryRowThatIsNotBusy)
{
    struct Case {
        const char* name;
        int role;
        QVariant value;
        bool busy;
    };
    // A set upgrade status other than NotApplicable makes a row busy, Completed included, and so
    // does an interrogation under way. No value, or one that is not a number, leaves the row free.
    // The enum case checks that a QVariant holding the enum type counts like its int.
    const std::vector<Case> cases = {
        {"no status", ROLE_UPGRADE_STATUS, QVariant(), false},
        {"upgrade in progress", ROLE_UPGRADE_STATUS, int(UpgradeStatus::UpgradeInProgress), true},
        {"upload as the enum", ROLE_UPGRADE_STATUS, QVariant::fromValue(UpgradeStatus::UploadInProgress), true},
        {"upgrade completed", ROLE_UPGRADE_STATUS, int(UpgradeStatus::Completed), true},
        {"interrogation", ROLE_INTERROGATOR_STATUS, int(InterrogatorStatus::DownloadInProgress), true},
        {"unreadable value", ROLE_UPGRADE_STATUS, QStringLiteral("busy?"), false},
        {"upgrade not applicable", ROLE_UPGRADE_STATUS, int(UpgradeStatus::NotApplicable), false},
    };
    for (const Case& c : cases) {
        QStandardItemModel model;
        addRow(model, Qt::Unchecked);
        // Only the middle row carries the case's status, so the outer rows show the unaffected
        // behaviour.
        addRow(model, Qt::Unchecked)->setData(c.value, c.role);
        addRow(model, Qt::Unchecked);
        ItemMultiSelector selector;
        selector.setSourceModel(&model);

        selector.toggleSelectAll();

        // A busy middle row stays Unchecked while the other two rows are checked.
        const int middle = c.busy ? Qt::Unchecked : Qt::Checked;
        EXPECT_EQ((std::vector<int>{Qt::Checked, middle, Qt::Checked}), checkStates(model)) << c.name;
        // Right after select-all the header shows Checked even with a busy row left out, while the
        // count counts only checked rows: 2 or 3.
        EXPECT_EQ(Qt::Checked, selector.getSelectAllState()) << c.name;
        EXPECT_EQ(c.busy ? 2 : 3, selector.getSelectionCount()) << c.name;

        // The next update from the rows shows what is really checked.
        selector.updateSelectAllStateProperty();
        // Recomputed from the rows, one unchecked row among checked ones gives PartiallyChecked.
        EXPECT_EQ(c.busy ? Qt::PartiallyChecked : Qt::Checked, selector.getSelectAllState()) << c.name;

        // From partly checked the header selects all again; from checked it clears.
        if (c.busy) {
            selector.toggleSelectAll();
            EXPECT_EQ(Qt::Checked, selector.getSelectAllState()) << c.name;
        }
        selector.toggleSelectAll();
        EXPECT_EQ(Qt::Unchecked, selector.getSelectAllState()) << c.name;
        // Clearing from Checked sets every row to 0, which is Qt::Unchecked.
        EXPECT_EQ((std::vector<int>{0, 0, 0}), checkStates(model)) << c.name;
        EXPECT_EQ(0, selector.getSelectionCount()) << c.name;
    }
}

// The header box says how many busy rows it left in another state than the
// one it set, and why; rows already as it set them are not counted.
TEST(ItemMultiSelector, SelectAllTellsHowManyBusyRowsStayAsTheyWere)
{
    // Row 0 is free and unchecked, rows 1 and 2 are busy and checked, and row 3 is busy and
    // unchecked.
    QStandardItemModel model;
    addRow(model, Qt::Unchecked);
    addRow(model, Qt::Checked)->setData(int(UpgradeStatus::UpgradeInProgress), ROLE_UPGRADE_STATUS);
    addRow(model, Qt::Checked)->setData(int(InterrogatorStatus::DownloadInProgress), ROLE_INTERROGATOR_STATUS);
    addRow(model, Qt::Unchecked)->setData(int(UpgradeStatus::Completed), ROLE_UPGRADE_STATUS);
    ItemMultiSelector selector;
    selector.setSourceModel(&model);
    // A string-based connection can only fail at run time, so isValid checks that the signature
    // matches.
    QSignalSpy leftOut(&selector, SIGNAL(busyRowsLeftAsTheyWere(int, QString)));
    ASSERT_TRUE(leftOut.isValid());

    struct Step {
        int header;
        std::vector<int> rows;
        int leftOut; // 0: no word
        const char* text;
    };
    // The first toggle checks: row 3 stays unchecked, which is one row, and rows 1 and 2 were
    // already checked so they do not count. The second toggle clears: rows 1 and 2 stay checked,
    // which is two rows, and row 3 was already unchecked. The text switches between singular and
    // plural.
    const Step steps[] = {
        {Qt::Checked, {2, 2, 2, 0}, 1,
         "1 busy projector stays as it was: select all leaves out projectors whose upgrade or interrogation status "
         "is still set."},
        {Qt::Unchecked, {0, 2, 2, 0}, 2,
         "2 busy projectors stay as they were: select all leaves out projectors whose upgrade or interrogation "
         "status is still set."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.header);
        leftOut.clear();
        selector.toggleSelectAll();
        ASSERT_EQ(step.header, selector.getSelectAllState());
        EXPECT_EQ(step.rows, checkStates(model));
        // Each toggle emits exactly one signal, carrying the count and the text.
        ASSERT_EQ(leftOut.size(), 1);
        EXPECT_EQ(leftOut.front().at(0).toInt(), step.leftOut);
        EXPECT_EQ(leftOut.front().at(1).toString(), QString::fromLatin1(step.text));
    }

    // Rows no longer busy: select-all reaches them all and says nothing.
    model.item(1)->setData(QVariant(), ROLE_UPGRADE_STATUS);
    model.item(2)->setData(QVariant(), ROLE_INTERROGATOR_STATUS);
    model.item(3)->setData(QVariant(), ROLE_UPGRADE_STATUS);
    // The header was left Unchecked, so these two toggles check and then clear every row; with no
    // row left out, the signal is not emitted at all, not even with 0.
    for (int header : {Qt::Checked, Qt::Unchecked}) {
        leftOut.clear();
        selector.toggleSelectAll();
        EXPECT_EQ(header, selector.getSelectAllState());
        EXPECT_TRUE(leftOut.isEmpty()) << header;
    }
}

TEST(ItemMultiSelector, ToggleRowAndTheHeaderFollowsTheRows)
{
    QStandardItemModel model;
    addRow(model, Qt::Checked);
    addRow(model, Qt::PartiallyChecked);
    addRow(model, Qt::Unchecked)->setData(int(UpgradeStatus::UpgradeInProgress), ROLE_UPGRADE_STATUS);
    ItemMultiSelector selector;
    selector.setSourceModel(&model);
    // One checked, one partly checked and one unchecked row give a partly checked header.
    EXPECT_EQ(Qt::PartiallyChecked, selector.getSelectAllState());

    selector.toggleRow(0);
    // Toggling a partly checked row unchecks it, just like toggling a checked one.
    selector.toggleRow(1);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), checkStates(model));
    EXPECT_EQ(Qt::Unchecked, selector.getSelectAllState());

    // A busy projector can still be checked by hand.
    selector.toggleRow(2);
    EXPECT_EQ((std::vector<int>{0, 0, 2}), checkStates(model));
    EXPECT_EQ(Qt::PartiallyChecked, selector.getSelectAllState());

    // A change made by someone else reaches the header through the model's signals.
    model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    // The header follows model.setData without any call on the selector, now that all three rows
    // are checked.
    EXPECT_EQ(Qt::Checked, selector.getSelectAllState());
    selector.clearAllSelection();
    EXPECT_EQ((std::vector<int>{0, 0, 2}), checkStates(model)) << "clearing leaves busy rows alone";
}

TEST(ItemMultiSelector, RowsOutsideTheModelAndEmptyModelsChangeNothing)
{
    QStandardItemModel model;
    addRow(model, Qt::Checked);
    ItemMultiSelector selector;
    selector.setSourceModel(&model);
    QSignalSpy header(&selector, &ItemMultiSelector::selectAllStateChanged);
    QSignalSpy count(&selector, &ItemMultiSelector::selectionCountChanged);
    QSignalSpy writes(&model, &QAbstractItemModel::dataChanged);

    // Both -1 and 1 lie outside a one-row model, so no write reaches the model and no signal is
    // emitted.
    selector.toggleRow(-1);
    selector.toggleRow(1);
    EXPECT_EQ(0, header.count() + count.count() + writes.count());

    QStandardItemModel empty;
    // On an empty model, select-all emits nothing; updating emits the count once, makes no header
    // change and leaves the header Unchecked.
    selector.setSourceModel(&empty);
    header.clear();
    count.clear();
    selector.toggleSelectAll();
    EXPECT_EQ(0, header.count() + count.count());
    selector.updateSelectAllStateProperty();
    EXPECT_EQ(0, header.count());
    EXPECT_EQ(1, count.count());
    EXPECT_EQ(Qt::Unchecked, selector.getSelectAllState());
}

TEST(ItemMultiSelector, ChildRowsCountAndFollowTheirRow)
{
    struct Case {
        const char* name;
        std::vector<int> children;
        int count;
    };
    // A row with children is counted by its checked children, not by itself: one checked child
    // counts 1 and two count 2, while a row without children counts itself.
    const std::vector<Case> cases = {
        {"no children", {}, 1},
        {"one of two checked", {Qt::Checked, Qt::Unchecked}, 1},
        {"both checked", {Qt::Checked, Qt::Checked}, 2},
    };
    for (const Case& c : cases) {
        QStandardItemModel model;
        QStandardItem* row = addRow(model, Qt::Checked);
        for (int state : c.children) {
            auto* child = new QStandardItem(QStringLiteral("child"));
            child->setData(state, Qt::CheckStateRole);
            row->appendRow(child);
        }
        ItemMultiSelector selector;
        selector.setSourceModel(&model);
        EXPECT_EQ(c.count, selector.getSelectionCount()) << c.name;
    }

    // Toggling a row writes its children too.
    QStandardItemModel model;
    QStandardItem* row = addRow(model, Qt::Unchecked);
    for (int i = 0; i < 2; ++i) {
        auto* child = new QStandardItem(QStringLiteral("child"));
        child->setData(Qt::Unchecked, Qt::CheckStateRole);
        row->appendRow(child);
    }
    ItemMultiSelector selector;
    selector.setSourceModel(&model);
    selector.toggleRow(0);
    EXPECT_EQ(Qt::Checked, row->child(0)->data(Qt::CheckStateRole).toInt());
    EXPECT_EQ(Qt::Checked, row->child(1)->data(Qt::CheckStateRole).toInt());
    // The row's own check is not added: two checked children give 2, not 3.
    EXPECT_EQ(2, selector.getSelectionCount());
}

TEST(ItemMultiSelector, ModelDeletedUnderneathIsDropped)
{
    ItemMultiSelector selector;
    auto model = std::make_unique<QStandardItemModel>();
    addRow(*model, Qt::Checked);
    selector.setSourceModel(model.get());
    // Destroying the model clears the selector's pointer; a toggle then does nothing and the count
    // stays 0.
    model.reset();
    EXPECT_EQ(nullptr, selector.getSourceModel());
    selector.toggleSelectAll();
    EXPECT_EQ(0, selector.getSelectionCount());
}
