// Commands while other projectors upgrade, on a machine with few processors:
// Qt's global thread pool holds 2 threads, as on a 2-core machine, and 4
// projectors have taken their upload and run installers that never finish.
// A power command to a fifth, idle projector still goes out at once, and an
// upgrade file check still runs. The projectors are fakes on free addresses
// of 127.0.0.200-239 (3003, and 80 for the uploads).

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/ui/UIController.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/InstallerStatus.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>


using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using Toast = RecordingList::Toast;

namespace {

constexpr int UPGRADING = 4;

class CommandsWhileUpgradingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        globalThreads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(2);
    }
    ~CommandsWhileUpgradingTest() override
    {
        controller.reset();
        list.dropRows();
        wrappers.clear();
        for (auto& projector : projectors)
            waitUntil([&] { return projector->openConnections() == 0; });
        QThreadPool::globalInstance()->setMaxThreadCount(globalThreads);
    }

    void addProjector(bool checked)
    {
        projectors.push_back(projectorOnFreeAddress());
        FakeProjector& projector = *projectors.back();
        ASSERT_TRUE(projector.startHttp(80)) << "run the tests in a network namespace";
        projector.on("installer:getUploadPath", Reply::result("upload/firmware"));
        projector.on("installer:getStatus", Reply::result(Belvane::Testing::installerStillRunning()));
        projector.onHttp("POST", "/upload/firmware", HttpResponse::ok());
        wrappers.push_back(connectedWrapper(projector));
        rows.push_back(list.addRow(projector.address(), checked, wrappers.back(), StatusColour::Standby));
    }

    int globalThreads = 0;
    LogCapture log;
    RecordingList list;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
    std::vector<QStandardItem*> rows;
    PreferencesModel preferences;
    std::unique_ptr<DeviceListController> controller;
};

} // namespace

TEST_F(CommandsWhileUpgradingTest, PowerAndUpgradeFileCheckStartAtOnceWhileInstallersNeverFinish)
{
    for (int i = 0; i < UPGRADING; ++i)
        ASSERT_NO_FATAL_FAILURE(addProjector(true));
    ASSERT_NO_FATAL_FAILURE(addProjector(false));
    FakeProjector& idle = *projectors.back();
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
    controller = std::make_unique<DeviceListController>(&preferences, &list);

    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    // Every upload has landed: the installers run.
    for (int i = 0; i < UPGRADING; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(waitUntil([&] { return wrappers[i]->getUpgradeStatus() == UpgradeStatus::UpgradeInProgress; },
                              20000));
    }

    for (int i = 0; i < UPGRADING; ++i)
        rows[i]->setData(0, IDeviceListModel::role_Checked);
    rows.back()->setData(2, IDeviceListModel::role_Checked);
    controller->setPower(true);
    // Installers that never finish would hold it for ever.
    EXPECT_TRUE(waitUntil([&] { return requestCount(idle, "control:set", "PWR") == 1; }, 30000))
        << "the power command waited for the upgrades";

    UIController* ui = UIController::getInstance();
    QSignalSpy verdicts(ui, &UIController::upgradeFileChecked);
    ui->checkUpgradeFile(upgradeFile);
    EXPECT_TRUE(waitUntil([&] { return !verdicts.isEmpty(); }, 5000)) << "the upgrade file check never ran";

    // And every installer is being followed, none waiting for another.
    for (int i = 0; i < UPGRADING; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waitUntil([&] { return !projectors[i]->requests("installer:getStatus").empty(); }, 5000));
    }
}

// A cancel that one installing projector never answers is told once the
// walk's own toast has been shown; the one that answered is not named.
TEST_F(CommandsWhileUpgradingTest, ACancelThatGotNoAnswerIsToldByASecondToast)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NO_FATAL_FAILURE(addProjector(true));
    projectors[0]->on("installer:cancel", Reply::result(true));
    projectors[1]->on("installer:cancel", Reply::silent());
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
    controller = std::make_unique<DeviceListController>(&preferences, &list);
    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(waitUntil([&] { return wrappers[i]->getUpgradeStatus() == UpgradeStatus::UpgradeInProgress; },
                              20000));
    }

    list.toasts.clear();
    controller->cancelUpgrade();
    ASSERT_TRUE(waitUntil([&] { return list.toasts.size() >= 2; },
                          int(DravoCommandWrapper::SOCKET_RESPONSE_TIMEOUT_MS) + 15000));
    EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Cancel upgrade Command Sent To 2 Projectors", ToastType::Success},
                                               {"Cancel upgrade: no answer from 1 Projector", ToastType::Warning}}));
    const std::vector<QString> named = log.containing("command got no answer from ");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(named.front().contains(projectors[1]->address()));
    EXPECT_FALSE(named.front().contains(projectors[0]->address()));
}
