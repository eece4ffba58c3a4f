// What the operator is told of checked rows a command passes over, and of
// the upgrade file's address. A row whose upgrade is queued or running is
// still upgrading, whatever the command (Clear upgrade status says the same);
// one whose interrogation runs is still interrogating; only a row whose work
// has ended is told to have its status cleared. A file URL names its local
// file, also through "localhost"; a file URL of another host is refused as
// such, both by the upgrade file check of the scene and by the upgrade
// itself. None of it reaches a projector: the rows' wrappers are not
// connected.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/StatusColour.h"
#include "app/status/ToastType.h"
#include "app/status/UpgradeStatus.h"
#include "app/ui/UIController.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/ui/ZipContents.h"

#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace ControllerTest;
using Toast = RecordingList::Toast;

namespace {

const char* const STILL_UPGRADING = "1 Projector is still upgrading: use Cancel upgrade";
const char* const STILL_INTERROGATING = "1 Projector is still interrogating: clear it once it has finished";
const char* const CLEAR_FIRST = "1 Projector skipped: clear its upgrade or interrogation status first";
const char* const ELSEWHERE = "good.zip is on another host (depot.example): only files on this computer can be used";

} // namespace

TEST(AdviceToastsTest, EachRowStateHasOneAdviceAndAFileAddressIsReadAsItsLocalFileOrRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath(QStringLiteral("good.zip"));
    writeZip(good, {{QStringLiteral("main.img"), QByteArray("image")}, {QStringLiteral("file_info.hdf"), QByteArray("info")}});
    const QString goodUrl = QUrl::fromLocalFile(good).toString();
    const QString localhostUrl = QStringLiteral("file://localhost") + good;
    const QString elsewhereUrl = QStringLiteral("file://depot.example/firmware/good.zip");

    // The scene's upgrade file check tells its refusals on the list of the
    // signed-in operator.
    UIController* ui = UIController::getInstance();
    ui->login(QStringLiteral("zorp"), QStringLiteral("zorp"));
    ASSERT_NE(ui->getDeviceListModel(), nullptr);
    RecordingList list;
    QObject::connect(ui->getDeviceListModel(), &DeviceListModel::showMessageToUser, &list,
                     [&](QString text, int type) { list.toasts.push_back({text, type}); });
    PreferencesModel preferences;
    DeviceListController controller(&preferences, &list);
    auto wrapper = std::make_shared<DravoCommandWrapper>();
    wrapper->setUrl(QStringLiteral("127.0.0.250"));
    QStandardItem* row = list.addRow(QStringLiteral("10.0.0.1"), true, wrapper, StatusColour::Ok, StatusColour::Ok);

    // Runs the check and waits for its verdict, which must be accepted.
    const auto check = [&](const QString& path, bool accepted) {
        QSignalSpy verdicts(ui, &UIController::upgradeFileChecked);
        ui->checkUpgradeFile(path);
        ASSERT_TRUE(waitUntil([&] { return !verdicts.isEmpty(); }, 30000));
        EXPECT_EQ(verdicts.first().at(1).toBool(), accepted);
    };
    struct Case {
        const char* name;
        int upgrade;
        int interrogation;
        std::function<void()> run;
        std::vector<Toast> toasts;
    } cases[] = {
        {"power on over a queued upload", UpgradeStatus::UploadQueued, 0, [&] { controller.setPower(true); },
         {{STILL_UPGRADING, ToastType::Warning}}},
        {"shutter over a running upload", UpgradeStatus::UploadInProgress, 0, [&] { controller.setShutter(true); },
         {{STILL_UPGRADING, ToastType::Warning}}},
        {"upgrade by file URL over an installing row", UpgradeStatus::UpgradeInProgress, 0,
         [&] { controller.upgrade(goodUrl); }, {{STILL_UPGRADING, ToastType::Warning}}},
        {"clear upgrade status over a queued upload", UpgradeStatus::UploadQueued, 0,
         [&] { controller.clearUpgradeStatii(); }, {{STILL_UPGRADING, ToastType::Warning}}},
        {"show ID over an interrogation", 0, InterrogatorStatus::InterrogationInProgress, [&] { controller.showID(); },
         {{STILL_INTERROGATING, ToastType::Warning}}},
        {"interrogate over a download", 0, InterrogatorStatus::DownloadInProgress,
         [&] { controller.interrogate(folder.path()); }, {{STILL_INTERROGATING, ToastType::Warning}}},
        {"power on over an upgrade done", UpgradeStatus::Completed, 0, [&] { controller.setPower(true); },
         {{CLEAR_FIRST, ToastType::Warning}}},
        {"set time over a cancelled upgrade", UpgradeStatus::Canceled, 0, [&] { controller.setTime(); },
         {{CLEAR_FIRST, ToastType::Warning}}},
        {"upgrade over a failed interrogation", 0, InterrogatorStatus::Failed, [&] { controller.upgrade(good); },
         {{CLEAR_FIRST, ToastType::Warning}}},
        {"the check of a file URL", 0, 0, [&] { check(goodUrl, true); }, {}},
        {"the check of a file URL through localhost", 0, 0, [&] { check(localhostUrl, true); }, {}},
        {"the check of a file URL of another host", 0, 0, [&] { check(elsewhereUrl, false); },
         {{ELSEWHERE, ToastType::Error}}},
        {"an upgrade from a file URL of another host", 0, 0, [&] { controller.upgrade(elsewhereUrl); },
         {{ELSEWHERE, ToastType::Warning}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row->setData(c.upgrade, IDeviceListModel::role_UpgradeStatus);
        row->setData(c.interrogation, IDeviceListModel::role_InterrogatorStatus);
        list.toasts.clear();
        c.run();
        // The walks on the thread pool tell theirs as they end.
        waitUntil([&] { return list.toasts.size() >= c.toasts.size(); }, 10000);
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(list.toasts, c.toasts);
    }
    list.dropRows();
}
