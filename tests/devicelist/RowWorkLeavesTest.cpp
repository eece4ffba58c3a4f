// A row that leaves the projector list, by removal or by the switch to
// demonstration, takes its work with it: its queued upload leaves the queue,
// a running upload or package download is aborted and leaves no file, its
// projector is sent nothing more and its connection closes, and the next
// row takes its transfer slot. The rows are brought to leave while their work
// runs by setting their shown status to none, as a row whose status was
// cleared under way would be. The fake projectors are on 127.57.8-11.N (3003,
// and 80 for the transfers).

#include "app/controller/DeviceListController.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/UpgradeStatus.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/devicelist/UpgradeAnswers.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

// How the row leaves the list.
enum class Leaving { Removal, Demonstration };

struct LeavingCase {
    const char* name;
    Leaving way;
    int net; // the projectors are on 127.57.<net>.N
};

class RowWorkLeavesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~RowWorkLeavesTest() override
    {
        for (auto& projector : projectors)
            projector->releaseAllHeld();
        controller.reset();
    }

    // A projector on 127.57.<net>.<n> with its row, connected and unchecked;
    // its web server answers an upload as upload says.
    FakeProjector& addProjector(int net, int n, HttpResponse upload = HttpResponse::ok())
    {
        auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.57.%1.%2").arg(net).arg(n),
                                                         DravoCommandWrapper::JSON_RPC_PORT);
        EXPECT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        EXPECT_TRUE(projector->startHttp(80));
        answerUpgrades(*projector, UploadPath::Given, upload);
        const QString address = projector->address();
        EXPECT_TRUE(model->addEntry(address, false, 256));
        EXPECT_TRUE(waitUntil([&] { return row(address) && model->sharedCommandWrapper(row(address))->isConnected(); },
                              10000))
            << address.toStdString();
        projectors.push_back(std::move(projector));
        return *projectors.back();
    }
    void checkOnly(const std::vector<const FakeProjector*>& checked)
    {
        for (int i = 0; i < model->rowCount(); ++i) {
            QStandardItem* entry = model->item(i, 0);
            bool wanted = false;
            for (const FakeProjector* projector : checked)
                wanted = wanted || entry->text() == projector->address();
            model->setData(entry->index(), wanted ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        }
    }
    // The rows of these projectors show no status any more, though their
    // work still runs, and they leave the list the given way.
    void leave(Leaving way, const std::vector<const FakeProjector*>& going)
    {
        for (const FakeProjector* projector : going) {
            row(projector->address())->setData(0, Role::role_UpgradeStatus);
            row(projector->address())->setData(0, Role::role_InterrogatorStatus);
        }
        if (way == Leaving::Removal) {
            checkOnly(going);
            model->removeCheckedEntries();
        } else {
            model->addFakes();
        }
        for (const FakeProjector* projector : going)
            ASSERT_EQ(row(projector->address()), nullptr);
    }
    int upgradeStatus(const FakeProjector& projector) const
    {
        return role(projector.address(), Role::role_UpgradeStatus).toInt();
    }
    static bool uploadComplete(const FakeProjector& projector, size_t count = 1)
    {
        const auto uploads = projector.httpUploads();
        return uploads.size() >= count && uploads[count - 1].complete;
    }
    static size_t installerRequests(const FakeProjector& projector)
    {
        return projector.requests("installer:getStatus").size() + projector.requests("installer:reboot").size();
    }

    QTemporaryDir folder;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::unique_ptr<DeviceListController> controller;
};

class UploadLeavesTest : public RowWorkLeavesTest, public ::testing::WithParamInterface<LeavingCase> {};

