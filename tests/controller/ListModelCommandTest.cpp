// The controller over the application's own projector list: commands go to
// a demonstration projector and to a fake projector on loopback alike, the
// toasts reach the scene through the list, and the list shows the uploads of
// an upgrade.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QStandardItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using ControllerTest::projectorOnFreeAddress;
using ControllerTest::requestCount;
using ControllerTest::waitUntil;
using DeviceListTest::FixedPreferences;
using DeviceListTest::PatternTable;
using DeviceListTest::Toast;

TEST(ControllerOverTheList, CommandsReachDemonstrationAndFakeProjectorsAlike)
{
    LogCapture log;
    auto projector = projectorOnFreeAddress();
    FixedPreferences preferences;
    PatternTable patterns;
    std::vector<Toast> toasts;
    {
        DeviceListModel model(&preferences, &patterns);
        QObject::connect(&model, &DeviceListModel::showMessageToUser,
                         [&](QString text, int type) { toasts.push_back({text, type}); });
        DeviceListController controller(&preferences, &model);
        const QString demo = QStringLiteral("255.255.255.7");
        const QString fake = projector->address();
        ASSERT_TRUE(model.addEntry(demo, false, 256));
        ASSERT_TRUE(model.addEntry(fake, false, 256));
        ASSERT_TRUE(model.addEntry(QStringLiteral("255.255.255.8"), false, 256));
        for (int row = 0; row < model.rowCount(); ++row)
            model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitUntil([&] {
            for (int row = 0; row < model.rowCount(); ++row) {
                auto wrapper = model.sharedCommandWrapper(model.item(row, 0));
                if (!wrapper || !wrapper->isConnected() ||
                    model.item(row, 0)->data(IDeviceListModel::role_ReconnectionState).toInt() !=
                        static_cast<int>(DeviceListModel::Connected))
                    return false;
            }
            return true;
        }));
        // The third is busy with an interrogation: every walk passes it over
        // and says so.
        model.item(2, 0)->setData(1, IDeviceListModel::role_InterrogatorStatus);
        const Toast skipped{"1 Projector is still interrogating: clear it once it has finished", ToastType::Warning};

        controller.setTime();
        controller.setPower(true);
        ASSERT_TRUE(waitUntil([&] { return toasts.size() == 4; }));
        EXPECT_EQ(toasts, (std::vector<Toast>{{"Set Time Command Sent To 2 Projectors", ToastType::Success},
                                              skipped,
                                              {"Power Command Sent To 2 Projectors", ToastType::Success},
                                              skipped}));
        ASSERT_TRUE(waitUntil([&] { return requestCount(*projector, "control:set", "PWR") == 1; }));

        // Neither is on yet: the fake projector told nothing, the
        // demonstration projector is warming up.
        toasts.clear();
        controller.setShutter(true);
        EXPECT_EQ(toasts,
                  (std::vector<Toast>{{"Shutter Command Rejected By 2 Projectors", ToastType::Warning}, skipped}));

        toasts.clear();
        controller.reboot();
        EXPECT_EQ(toasts, (std::vector<Toast>{{"Reboot Command Sent To 2 Projectors", ToastType::Success}, skipped}));
        EXPECT_EQ(model.item(0, 0)->data(IDeviceListModel::role_ReconnectionState).toInt(), 1);
        EXPECT_EQ(model.item(1, 0)->data(IDeviceListModel::role_ReconnectionState).toInt(), 1);
        // The busy one is left as it was: connected, no reboot pending.
        EXPECT_EQ(model.item(2, 0)->data(IDeviceListModel::role_ReconnectionState).toInt(),
                  static_cast<int>(DeviceListModel::Connected));
    }
    DeviceListTest::settle();
    waitUntil([&] { return projector->openConnections() == 0; });
}

