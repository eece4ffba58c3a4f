// The two clears on rows of the projector list whose work is under way or has
// just ended, end to end: an upgrading row is left as it is and its projector
// gets nothing new (no reboot above all), nor when its status is changed
// from outside while the installer runs; an upgrade whose cancel the
// projector accepted has ended, and its row is cleared and removed, its
// projector sent nothing more; an interrogation cleared as its package became
// ready stays cleared, whatever its monitor still had under way; an
// interrogator that never moves fails at its bound, and its row is cleared
// and removed. The fake projectors are on 127.57.2.N (3003, and 80 for the
// transfers).

#include "app/controller/DeviceListController.h"
#include "app/monitors/InterrogatorMonitor.h"
#include "app/monitors/UpgradeMonitor.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/InstallerStatus.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

Json::Value installerAt(int timeRemaining)
{
    Json::Value status = Belvane::Testing::installerStillRunning();
    status["timeRemaining"] = timeRemaining;
    return status;
}

Json::Value interrogator(int state, int overall)
{
    Json::Value status(Json::objectValue);
    status["state"] = state;
    status["overall"] = overall;
    status["taskName"] = "Gathering";
    return status;
}

class ClearWhileBusyTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~ClearWhileBusyTest() override
    {
        if (projector)
            projector->releaseAllHeld();
        controller.reset();
    }

    // The projector on 127.57.2.<n> with its row, connected and checked.
    void addProjector(int n)
    {
        projector = std::make_unique<FakeProjector>(QStringLiteral("127.57.2.%1").arg(n),
                                                    DravoCommandWrapper::JSON_RPC_PORT);
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        ASSERT_TRUE(projector->startHttp(80));
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
        address = projector->address();
        ASSERT_TRUE(model->addEntry(address, false, 256));
        ASSERT_TRUE(waitUntil([&] { return wrapper() && wrapper()->isConnected(); }, 10000));
        // The connection's ten watches are in place: what the projector
        // receives from here on is the tests' own.
        ASSERT_TRUE(waitUntil([&] {
            return projector->requests("control:addListener").size() + projector->requests("status:addListener").size()
                   >= 10;
        }, 10000));
        model->setData(row(address)->index(), Qt::Checked, Qt::CheckStateRole);
    }
    std::shared_ptr<DravoCommandWrapper> wrapper() const
    {
        return row(address) ? model->sharedCommandWrapper(row(address)) : nullptr;
    }

    QTemporaryDir folder;
    std::unique_ptr<FakeProjector> projector;
    QString address;
    std::unique_ptr<DeviceListController> controller;
};

} // namespace

// One row upgrading, its installer flashing for a long while: Clear upgrade
// status leaves the row upgrading and tells the operator to cancel instead;
// the monitor goes on following the installer, and the projector is asked
// nothing else (no reboot, no version).
TEST_F(ClearWhileBusyTest, AnUpgradingRowIsLeftAndItsProjectorGetsNothingNew)
{
    ASSERT_NO_FATAL_FAILURE(addProjector(1));
    projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
    projector->on("installer:getStatus", Reply::result(Belvane::Testing::installerStillRunning()));
    projector->on("installer:reboot", Reply::result(0));
    projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    ASSERT_TRUE(waitUntil([&] { return role(address, Role::role_UpgradeString).toString().startsWith("Upgrading"); },
                          30000));
    ASSERT_TRUE(waitUntil([&] { return !projector->requests("installer:getStatus").empty(); }, 10000));

    const size_t before = projector->requests().size();
    const size_t polls = projector->requests("installer:getStatus").size();
    toasts.clear();
    controller->clearUpgradeStatii();
    EXPECT_EQ(toasts, (std::vector<Toast>{{"1 Projector is still upgrading: use Cancel upgrade", ToastType::Warning}}));

    // The next poll shows the monitor still following the installer.
    UpgradeMonitor* monitor = wrapper()->findChild<UpgradeMonitor*>();
    ASSERT_NE(monitor, nullptr);
    emit monitor->quitSleepEventLoop();
    ASSERT_TRUE(waitUntil([&] {
        return projector->requests("installer:getStatus").size() > polls
               || !projector->requests("installer:reboot").empty();
    }, 30000));
    spin(100);
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
    const auto requests = projector->requests();
    for (size_t i = before; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].method, "installer:getStatus") << i;
    EXPECT_EQ(role(address, Role::role_UpgradeStatus).toInt(), UpgradeStatus::UpgradeInProgress);
    EXPECT_TRUE(role(address, Role::role_UpgradeString).toString().startsWith("Upgrading"));
    EXPECT_TRUE(logged.containing("reboot command sent").empty());
}

