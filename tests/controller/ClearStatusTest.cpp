// The two clears act only on rows whose upgrade or interrogation has ended: a
// row whose work is queued or running keeps its status, and one toast says
// how many were left and what to do instead; a row without a status has
// nothing to clear. The "Sent To" toast counts only the rows cleared. The
// wrappers record the clears they are asked for and send nothing.

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "tests/controller/ControllerTestSupport.h"

#include <QStandardItem>

#include <gtest/gtest.h>

#include <functional>

using namespace ControllerTest;
using Toast = RecordingList::Toast;

namespace {

// Counts the clears the controller asks for instead of sending them, so each case can check which
// clear, if any, was called.
class ClearRecordingWrapper : public DravoCommandWrapper {
public:
    void clearUpgradeStatus() override { ++upgradeClears; }
    void clearInterrogatorStatus() override { ++interrogationClears; }

    // These counters are read back through the member pointer in Clear, so one loop can check
    // whichever counter belongs to the clear under test.
    int upgradeClears = 0;
    int interrogationClears = 0;
};

// Gives the expected outcome for a row's status: cleared with a Sent To toast, left with the
// clear's own warning, or counted as having nothing to clear.
enum class Fate { Cleared, Left, NothingToClear };

// Describes one of the two clears: the word its toasts start with, the model role holding the
// status it acts on, how to run it, which counter records it, and the warning shown for one row
// left.
struct Clear {
    const char* word;
    int role;
    std::function<void(DeviceListController&)> run;
    // A pointer to member that selects upgradeClears or interrogationClears of a
    // ClearRecordingWrapper.
    int ClearRecordingWrapper::*clears;
    const char* leftOne;
};

// The upgrade clear reads role_UpgradeStatus, and for a single busy row its warning points the
// operator to Cancel upgrade.
const Clear UPGRADE{"Clear upgrade status", IDeviceListModel::role_UpgradeStatus,
                    [](DeviceListController& c) { c.clearUpgradeStatii(); }, &ClearRecordingWrapper::upgradeClears,
                    "1 Projector is still upgrading: use Cancel upgrade"};
// The interrogation clear reads role_InterrogatorStatus, and its warning for a busy row asks the
// operator to clear the row once it has finished.
const Clear INTERROGATION{"Clear interrogator status", IDeviceListModel::role_InterrogatorStatus,
                          [](DeviceListController& c) { c.clearInterrogatorStatii(); },
                          &ClearRecordingWrapper::interrogationClears,
                          "1 Projector is still interrogating: clear it once it has finished"};

class ClearStatusTest : public ::testing::Test {
protected:
    // The controller is built on list and preferences, which are declared before it and so are
    // constructed first.
    ClearStatusTest() : controller(&preferences, &list) {}
    // The rows are dropped in the destructor body, which runs while the controller and list are
    // still alive.
    ~ClearStatusTest() override { list.dropRows(); }

    std::shared_ptr<ClearRecordingWrapper> addRow(const QString& address, const Clear& clear, int status)
    {
        auto wrapper = std::make_shared<ClearRecordingWrapper>();
        // Each row is added checked with an Ok colour, and the status is put under the clear's own
        // role, so the other status stays unset.
        list.addRow(address, true, wrapper, StatusColour::Ok)->setData(status, clear.role);
        return wrapper;
    }

    PreferencesModel preferences;
    RecordingList list;
    DeviceListController controller;
};

} // namespace