TEST(ControllerOverTheList, UpgradeQueuesTheCheckedProjectorsAndCancelStopsThem)
{
    LogCapture log;
    FixedPreferences preferences;
    PatternTable patterns;
    std::vector<Toast> toasts;
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, patternBytes(4096)));
    {
        DeviceListModel model(&preferences, &patterns);
        QObject::connect(&model, &DeviceListModel::showMessageToUser,
                         [&](QString text, int type) { toasts.push_back({text, type}); });
        DeviceListController controller(&preferences, &model);
        ASSERT_TRUE(model.addEntry(QStringLiteral("255.255.255.11"), false, 256));
        ASSERT_TRUE(model.addEntry(QStringLiteral("255.255.255.12"), false, 256));
        model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitUntil([&] { return model.sharedCommandWrapper(model.item(0, 0))->isConnected(); }));

        controller.upgrade(QUrl::fromLocalFile(upgradeFile).toString());
        EXPECT_EQ(toasts, (std::vector<Toast>{{"Upgrade Command Sent To 1 Projector", ToastType::Success}}));
        // The list shows that uploads run.
        EXPECT_TRUE(waitUntil([&] { return model.getUploadsInProgress(); }));

        ASSERT_TRUE(waitUntil([&] { return model.item(0, 0)->data(IDeviceListModel::role_UpgradeStatus).toInt() == 100; }));
        // The second row, checked now, has nothing to cancel.
        model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitUntil([&] { return model.sharedCommandWrapper(model.item(1, 0))->isConnected(); }));
        toasts.clear();
        controller.cancelUpgrade();
        EXPECT_EQ(toasts, (std::vector<Toast>{{"Cancel upgrade Command Sent To 1 Projector", ToastType::Success},
                                              {"Cancel upgrade: 1 Projector had nothing to cancel", ToastType::Warning}}));
        EXPECT_TRUE(waitUntil([&] { return !model.getUploadsInProgress(); }));

        // Once the upgrade has ended, a cancel finds nothing anywhere.
        ASSERT_TRUE(waitUntil([&] { return model.item(0, 0)->data(IDeviceListModel::role_UpgradeStatus).toInt() == 4; }));
        toasts.clear();
        controller.cancelUpgrade();
        EXPECT_EQ(toasts, (std::vector<Toast>{{"Cancel upgrade: 2 Projectors had nothing to cancel", ToastType::Warning}}));
    }
    DeviceListTest::settle();
}

namespace {

class PausingPreferences : public FixedPreferences {
public:
    int getPowerOnDelay() override { return 2; }
};

} // namespace

// Rows removed from the list while a power walk pauses are passed over: only
// the projectors the walk reached are switched on, and its count and toast
// tell of those alone.
TEST(ControllerOverTheList, APowerWalkPassesOverRowsRemovedMeanwhile)
{
    LogCapture log;
    PausingPreferences preferences;
    PatternTable patterns;
    std::vector<Toast> toasts;
    std::vector<std::unique_ptr<Belvane::Testing::FakeProjector>> projectors;
    for (int i = 0; i < 6; ++i)
        projectors.push_back(projectorOnFreeAddress());
    const auto powerCommands = [&](size_t i) { return requestCount(*projectors[i], "control:set", "PWR"); };
    {
        DeviceListModel model(&preferences, &patterns);
        QObject::connect(&model, &DeviceListModel::showMessageToUser,
                         [&](QString text, int type) { toasts.push_back({text, type}); });
        DeviceListController controller(&preferences, &model);
        std::vector<int> totals;
        QObject::connect(&controller, &DeviceListController::powerWalkChanged,
                         [&] { totals.push_back(controller.getPowerWalkTotal()); });
        for (const auto& projector : projectors)
            ASSERT_TRUE(model.addEntry(projector->address(), false, 256));
        for (int row = 0; row < model.rowCount(); ++row)
            model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole);
        ASSERT_TRUE(waitUntil([&] {
            for (int row = 0; row < model.rowCount(); ++row)
                if (!model.sharedCommandWrapper(model.item(row, 0))->isConnected())
                    return false;
            return true;
        }));

        controller.setPower(true);
        ASSERT_TRUE(waitUntil([&] { return powerCommands(0) == 1; }));
        // In the pause before the second projector, the last four rows go.
        model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        toasts.clear();
        model.removeCheckedEntries();
        ASSERT_EQ(model.rowCount(), 2);
        ASSERT_EQ(powerCommands(1), 0u) << "the rows went during the pause";

        const Toast sent{"Power Command Sent To 2 Projectors", ToastType::Success};
        ASSERT_TRUE(waitUntil([&] { return toasts.size() == 2; }, 30000));
        EXPECT_EQ(toasts, (std::vector<Toast>{{"4 Projectors Removed", ToastType::Success}, sent}));
        // The walk counts a command as sent once it is handed on; the
        // projector reads it a moment later.
        EXPECT_TRUE(waitUntil([&] { return powerCommands(1) == 1u; }));
        for (size_t i = 2; i < projectors.size(); ++i)
            EXPECT_EQ(powerCommands(i), 0u) << projectors[i]->address().toStdString();
        // The count of the walk went down to the two rows it reached, then
        // cleared at its end.
        ASSERT_TRUE(waitUntil([&] { return !totals.empty() && totals.back() == 0; }));
        ASSERT_GE(totals.size(), 2u);
        EXPECT_EQ(totals.front(), 6);
        EXPECT_EQ(totals[totals.size() - 2], 2);
    }
    DeviceListTest::settle();
    for (const auto& projector : projectors)
        waitUntil([&] { return projector->openConnections() == 0; });
}