// One row upgrading, its installer flashing for a long while, and its status
// changed from outside rather than by the installer: cleared through its
// wrapper (as the list clears a row whose work has ended), or set on its
// monitor. The monitor leaves the upgrade to that change and stops following
// the installer; the projector gets no reboot, which only the installer's own
// report that it has finished brings.
TEST_F(ClearWhileBusyTest, AStatusChangedFromOutsideNeverRebootsTheInstallingProjector)
{
    ASSERT_NO_FATAL_FAILURE(addProjector(3));
    projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
    projector->on("installer:reboot", Reply::result(0));
    projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
    UpgradeMonitor* monitor = wrapper()->findChild<UpgradeMonitor*>();
    ASSERT_NE(monitor, nullptr);
    const struct Case {
        const char* what;
        const char* task; // what the installer says it does, told apart per case
        std::function<void()> change;
        int status;
    } cases[] = {
        {"cleared through the wrapper", "Flashing", [&] { wrapper()->clearUpgradeStatus(); },
         UpgradeStatus::NotApplicable},
        {"set to Completed on the monitor", "Writing", [&] { monitor->setStatus(UpgradeStatus::Completed); },
         UpgradeStatus::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value running = Belvane::Testing::installerStillRunning();
        running["taskName"] = c.task;
        projector->on("installer:getStatus", Reply::result(running));
        logged.clear();
        ASSERT_EQ(role(address, Role::role_UpgradeStatus).toInt(), UpgradeStatus::NotApplicable);
        controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
        // The installer has reported that it runs.
        ASSERT_TRUE(waitForRole(address, Role::role_Software, QString::fromLatin1(c.task), 30000));
        ASSERT_EQ(role(address, Role::role_UpgradeStatus).toInt(), UpgradeStatus::UpgradeInProgress);

        c.change();
        ASSERT_TRUE(waitUntil([&] {
            return !projector->requests("installer:reboot").empty() || !logged.containing("no longer followed").empty();
        }, 30000));
        spin(100);
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        EXPECT_TRUE(logged.containing("complete, reboot command sent").empty());
        EXPECT_EQ(role(address, Role::role_UpgradeStatus).toInt(), c.status);
        EXPECT_EQ(wrapper()->getUpgradeStatus(), c.status);
        // Nor is the installer polled any more.
        const size_t polls = projector->requests("installer:getStatus").size();
        emit monitor->quitSleepEventLoop();
        spin(300);
        EXPECT_EQ(projector->requests("installer:getStatus").size(), polls);
    }
}

// One row upgrading, its installer at 95 % when Cancel upgrade goes out and
// the projector accepts it; after that the installer stays at 95 %, or
// reports itself finished. Either way the row reads Canceled within one poll
// of the answer, the projector gets nothing more (no reboot above all), and
// Clear upgrade status and Remove selected take the row out.
TEST_F(ClearWhileBusyTest, AnAcceptedCancelEndsTheUpgradeAndTheRowCanLeave)
{
    const struct Case {
        const char* what;
        int n; // the projector is 127.57.2.<n>
        bool finishesAfterTheCancel;
    } cases[] = {
        {"stays at 95 %", 4, false},
        {"reports itself finished", 5, true},
    };
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(addProjector(c.n));
        projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
        auto polls = std::make_shared<std::atomic<int>>(0);
        projector->on("installer:getStatus", Reply::resultOf([polls](const Json::Value&) {
            return installerAt(++*polls == 1 ? 100 : 5);
        }));
        projector->on("installer:cancel", Reply::result(0));
        projector->on("installer:reboot", Reply::result(0));
        projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());
        controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
        UpgradeMonitor* monitor = wrapper()->findChild<UpgradeMonitor*>();
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            emit monitor->quitSleepEventLoop();
            spin(10);
            return role(address, Role::role_UpgradeString).toString() == "Upgrading 95%";
        }, 30000));

        controller->cancelUpgrade();
        ASSERT_TRUE(projector->waitForRequest("installer:cancel", 10000));
        const auto sent = projector->requests();
        const size_t cancelAt = std::find_if(sent.begin(), sent.end(), [](const auto& request) {
            return request.method == "installer:cancel";
        }) - sent.begin();
        EXPECT_TRUE(waitForRole(address, Role::role_UpgradeStatus, int(UpgradeStatus::Canceled), 5000));
        if (c.finishesAfterTheCancel)
            projector->on("installer:getStatus", Reply::result(Belvane::Testing::installerDone()));
        // Whatever wakes the monitor, it polls no more.
        for (int i = 0; i < 10; ++i) {
            emit monitor->quitSleepEventLoop();
            spin(50);
        }
        const auto afterCancel = [&] {
            const auto requests = projector->requests();
            return std::vector<Belvane::Testing::ReceivedRequest>(requests.begin() + cancelAt + 1, requests.end());
        };
        // At most the poll that was on its way as the cancel was answered.
        EXPECT_LE(afterCancel().size(), 1u);
        for (const auto& request : afterCancel())
            EXPECT_EQ(request.method, "installer:getStatus");
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        EXPECT_EQ(role(address, Role::role_UpgradeStatus).toInt(), UpgradeStatus::Canceled);
        EXPECT_EQ(role(address, Role::role_UpgradeString).toString(), "Upgrade canceled");
        EXPECT_TRUE(role(address, Role::role_Software).toString().contains("may still finish the upgrade on its own"));

        const size_t beforeClear = projector->requests().size();
        toasts.clear();
        controller->clearUpgradeStatii();
        EXPECT_EQ(toasts,
                  (std::vector<Toast>{{"Clear upgrade status Command Sent To 1 Projector", ToastType::Success}}));
        EXPECT_TRUE(waitForRole(address, Role::role_UpgradeStatus, int(UpgradeStatus::NotApplicable)));
        toasts.clear();
        model->removeCheckedEntries(false);
        EXPECT_EQ(toasts, (std::vector<Toast>{{"1 Projector Removed", ToastType::Success}}));
        EXPECT_EQ(row(address), nullptr);
        EXPECT_FALSE(model->getUpgradesInProgress());
        // The clear asks for the version the row shows again; the installer
        // hears nothing more.
        spin(300);
        const auto requests = projector->requests();
        for (size_t i = beforeClear; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].method.rfind("installer:", 0), std::string::npos) << requests[i].method;
    }
}

