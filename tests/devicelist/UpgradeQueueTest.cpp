// The projector list and its controller while an upgrade run waits in the
// upload queue: rows whose upload is queued or whose upload path is being
// asked are busy (kept by removal and by the demonstration launch, counted by
// their questions, shown as "Queued"); Cancel upgrade on some rows leaves the
// others' uploads going; and the close asks no projector anything more.
// The fake projectors are on 127.51.1-5.N (3003, and 80 for the uploads).

#include "app/controller/DeviceListController.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/tasks/TaskSleep.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/devicelist/UpgradeAnswers.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;

namespace DeviceListTest {
namespace {

class UpgradeQueueTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~UpgradeQueueTest() override
    {
        // Nothing stays held: the queue's end waits for an upload being started.
        for (auto& projector : projectors)
            projector->releaseAllHeld();
        controller.reset();
    }

    // count projectors on 127.51.<net>.1.., each with a row, connected and
    // unchecked. The first heldPaths of them hold the upload path (answered
    // when released); an upload is answered uploadDelayMs after it arrived.
    void addProjectors(int net, int count, int uploadDelayMs = 0, int heldPaths = 0)
    {
        for (int i = 1; i <= count; ++i) {
            auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.51.%1.%2").arg(net).arg(i),
                                                             DravoCommandWrapper::JSON_RPC_PORT);
            ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
            ASSERT_TRUE(projector->startHttp(80));
            HttpResponse answer = HttpResponse::ok();
            answer.delayMs = uploadDelayMs;
            answerUpgrades(*projector, i <= heldPaths ? UploadPath::Held : UploadPath::Given, answer);
            ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
            projectors.push_back(std::move(projector));
        }
        for (auto& projector : projectors) {
            const QString address = projector->address();
            const auto connected = [&] { return row(address) && model->sharedCommandWrapper(row(address))->isConnected(); };
            ASSERT_TRUE(waitUntil(connected, 10000)) << address.toStdString();
        }
    }
    void check(int index, bool checked)
    {
        model->setData(row(projectors[index]->address())->index(), checked ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
    }
    void checkAll()
    {
        for (size_t i = 0; i < projectors.size(); ++i)
            check(static_cast<int>(i), true);
    }
    void upgrade(int simultaneousTransfers)
    {
        preferences.simultaneousTransfers = simultaneousTransfers;
        controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    }
    QVariant upgradeText(int index) const { return role(projectors[index]->address(), Role::role_UpgradeString); }
    int upgradeStatus(int index) const { return role(projectors[index]->address(), Role::role_UpgradeStatus).toInt(); }
    size_t pathAsks(int index) const { return projectors[index]->requests("installer:getUploadPath").size(); }
    // Keeps the events moving: the queue frees a place on this thread.
    bool everyUploadArrives(int from, int to)
    {
        return waitUntil([&] {
            for (int i = from; i < to; ++i) {
                const auto uploads = projectors[i]->httpUploads();
                if (uploads.empty() || !uploads.front().complete)
                    return false;
            }
            return true;
        }, 30000);
    }

    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::unique_ptr<DeviceListController> controller;
};

// One upload at a time; the first projector's upload path is held, so the
// others wait in the queue. Only the second row is removed: it stays, and
// every projector is uploaded to once the path comes.
TEST_F(UpgradeQueueTest, AQueuedRowStaysWhenRemoved)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(1, 3, 0, 1));
    checkAll();
    upgrade(1);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(upgradeStatus(i), UpgradeStatus::UploadQueued);
        EXPECT_EQ(upgradeText(i), QVariant(QStringLiteral("Queued")));
    }
    EXPECT_TRUE(model->getUploadsInProgress());

    check(0, false);
    check(2, false);
    EXPECT_EQ(model->removalQuestion(nullptr), QString()) << "no row would go";
    toasts.clear();
    model->removeCheckedEntries();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"1 Projector not removed during upgrade", ToastType::Warning}}));

    projectors[0]->releaseAllHeld();
    EXPECT_TRUE(everyUploadArrives(0, 3));
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 30000));
}

// The row whose upload path is being asked (the projector answers late) is
// busy too: it stays, and its upload goes once the path comes.
TEST_F(UpgradeQueueTest, ARowWhoseUploadPathIsAskedStaysWhenRemoved)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(2, 2, 0, 1));
    check(0, true);
    upgrade(4);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));
    EXPECT_EQ(upgradeText(0), QVariant(QStringLiteral("Queued")));

    check(1, true);
    EXPECT_EQ(model->removalQuestion(nullptr),
              QStringLiteral("Remove the selected projector from the list? "
                             "1 selected projector busy with an upgrade or interrogation stays."));
    model->removeCheckedEntries();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(row(projectors[0]->address()));

    projectors[0]->releaseAllHeld();
    EXPECT_TRUE(everyUploadArrives(0, 1));
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(0) == UpgradeStatus::Completed; }, 30000));
}

