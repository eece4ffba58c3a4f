// The projector list and its controller go, as the program closes, while a
// projector takes an upgrade upload and then stops reading it: nothing waits
// for the projector. The fake projector is on 127.34.0.4 (3003 and 80).

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using ControllerTest::waitUntil;

TEST(ClosingDuringUpload, TheListAndItsControllerGoAtOnceWhileTheProjectorStallsTheUpload)
{
    LogCapture log;
    auto projector = std::make_unique<Belvane::Testing::FakeProjector>(QStringLiteral("127.34.0.4"),
                                                                      DravoCommandWrapper::JSON_RPC_PORT);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    ASSERT_TRUE(projector->startHttp(80));
    projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
    HttpResponse stall = HttpResponse::never();
    stall.readLimitBytes = 64 * 1024;
    projector->onHttp("POST", "/upload/firmware", stall);
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    ASSERT_TRUE(writeTestFile(upgradeFile, patternBytes(8 * 1024 * 1024)));

    DeviceListTest::FixedPreferences preferences;
    DeviceListTest::PatternTable patterns;
    auto model = std::make_unique<DeviceListModel>(&preferences, &patterns);
    auto controller = std::make_unique<DeviceListController>(&preferences, model.get());
    ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    ASSERT_TRUE(waitUntil([&] { return model->sharedCommandWrapper(model->item(0, 0))->isConnected(); }));

    controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
    ASSERT_TRUE(waitUntil([&] { return model->getUploadsInProgress() && projector->busyHttpConnections() > 0; }));
    waitUntil([] { return false; }, 300); // the upload is under way and stalled

    controller.reset();
    model.reset();
    DeviceListTest::settle();
    // The upload ended with the list, not by its stall guard a minute later
    // (a close that waited for the projector): the guard never cut it. How
    // long a close takes is the close benchmark's.
    EXPECT_TRUE(log.containing("No data from").empty()) << log.containing("No data from").front().toStdString();
}