// Clear interrogation status as the package is ready ("Interrogated"), at the
// two moments the monitor still has its download under way: while it asks
// for the package's path (held by the projector), and once it has asked for
// the download but the list has not yet heard of it. Either way the row
// stays cleared and no package is fetched.
TEST_F(ClearWhileBusyTest, AnInterrogationClearedAsItsPackageBecameReadyStaysCleared)
{
    ASSERT_NO_FATAL_FAILURE(addProjector(2));
    projector->on("interrogator:start", Reply::result(0));
    projector->on("interrogator:getStatus", Reply::result(interrogator(InterrogatorStatus::Completed, 100)));
    projector->on("interrogator:getDownloadPath", Reply::hold(Reply::result("/diag/pkg.tgz")));
    projector->onHttp("GET", "/diag/pkg.tgz", HttpResponse::ok("package"));
    const struct Case {
        const char* name;
        bool downloadAskedFor;
    } cases[] = {
        {"while the path is asked for", false},
        {"once the monitor asked for the download", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());
        ASSERT_TRUE(projector->waitForHeld(1, 30000));
        ASSERT_TRUE(waitForRole(address, Role::role_InterrogatorString, QStringLiteral("Interrogated")));
        if (c.downloadAskedFor) {
            projector->releaseAllHeld();
            // This thread waits alone, so the list hears nothing meanwhile.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (wrapper()->getInterrogatorStatus() != InterrogatorStatus::DownloadInProgress
                   && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(wrapper()->getInterrogatorStatus(), InterrogatorStatus::DownloadInProgress);
            ASSERT_EQ(role(address, Role::role_InterrogatorStatus).toInt(), InterrogatorStatus::Completed);
        }
        toasts.clear();
        controller->clearInterrogatorStatii();
        EXPECT_EQ(toasts,
                  (std::vector<Toast>{{"Clear interrogator status Command Sent To 1 Projector", ToastType::Success}}));
        if (!c.downloadAskedFor)
            projector->releaseAllHeld();

        // The package is fetched, or the line that says it is not.
        ASSERT_TRUE(waitUntil([&] {
            return !projector->httpRequests().empty() || !logged.containing("its status was cleared").empty();
        }, 30000));
        spin(200);
        EXPECT_TRUE(projector->httpRequests().empty());
        EXPECT_EQ(role(address, Role::role_InterrogatorStatus).toInt(), InterrogatorStatus::NotApplicable);
        EXPECT_EQ(role(address, Role::role_InterrogatorString), QVariant());
        EXPECT_EQ(wrapper()->getInterrogatorStatus(), InterrogatorStatus::NotApplicable);
        EXPECT_FALSE(model->getDownloadsInProgress());
    }
}