// Demonstration mode during an upgrade: the row being asked for its path and
// the queued one stay, counted by the question, and both are uploaded to.
TEST_F(UpgradeQueueTest, DemonstrationModeKeepsTheQueuedRows)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(3, 3, 0, 1));
    check(0, true);
    check(1, true);
    upgrade(1);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));

    EXPECT_EQ(model->demonstrationQuestion(),
              QStringLiteral("The demonstration projectors replace the projectors of the list. "
                             "2 projectors busy with an upgrade or interrogation stay."));
    model->addFakes();
    EXPECT_TRUE(row(projectors[0]->address()));
    EXPECT_TRUE(row(projectors[1]->address()));
    EXPECT_FALSE(row(projectors[2]->address()));
    EXPECT_EQ(model->rowCount(), 256);

    projectors[0]->releaseAllHeld();
    EXPECT_TRUE(everyUploadArrives(0, 2));
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(1) == UpgradeStatus::Completed; }, 30000));
}

// 8 rows, 2 uploads at a time, each upload answered a second after it has
// arrived. Cancel upgrade with only the first row checked cancels its
// upgrade alone (its upload is cut, or, once its projector has the whole
// file, the cancel goes to the installer, which accepts it): the 7 others are
// uploaded, and uploads stay in progress until the last has ended.
TEST_F(UpgradeQueueTest, CancelOnOneRowLeavesTheOthersUploading)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(4, 8, 1000));
    projectors[0]->on("installer:cancel", Belvane::Testing::Reply::result(0));
    checkAll();
    upgrade(2);
    ASSERT_TRUE(waitUntil([&] { return upgradeStatus(0) == UpgradeStatus::UploadInProgress; }, 10000));
    EXPECT_EQ(upgradeText(7), QVariant(QStringLiteral("Queued")));

    for (int i = 1; i < 8; ++i)
        check(i, false);
    controller->cancelUpgrade();
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(0) == UpgradeStatus::Canceled; }, 10000));
    EXPECT_TRUE(model->getUploadsInProgress());

    EXPECT_TRUE(everyUploadArrives(1, 8));
    for (int i = 1; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waitUntil([&] { return upgradeStatus(i) == UpgradeStatus::Completed; }, 30000));
    }
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 30000));
    EXPECT_EQ(upgradeStatus(0), UpgradeStatus::Canceled);
}

// A queued row that is cancelled leaves the queue and is no longer busy;
// the row being asked for its path ends as Canceled at once.
TEST_F(UpgradeQueueTest, CancelTakesQueuedRowsOutOfTheQueue)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(5, 3, 0, 1));
    checkAll();
    upgrade(1);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));

    check(2, false);
    toasts.clear();
    controller->cancelUpgrade();
    EXPECT_EQ(upgradeStatus(1), UpgradeStatus::NotApplicable);
    EXPECT_FALSE(upgradeText(1).isValid());
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(0) == UpgradeStatus::Canceled; }, 5000))
        << "the wait for the path ends with the cancel";
    EXPECT_EQ(toasts.front(), (Toast{"Cancel upgrade Command Sent To 2 Projectors", ToastType::Success}));

    // The third row is uploaded; the cancelled ones never are.
    EXPECT_TRUE(everyUploadArrives(2, 3));
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 30000));
    EXPECT_EQ(pathAsks(1), 0u);
    EXPECT_TRUE(projectors[0]->httpUploads().empty());
    EXPECT_TRUE(projectors[1]->httpUploads().empty());
}

// 6 rows whose projectors hold the upload path; the window closes 2 s after
// the first ask. No projector is asked after the close, and the list and its
// controller go without waiting for the held answers (which would last until
// the connection gives up on them after 10 s). The closing is for the whole
// process; the next test of the same process starts open again.
TEST_F(UpgradeQueueTest, NothingIsAskedAfterTheClose)
{
    ASSERT_NO_FATAL_FAILURE(addProjectors(6, 6, 0, 6));
    checkAll();
    upgrade(20);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));
    spin(2000);

    TaskSleep::announceClosing();
    controller.reset();
    model.reset();
    settle();
    spin(500);
    size_t asks = 0;
    for (int i = 0; i < 6; ++i)
        asks += pathAsks(i);
    EXPECT_EQ(asks, 1u) << "only the first projector, before the close";
    // The held ask ended as its connection closed with the list, not by the
    // connection's time-out: the close did not wait for the answer.
    const QString first = projectors[0]->address();
    EXPECT_EQ(logged.containing("Completing 1 pending request(s): DravoDeviceCommunicator: connection to " + first).size(),
              1u);
    EXPECT_TRUE(logged.containing("socket timeout").empty()) << logged.containing("socket timeout").front().toStdString();
}

} // namespace
} // namespace DeviceListTest
