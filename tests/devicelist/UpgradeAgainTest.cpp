// Upgrade clicked again while an upgrade run goes, end to end through the
// projector list and its controller: with the same file the newly checked
// rows join the run and are uploaded to in turn, within its limit; with
// another file the Upgrade is refused with a toast; either way the rows
// already queued or running go on, and an Upgrade after the run has ended
// starts a new one. The fake projectors are on 127.57.17.N (3003, and 80 for
// the uploads).

#include "app/controller/DeviceListController.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/devicelist/UpgradeAnswers.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

constexpr int PROJECTORS = 3;

class UpgradeAgainTest : public ModelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeTestFile(firstFile, QByteArray(64 * 1024, 'a')));
        ASSERT_TRUE(writeTestFile(otherFile, QByteArray(64 * 1024, 'b')));
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
        // The most rows uploading at one time, as the rows show it.
        QObject::connect(model.get(), &QStandardItemModel::dataChanged, [this] {
            int uploading = 0;
            for (int i = 0; i < model->rowCount(); ++i)
                uploading += model->item(i, 0)->data(Role::role_UpgradeStatus).toInt() == UpgradeStatus::UploadInProgress;
            mostUploading = std::max(mostUploading, uploading);
        });
        // The first projector holds its upload path until released: the run
        // goes on for as long as the test needs.
        for (int i = 1; i <= PROJECTORS; ++i) {
            auto projector =
                std::make_unique<FakeProjector>(QStringLiteral("127.57.17.%1").arg(i), DravoCommandWrapper::JSON_RPC_PORT);
            ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
            ASSERT_TRUE(projector->startHttp(80));
            answerUpgrades(*projector, i == 1 ? UploadPath::Held : UploadPath::Given);
            ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
            projectors.push_back(std::move(projector));
        }
        for (auto& projector : projectors) {
            const QString address = projector->address();
            ASSERT_TRUE(waitUntil([&] { return row(address) && model->sharedCommandWrapper(row(address))->isConnected(); },
                                  10000))
                << address.toStdString();
        }
        preferences.simultaneousTransfers = 1;
    }
    ~UpgradeAgainTest() override
    {
        for (auto& projector : projectors)
            projector->releaseAllHeld();
        controller.reset();
    }

    void check(int index, bool checked)
    {
        model->setData(row(projectors[index]->address())->index(), checked ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
    }
    void upgrade(const QString& file) { controller->upgrade(QUrl::fromLocalFile(file).toString()); }
    int upgradeStatus(int index) const { return role(projectors[index]->address(), Role::role_UpgradeStatus).toInt(); }
    QVariant upgradeText(int index) const { return role(projectors[index]->address(), Role::role_UpgradeString); }
    // Every projector has received count uploads, the last one whole and
    // of fileName.
    bool uploaded(size_t count, const QString& fileName)
    {
        return waitUntil([&] {
            for (const auto& projector : projectors) {
                const auto uploads = projector->httpUploads();
                if (uploads.size() != count || !uploads.back().complete || uploads.back().fileName != fileName)
                    return false;
            }
            return true;
        }, 30000);
    }
    bool allRead(int status)
    {
        return waitUntil([&] {
            for (int i = 0; i < PROJECTORS; ++i)
                if (upgradeStatus(i) != status)
                    return false;
            return true;
        }, 30000);
    }

    QTemporaryDir folder;
    const QString firstFile = folder.filePath("first.zip");
    const QString otherFile = folder.filePath("other.zip");
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::unique_ptr<DeviceListController> controller;
    int mostUploading = 0;
};

} // namespace

// One upload at a time. The first row's upgrade waits for its upload path
// while the operator checks the two others and clicks Upgrade again: with
// another file it is refused and the first row goes on; with the same file
// the two rows join the run and are uploaded to one after the other. Once
// the run has ended, an Upgrade with the other file starts a new one.
TEST_F(UpgradeAgainTest, RowsJoinTheRunningQueueWithItsFileOnly)
{
    check(0, true);
    upgrade(firstFile);
    ASSERT_TRUE(projectors[0]->waitForHeld(1, 10000));
    ASSERT_TRUE(model->getUploadsInProgress());

    check(1, true);
    check(2, true);
    toasts.clear();
    upgrade(otherFile);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"An upgrade with another file (first.zip) is running: upgrade with that "
                                           "file, or once it has ended",
                                           ToastType::Warning}}));
    EXPECT_EQ(upgradeStatus(1), UpgradeStatus::NotApplicable);
    EXPECT_EQ(upgradeStatus(2), UpgradeStatus::NotApplicable);
    EXPECT_TRUE(model->getUploadsInProgress()) << "the run goes on";
    EXPECT_EQ(upgradeText(0), QVariant(QStringLiteral("Queued")));

    toasts.clear();
    upgrade(firstFile);
    // The row uploading is told as still upgrading, as Clear tells it.
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Upgrade Command Sent To 2 Projectors", ToastType::Success},
                                          {"1 Projector is still upgrading: use Cancel upgrade", ToastType::Warning}}));
    for (int i = 1; i < PROJECTORS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(upgradeText(i), QVariant(QStringLiteral("Queued")));
    }

    projectors[0]->releaseAllHeld();
    EXPECT_TRUE(uploaded(1, "first.zip"));
    EXPECT_TRUE(allRead(UpgradeStatus::Completed));
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 30000));
    EXPECT_EQ(mostUploading, 1) << "the rows that joined keep to the run's limit";
    for (auto& projector : projectors)
        EXPECT_TRUE(projector->waitForRequest("installer:reboot", 10000).has_value()) << projector->address().toStdString();

    // The run has ended: a new one, with another file, starts.
    projectors[0]->on("installer:getUploadPath", Reply::result("upload/firmware"));
    toasts.clear();
    controller->clearUpgradeStatii();
    ASSERT_TRUE(allRead(UpgradeStatus::NotApplicable));
    toasts.clear();
    upgrade(otherFile);
    EXPECT_EQ(toasts, (std::vector<Toast>{{"Upgrade Command Sent To 3 Projectors", ToastType::Success}}));
    EXPECT_TRUE(uploaded(2, "other.zip"));
    EXPECT_TRUE(allRead(UpgradeStatus::Completed));
    EXPECT_TRUE(waitUntil([&] { return !model->getUploadsInProgress(); }, 30000));
}

} // namespace DeviceListTest