TEST_F(ClearStatusTest, EachStatusIsClearedOnlyOnceItsWorkHasEnded)
{
    const struct Case {
        const Clear& clear;
        int status;
        Fate fate;
    } cases[] = {
        {UPGRADE, UpgradeStatus::NotApplicable, Fate::NothingToClear},
        {UPGRADE, UpgradeStatus::UploadQueued, Fate::Left},
        {UPGRADE, UpgradeStatus::UploadInProgress, Fate::Left},
        {UPGRADE, UpgradeStatus::UpgradeInProgress, Fate::Left},
        {UPGRADE, UpgradeStatus::Completed, Fate::Cleared},
        {UPGRADE, UpgradeStatus::Failed, Fate::Cleared},
        {UPGRADE, UpgradeStatus::Canceled, Fate::Cleared},
        {INTERROGATION, InterrogatorStatus::NotApplicable, Fate::NothingToClear},
        {INTERROGATION, InterrogatorStatus::InterrogationInProgress, Fate::Left},
        {INTERROGATION, InterrogatorStatus::DownloadInProgress, Fate::Left},
        {INTERROGATION, InterrogatorStatus::Completed, Fate::Cleared},
        {INTERROGATION, InterrogatorStatus::Failed, Fate::Cleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clear.word) + " of status " + std::to_string(c.status));
        // Each case starts from one fresh row and no toasts, so the expected list holds exactly
        // one toast.
        list.dropRows();
        list.toasts.clear();
        const auto wrapper = addRow(QStringLiteral("10.0.0.1"), c.clear, c.status);
        c.clear.run(controller);
        const QString word = QString::fromLatin1(c.clear.word);
        std::vector<Toast> expected;
        switch (c.fate) {
        // For one row the count reads in the singular, for example "Clear upgrade status Command
        // Sent To 1 Projector".
        case Fate::Cleared: expected = {{word + " Command Sent To 1 Projector", ToastType::Success}}; break;
        case Fate::Left: expected = {{c.clear.leftOne, ToastType::Warning}}; break;
        case Fate::NothingToClear: expected = {{word + ": 1 Projector had nothing to clear", ToastType::Warning}}; break;
        }
        EXPECT_EQ(list.toasts, expected);
        // Through the member pointer, the counter for this clear must be 1 exactly when the row
        // was cleared.
        EXPECT_EQ((*wrapper).*c.clear.clears, c.fate == Fate::Cleared ? 1 : 0);
        // The sum over both counters catches a clear that also touched the other status.
        EXPECT_EQ(wrapper->upgradeClears + wrapper->interrogationClears, c.fate == Fate::Cleared ? 1 : 0)
            << "only the status asked for is cleared";
    }
}

// Several rows at once: each toast counts its own rows, in the walk's order
// of toasts, and every checked row is one step of the progress.
TEST_F(ClearStatusTest, TheToastsCountTheRowsClearedLeftAndWithNothingToClear)
{
    // The statuses are ordered so that each outcome appears more than once or is mixed with the
    // others, and the expected toasts can be checked against the walk's order.
    const struct Case {
        const Clear& clear;
        std::vector<int> statuses;
        const char* left;
    } cases[] = {
        {UPGRADE,
         {UpgradeStatus::Completed, UpgradeStatus::UploadQueued, UpgradeStatus::Failed, UpgradeStatus::UpgradeInProgress,
          UpgradeStatus::NotApplicable, UpgradeStatus::Canceled},
         "2 Projectors are still upgrading: use Cancel upgrade"},
        {INTERROGATION,
         {InterrogatorStatus::Completed, InterrogatorStatus::DownloadInProgress, InterrogatorStatus::Failed,
          InterrogatorStatus::InterrogationInProgress, InterrogatorStatus::NotApplicable, InterrogatorStatus::Completed},
         "2 Projectors are still interrogating: clear them once they have finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear.word);
        list.dropRows();
        list.toasts.clear();
        list.progressValues.clear();
        std::vector<std::shared_ptr<ClearRecordingWrapper>> wrappers;
        for (size_t i = 0; i < c.statuses.size(); ++i)
            wrappers.push_back(addRow(QStringLiteral("10.0.0.%1").arg(i + 1), c.clear, c.statuses[i]));
        // A finished row without a wrapper cannot be cleared; an unchecked
        // one is not looked at.
        list.addRow(QStringLiteral("10.0.0.20"), true, nullptr, StatusColour::Ok)->setData(2, c.clear.role);
        // This row is added last, so the item at rowCount() - 1 is this row; it is unchecked after
        // addRow, so the walk never looks at it.
        auto unchecked = addRow(QStringLiteral("10.0.0.21"), c.clear, 2);
        list.item(list.rowCount() - 1, 0)->setData(0, IDeviceListModel::role_Checked);

        c.clear.run(controller);
        const QString word = QString::fromLatin1(c.clear.word);
        // Upgrade trace: rows 0, 2 and 5 are cleared (Sent To 3), the row with no wrapper is
        // rejected (1), rows 1 and 3 are still busy (2 left), and row 4 has no status (1 with
        // nothing to clear).
        EXPECT_EQ(list.toasts, (std::vector<Toast>{{word + " Command Sent To 3 Projectors", ToastType::Success},
                                                   {word + " Command Rejected By 1 Projector", ToastType::Warning},
                                                   {c.left, ToastType::Warning},
                                                   {word + ": 1 Projector had nothing to clear", ToastType::Warning}}));
        // Only the indexes with an ended status (0, 2 and 5) record a clear.
        for (size_t i = 0; i < wrappers.size(); ++i)
            EXPECT_EQ((*wrappers[i]).*c.clear.clears, i == 0 || i == 2 || i == 5 ? 1 : 0) << i;
        EXPECT_EQ((*unchecked).*c.clear.clears, 0);
        // Seven checked rows (six with wrappers and the one without) give a reset to 0, one step
        // per row up to 7, and a final reset to 0.
        EXPECT_EQ(list.progressValues, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
    }
}