// 4 rows, 2 uploads at a time: the first projector takes its upload slowly,
// the second far more slowly still, the two others wait in the queue.
// The slow row and the last queued one go: the slow upload is aborted and its
// slot goes to the third row, the queued one leaves the queue unasked, and
// neither projector is sent anything more nor keeps a connection. Once the
// second row has gone too, the run ends and a later Upgrade runs again.
TEST_P(UploadLeavesTest, ItsUploadIsAbortedOrDequeuedAndItsSlotGoesToTheNextRow)
{
    const LeavingCase c = GetParam();
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(2 * 1024 * 1024, 'u')));
    HttpResponse slow = HttpResponse::ok();
    slow.readChunkBytes = 8 * 1024;
    slow.readChunkDelayMs = 40;
    HttpResponse slower = HttpResponse::ok();
    slower.readChunkBytes = 1024;
    slower.readChunkDelayMs = 200;
    FakeProjector& uploading = addProjector(c.net, 1, slow);
    FakeProjector& holding = addProjector(c.net, 2, slower);
    FakeProjector& next = addProjector(c.net, 3);
    FakeProjector& queued = addProjector(c.net, 4);
    ASSERT_FALSE(HasFatalFailure());

    checkOnly({&uploading, &holding, &next, &queued});
    preferences.simultaneousTransfers = 2;
    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    ASSERT_TRUE(waitUntil([&] { return uploading.busyHttpConnections() == 1 && holding.busyHttpConnections() == 1; },
                          10000));
    ASSERT_EQ(upgradeStatus(next), UpgradeStatus::UploadQueued);
    ASSERT_EQ(upgradeStatus(queued), UpgradeStatus::UploadQueued);

    const int uploadingAccepted = uploading.acceptedConnections();
    const int queuedAccepted = queued.acceptedConnections();
    ASSERT_NO_FATAL_FAILURE(leave(c.way, {&uploading, &queued}));

    EXPECT_TRUE(waitUntil([&] { return next.busyHttpConnections() == 1 || uploadComplete(next); }, 20000))
        << "the third row takes the slot of the one that went";
    EXPECT_TRUE(waitUntil([&] { return uploading.openConnections() == 0 && queued.openConnections() == 0; }, 10000))
        << "the connections close";

    // The second row goes too; the third one's upgrade ends and the run with it.
    ASSERT_NO_FATAL_FAILURE(leave(Leaving::Removal, {&holding}));
    EXPECT_TRUE(waitUntil([&] { return holding.openConnections() == 0; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(next) == UpgradeStatus::Completed; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 10000));

    // A later Upgrade runs.
    checkOnly({&next});
    controller->clearUpgradeStatii();
    ASSERT_TRUE(waitUntil([&] { return upgradeStatus(next) == UpgradeStatus::NotApplicable; }, 10000));
    toasts.clear();
    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Upgrade Command Sent To 1 Projector", 3}}));
    EXPECT_TRUE(waitUntil([&] { return uploadComplete(next, 2); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return upgradeStatus(next) == UpgradeStatus::Completed; }, 30000));

    // The rows that went: nothing more reached their projectors. The slow
    // one has read all it was sent and seen its upload end incomplete.
    EXPECT_TRUE(waitUntil([&] { return uploading.busyHttpConnections() == 0; }, 30000));
    EXPECT_FALSE(uploadComplete(uploading)) << "the upload is aborted";
    EXPECT_EQ(installerRequests(uploading), 0u);
    EXPECT_EQ(uploading.acceptedConnections(), uploadingAccepted);
    EXPECT_TRUE(queued.requests("installer:getUploadPath").empty());
    EXPECT_TRUE(queued.httpRequests().empty());
    EXPECT_EQ(installerRequests(queued), 0u);
    EXPECT_EQ(queued.acceptedConnections(), queuedAccepted);
    EXPECT_FALSE(uploadComplete(holding));
    EXPECT_EQ(installerRequests(holding), 0u);
}

INSTANTIATE_TEST_SUITE_P(Leaving, UploadLeavesTest,
                         ::testing::Values(LeavingCase{"removal", Leaving::Removal, 8},
                                           LeavingCase{"demonstration", Leaving::Demonstration, 9}),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) { return info.param.name; });

class DownloadLeavesTest : public RowWorkLeavesTest, public ::testing::WithParamInterface<LeavingCase> {};

// A row whose interrogation package downloads slowly goes: the download is
// aborted, no file (whole or partial) is left in the folder, the log has at
// most one line about the row that is not found, and the projector is asked
// nothing more about it and keeps no connection.
TEST_P(DownloadLeavesTest, ItsDownloadIsAbortedAndLeavesNoFile)
{
    const LeavingCase c = GetParam();
    FakeProjector& projector = addProjector(c.net, 1);
    ASSERT_FALSE(HasFatalFailure());
    projector.on("interrogator:start", Reply::result(0));
    projector.on("interrogator:getStatus", Reply::result(interrogatorDone()));
    projector.on("interrogator:getDownloadPath", Reply::result("/diag/pkg.tgz"));
    HttpResponse package = HttpResponse::ok(QByteArray(2 * 1024 * 1024, 'p'));
    package.chunkBytes = 4 * 1024;
    package.chunkDelayMs = 50;
    projector.onHttp("GET", "/diag/pkg.tgz", package);
    const QString address = projector.address();

    checkOnly({&projector});
    controller->interrogate(QUrl::fromLocalFile(folder.path()).toString());
    ASSERT_TRUE(waitUntil([&] { return role(address, Role::role_DownloadProgress).toInt() > 0; }, 30000));
    ASSERT_TRUE(model->getDownloadsInProgress());

    const int accepted = projector.acceptedConnections();
    logged.clear();
    const auto interrogatorRequests = [&] {
        size_t count = 0;
        for (const auto& request : projector.requests())
            count += request.method.rfind("interrogator:", 0) == 0 ? 1 : 0;
        return count;
    };
    const size_t asked = interrogatorRequests();
    ASSERT_NO_FATAL_FAILURE(leave(c.way, {&projector}));

    EXPECT_TRUE(waitUntil([&] { return projector.busyHttpConnections() == 0; }, 10000)) << "the download is aborted";
    EXPECT_TRUE(waitUntil([&] { return !model->getDownloadsInProgress(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return projector.openConnections() == 0; }, 10000)) << "the connection closes";
    // What was still on its way has landed.
    spin(300);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_LE(logged.containing("findItem").size(), 1u);
    EXPECT_EQ(interrogatorRequests(), asked);
    EXPECT_EQ(projector.acceptedConnections(), accepted);
}

INSTANTIATE_TEST_SUITE_P(Leaving, DownloadLeavesTest,
                         ::testing::Values(LeavingCase{"removal", Leaving::Removal, 10},
                                           LeavingCase{"demonstration", Leaving::Demonstration, 11}),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) { return info.param.name; });

} // namespace
} // namespace DeviceListTest
