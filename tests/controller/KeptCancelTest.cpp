// Cancel upgrade for a projector that has the whole upgrade file and holds
// back its answer to the upload: the cancel is kept until the projector has
// answered 200 and then goes to its installer. Its end is told as that of a
// cancel the installer gets at once: refused, or left unanswered, by a second
// toast after the walk's own. The projector is a fake on a free address of
// 127.0.0.200-239 (3003, and 80 for the upload).

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/InstallerStatus.h"
#include "tests/support/TestFiles.h"

#include <QStandardItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace ControllerTest;
using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using Toast = RecordingList::Toast;

namespace {

// How long the projector holds its 200 once it has read the whole file.
constexpr int ANSWER_HELD_MS = 3000;

} // namespace

TEST(KeptCancel, ACancelKeptForTheInstallerIsToldAsADirectOneIs)
{
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(300 * 1024, 'u')));
    struct Case {
        const char* what;
        Reply answer;
        QString toast;
    } cases[] = {
        {"refused", Reply::error(-32000, "busy"), "Cancel upgrade: refused by 1 Projector: busy"},
        {"unanswered", Reply::silent(), "Cancel upgrade: no answer from 1 Projector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferencesModel preferences;
        RecordingList list;
        std::vector<std::unique_ptr<FakeProjector>> projectors;
        projectors.push_back(projectorOnFreeAddress());
        FakeProjector& projector = *projectors.back();
        ASSERT_TRUE(projector.startHttp(80)) << "run the tests in a network namespace";
        projector.on("installer:getUploadPath", Reply::result("upload/firmware"));
        projector.on("installer:getStatus", Reply::result(Belvane::Testing::installerStillRunning()));
        projector.on("installer:cancel", c.answer);
        HttpResponse heldBack = HttpResponse::ok();
        heldBack.delayMs = ANSWER_HELD_MS;
        projector.onHttp("POST", "/upload/firmware", heldBack);
        std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers{connectedWrapper(projector)};
        list.addRow(projector.address(), true, wrappers.back(), StatusColour::Standby);
        auto controller = std::make_unique<DeviceListController>(&preferences, &list);

        controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
        // The projector has read the whole file: its system has acknowledged
        // all of it, and the upload runs on to the answer held back.
        ASSERT_TRUE(projector.waitForHttpUploads(1, 30000));
        list.toasts.clear();
        controller->cancelUpgrade();
        ASSERT_TRUE(waitUntil([&] { return list.toasts.size() >= 2; },
                              ANSWER_HELD_MS + int(DravoCommandWrapper::SOCKET_RESPONSE_TIMEOUT_MS) + 20000));
        EXPECT_EQ(list.toasts, (std::vector<Toast>{{"Cancel upgrade Command Sent To 1 Projector", ToastType::Success},
                                                   {c.toast, ToastType::Warning}}));
        EXPECT_EQ(1u, projector.requests("installer:cancel").size()) << "the cancel went to the installer";
        EXPECT_EQ(UpgradeStatus::UpgradeInProgress, wrappers.back()->getUpgradeStatus()) << "the upgrade goes on";
        closeWalk(controller, list, wrappers, projectors);
    }
}