// An interrogator stuck at one report, which nothing can cancel, is followed
// only up to its bound (here shortened): the row reads Interrogation failed,
// its interrogator is polled no more, and the row, no longer busy, takes the
// advice its work has ended with. Remove keeps it until its status is
// cleared and says so; Clear interrogation status clears it, and Remove then
// takes it out.
TEST_F(ClearWhileBusyTest, AStuckInterrogationFailsAtItsBoundAndItsRowCanLeave)
{
    ASSERT_NO_FATAL_FAILURE(addProjector(6));
    projector->on("interrogator:start", Reply::result(0));
    projector->on("interrogator:getStatus",
                  Reply::result(interrogator(InterrogatorStatus::InterrogationInProgress, 40)));
    InterrogatorMonitor* monitor = wrapper()->findChild<InterrogatorMonitor*>();
    ASSERT_NE(monitor, nullptr);
    monitor->setInterrogatorStallTimeout(1500);
    controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());
    ASSERT_TRUE(waitForRole(address, Role::role_InterrogatorString, QStringLiteral("Interrogating 40%"), 30000));

    // Each wake-up is one more poll of the same report.
    ASSERT_TRUE(waitUntil([&] {
        emit monitor->quitSleepEventLoop();
        spin(5);
        return role(address, Role::role_InterrogatorStatus).toInt() != InterrogatorStatus::InterrogationInProgress;
    }, 30000));
    EXPECT_EQ(role(address, Role::role_InterrogatorStatus).toInt(), InterrogatorStatus::Failed);
    EXPECT_EQ(role(address, Role::role_InterrogatorString).toString(), "Interrogation failed");
    // The monitor logs why after it has told the row, on its own thread.
    waitUntil([&] { return !logged.containing("it is taken to have stalled", QsLogging::ErrorLevel).empty(); }, 10000);
    EXPECT_EQ(logged.containing("it is taken to have stalled", QsLogging::ErrorLevel).size(), 1u);
    const size_t polls = projector->requests("interrogator:getStatus").size();
    for (int i = 0; i < 10; ++i) {
        emit monitor->quitSleepEventLoop();
        spin(50);
    }
    EXPECT_EQ(projector->requests("interrogator:getStatus").size(), polls);
    EXPECT_TRUE(projector->requests("interrogator:getDownloadPath").empty());

    toasts.clear();
    model->removeCheckedEntries(false);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"1 Projector not removed: clear its interrogation status first",
                                           ToastType::Warning}}));
    ASSERT_NE(row(address), nullptr);
    toasts.clear();
    controller->clearInterrogatorStatii();
    EXPECT_EQ(toasts,
              (std::vector<Toast>{{"Clear interrogator status Command Sent To 1 Projector", ToastType::Success}}));
    EXPECT_TRUE(waitForRole(address, Role::role_InterrogatorStatus, int(InterrogatorStatus::NotApplicable)));
    toasts.clear();
    model->removeCheckedEntries(false);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"1 Projector Removed", ToastType::Success}}));
    EXPECT_EQ(row(address), nullptr);
    EXPECT_FALSE(model->getInterrogatorsInProgress());
}

} // namespace DeviceListTest
