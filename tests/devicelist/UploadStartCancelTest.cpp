// The moment between the upload queue taking a projector's upload and the
// upload beginning: a cancel that comes then stops the upload before anything
// goes to the projector, for a real and for a demonstration projector, and
// the queue frees the place. A demonstration unit that is no longer connected
// when its upload is taken fails it, as a real projector out of reach does.
// The fake projector is on 127.57.18.1 (3003, and 80 for the upload).

#include "app/demo/FakeDravoCommandWrapper.h"
#include "app/status/UpgradeStatus.h"
#include "app/transfer/UploadManager.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/TestFiles.h"

#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

// A wrapper whose upload, once the queue has taken it, waits before it
// begins until the test lets it go.
template <typename Wrapper>
class HeldAtStart : public Wrapper {
public:
    bool uploadAndUpgrade(const QString& filePath, QString fileName) override
    {
        taken.release();
        go.acquire();
        return Wrapper::uploadAndUpgrade(filePath, fileName);
    }

    QSemaphore taken;
    QSemaphore go;
};

class UploadStartCancelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(64 * 1024, 'u')));
        QObject::connect(&queue, &UploadManager::queueProcessingChanged, &events,
                         [this](bool on) { processing = on; });
    }
    void TearDown() override
    {
        // A queue task still held ends before the queue waits for it.
        for (QSemaphore* go : holds)
            go->release(1);
        queue.stop();
    }

    // Queues the wrapper's upload in a run of one upload at a time; records
    // its upload percentages.
    void queueUpload(const std::shared_ptr<DravoCommandWrapper>& wrapper)
    {
        QObject::connect(wrapper.get(), &DravoCommandWrapper::uploadProgress, &events,
                         [this](QString, int percent) { percents.push_back(percent); });
        QObject::connect(wrapper.get(), &DravoCommandWrapper::softwareChanged, &events,
                         [this](QString, QString text) { texts << text; });
        wrappers.push_back(wrapper);
        ASSERT_TRUE(queue.startUploadQueue(upgradeFile, 1, {wrapper}));
    }
    bool waitConnected(const std::shared_ptr<DravoCommandWrapper>& wrapper)
    {
        return waitUntil([&] { return wrapper->isConnected(); }, 15000);
    }

    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    std::unique_ptr<FakeProjector> projector;
    // Kept until the queue has ended.
    std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
    std::vector<QSemaphore*> holds;
    QObject events;
    std::vector<int> percents;
    QStringList texts;
    bool processing = false;
    LogCapture logged;
    UploadManager queue;
};

} // namespace

// Cancel upgrade on the projector after the queue has taken its upload and
// before the upload has begun: the upload never begins (the projector is not
// even asked for its upload path), the projector reads Canceled, and the
// queue's place is freed.
TEST_F(UploadStartCancelTest, ACancelBetweenTheQueueAndTheUploadStopsIt)
{
    projector = std::make_unique<FakeProjector>(QStringLiteral("127.57.18.1"), DravoCommandWrapper::JSON_RPC_PORT);
    ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
    ASSERT_TRUE(projector->startHttp(80));
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
    projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());

    const struct Case {
        const char* what;
        std::function<std::shared_ptr<DravoCommandWrapper>(QSemaphore*&, QSemaphore*&)> make;
    } cases[] = {
        {"a real projector",
         [&](QSemaphore*& taken, QSemaphore*& go) {
             auto wrapper = std::make_shared<HeldAtStart<DravoCommandWrapper>>();
             taken = &wrapper->taken;
             go = &wrapper->go;
             wrapper->setUrl(projector->address());
             wrapper->establishConnection(5);
             return std::shared_ptr<DravoCommandWrapper>(wrapper);
         }},
        {"a demonstration projector",
         [](QSemaphore*& taken, QSemaphore*& go) {
             auto wrapper = std::make_shared<HeldAtStart<FakeDravoCommandWrapper>>();
             taken = &wrapper->taken;
             go = &wrapper->go;
             wrapper->setUrl(QStringLiteral("255.255.255.1"));
             wrapper->establishConnection(5);
             return std::shared_ptr<DravoCommandWrapper>(wrapper);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSemaphore* taken = nullptr;
        QSemaphore* go = nullptr;
        const std::shared_ptr<DravoCommandWrapper> wrapper = c.make(taken, go);
        holds.push_back(go);
        ASSERT_TRUE(waitConnected(wrapper));
        percents.clear();
        texts.clear();
        ASSERT_NO_FATAL_FAILURE(queueUpload(wrapper));
        ASSERT_TRUE(waitUntil([&] { return taken->tryAcquire(); }, 10000));

        wrapper->cancelUpgrade();
        go->release();
        ASSERT_TRUE(waitUntil([&] {
            const int status = wrapper->getUpgradeStatus();
            return status == UpgradeStatus::Canceled || status == UpgradeStatus::UploadInProgress || !percents.empty();
        }, 30000));
        EXPECT_EQ(wrapper->getUpgradeStatus(), UpgradeStatus::Canceled);
        EXPECT_TRUE(waitUntil([&] { return texts.contains("Upload Canceled"); }, 10000));
        EXPECT_TRUE(waitUntil([&] { return !processing; }, 10000)) << "the queue's place is freed";
        spin(200);
        EXPECT_TRUE(percents.empty()) << "nothing was uploaded";
        EXPECT_EQ(wrapper->getUpgradeStatus(), UpgradeStatus::Canceled);
    }
    EXPECT_TRUE(projector->requests("installer:getUploadPath").empty());
    EXPECT_TRUE(projector->httpRequests().empty());
}

// A demonstration unit whose connection is gone when the queue takes its
// upload: the upload fails at once with its status and text, and the queue's
// place is freed.
TEST_F(UploadStartCancelTest, ADemonstrationUploadWithoutConnectionFails)
{
    auto wrapper = std::make_shared<FakeDravoCommandWrapper>();
    wrapper->setUrl(QStringLiteral("255.255.255.2"));
    ASSERT_FALSE(wrapper->isConnected());
    ASSERT_NO_FATAL_FAILURE(queueUpload(wrapper));

    EXPECT_TRUE(waitUntil([&] { return wrapper->getUpgradeStatus() == UpgradeStatus::Failed; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return texts.contains("Upload Error (See Log)"); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !processing; }, 10000)) << "the queue's place is freed";
    // Logged on the queue's task, after the status.
    EXPECT_TRUE(waitUntil([&] { return !logged.containing("Error uploading to", QsLogging::ErrorLevel).empty(); }, 10000));
    EXPECT_EQ(logged.containing("Error uploading to", QsLogging::ErrorLevel).size(), 1u);
}

} // namespace DeviceListTest
