// The upload queue of an upgrade run: five projectors with a limit of two
// never have more than two uploads at once and all five end, with the
// queue's signals in order; and the refusals of a new run, each with the
// operator's text.

#include "MonitorTestSupport.h"

#include "app/status/UpgradeStatus.h"
#include "app/transfer/UploadManager.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

using namespace MonitorTest;

namespace {

constexpr int PROJECTORS = 5;

Json::Value completed()
{
    Json::Value v(Json::objectValue);
    v["state"] = 2;
    v["taskName"] = "Done";
    return v;
}

// A wrapper whose upload, as it is marked queued, first runs the test's
// seam: an Upgrade that joins a run is under way, the row is being queued.
class SeamAtQueuing : public DravoCommandWrapper {
public:
    void uploadQueued() override
    {
        if (seam)
            std::exchange(seam, nullptr)();
        DravoCommandWrapper::uploadQueued();
    }

    std::function<void()> seam;
};

class UploadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(200 * 1024, 'u')));
        QObject::connect(&queue, &UploadManager::queueProcessingChanged, &events,
                         [this](bool on) { record(on ? "processing" : "idle"); });
    }
    void TearDown() override
    {
        wrappers.clear();
        // The connections close with events of this thread.
        for (auto& projector : projectors)
            waitUntil([&] { return projector->openConnections() == 0; }, 10000);
        heartbeat.quit();
        heartbeat.wait();
    }

    void record(const QString& event) { lines << event; }

    // Projectors that take an upload slowly, then install at once.
    void connectProjectors()
    {
        for (int i = 0; i < PROJECTORS; ++i)
            ASSERT_NO_FATAL_FAILURE(connectProjector(std::make_shared<DravoCommandWrapper>(), 300));
        ASSERT_TRUE(waitUntil([&] { return connected.size() >= PROJECTORS; }, 15000));
        for (const auto& w : wrappers)
            ASSERT_TRUE(w->isConnected());
    }
    // A projector that takes an upload in uploadDelayMs, then installs at
    // once, and the wrapper given, connecting to it.
    void connectProjector(std::shared_ptr<DravoCommandWrapper> wrapper, int uploadDelayMs)
    {
        auto projector = ProjectorTest::projectorOnFreeAddress(DravoCommandWrapper::JSON_RPC_PORT);
        ASSERT_TRUE(projector->startHttp(80)) << "run the tests in a network namespace";
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->on("removeAllListeners", Reply::result(true));
        projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
        projector->on("installer:getStatus", Reply::result(completed()));
        projector->on("installer:reboot", Reply::result(0));
        HttpResponse slow = HttpResponse::ok();
        slow.delayMs = uploadDelayMs;
        projector->onHttp("POST", "/upload/firmware", slow);
        wrapper->setUrl(projector->address());
        QObject::connect(wrapper.get(), &DravoCommandWrapper::upgradeStatusChanged, &events,
                         [this](QString a, int status) { record(a + ' ' + QString::number(status)); });
        QObject::connect(wrapper.get(), &DravoCommandWrapper::connectionStateChanged, &events,
                         [this](QString a, ConnectionStatus::StatusEnum state) {
                             if (state == ConnectionStatus::Connected)
                                 connected << a;
                         });
        wrapper->establishConnection(5);
        projectors.push_back(std::move(projector));
        wrappers.push_back(std::move(wrapper));
    }

    // The most uploads running at one time, from the statuses in the order
    // they arrived: 100 starts one, 1, 3 or 4 ends it.
    int mostAtOnce() const
    {
        std::map<QString, bool> running;
        int now = 0, most = 0;
        for (const QString& l : lines) {
            const QStringList parts = l.split(' ');
            if (parts.size() != 2)
                continue;
            const int status = parts[1].toInt();
            if (status == 100 && !running[parts[0]]) {
                running[parts[0]] = true;
                most = std::max(most, ++now);
            } else if ((status == 1 || status == 3 || status == 4) && running[parts[0]]) {
                running[parts[0]] = false;
                --now;
            }
        }
        return most;
    }

    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("fw.zip");
    QThread heartbeat;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
    UploadManager queue;
    QObject events;
    QStringList lines;
    QStringList connected;
    LogCapture logged;
};

} // namespace

TEST_F(UploadManagerTest, ALimitOfTwoWithFiveQueued)
{
    connectProjectors();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(queue.startUploadQueue(QUrl::fromLocalFile(upgradeFile).toString(), 2, {wrappers.begin(), wrappers.end()}))
        << "a file URL names the file";

    ASSERT_TRUE(waitUntil([&] { return lines.contains("idle"); }, 30000));
    EXPECT_EQ(2, mostAtOnce());
    EXPECT_EQ("processing", lines.front());
    EXPECT_EQ(1, lines.count("processing"));
    const int idle = lines.indexOf("idle");
    for (int i = 0; i < PROJECTORS; ++i) {
        SCOPED_TRACE(i);
        // The installers' later statuses may come before or after it.
        const int installing = lines.indexOf(projectors[i]->address() + " 1");
        EXPECT_GE(installing, 0);
        EXPECT_LT(installing, idle) << "the queue is done once the last place is freed, not before";
        ASSERT_TRUE(projectors[i]->waitForRequest("installer:reboot", 10000)) << "every upgrade ends";
        ASSERT_EQ(1u, projectors[i]->httpUploads().size());
        EXPECT_EQ("fw.zip", projectors[i]->httpUploads().front().fileName);
        EXPECT_EQ(200 * 1024, projectors[i]->httpUploads().front().size);
    }
    // The first two queued start first.
    const int third = lines.indexOf(projectors[2]->address() + " 100");
    EXPECT_LT(lines.indexOf(projectors[0]->address() + " 100"), third);
    EXPECT_LT(lines.indexOf(projectors[1]->address() + " 100"), third);
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& w : wrappers)
            if (w->getUpgradeStatus() != 2)
                return false;
        return true;
    }, 10000));
    EXPECT_EQ(1, lines.count("idle"));
}

TEST_F(UploadManagerTest, RefusesANewRunWithItsReason)
{
    auto idle = std::make_shared<DravoCommandWrapper>();
    idle->setUrl("10.1.1.5");
    const QString otherFile = folder.filePath("other.zip");
    ASSERT_TRUE(writeTestFile(otherFile, QByteArray(1024, 'o')));
    struct Case {
        const char* what;
        std::function<bool(QString*)> run;
        QString log;
        QString told; // the operator's text
    } cases[] = {
        {"no file", [&](QString* told) { return queue.startUploadQueue(QString(), 20, {idle}, told); },
         "UpgradeManager: No upload file specified", "No upgrade file chosen"},
        {"unreadable file",
         [&](QString* told) { return queue.startUploadQueue(folder.filePath("absent.zip"), 20, {idle}, told); },
         "UpgradeManager: Upload file could not be read", "The upgrade file absent.zip could not be read"},
        {"a run with another file still going",
         [&](QString* told) {
             // A run that starts no upload.
             const bool first = queue.startUploadQueue(upgradeFile, 0, {idle});
             const bool second = queue.startUploadQueue(otherFile, 20, {idle}, told);
             queue.cancelQueued({idle.get()});
             waitUntil([] { return false; }, 100);
             return first && second;
         },
         "UpgradeManager: Upload process is already running",
         "An upgrade with another file (fw.zip) is running: upgrade with that file, or once it has ended"},
        {"wrappers left from before",
         [&](QString* told) {
             // A run that starts no upload, stopped with its upload queued.
             queue.startUploadQueue(upgradeFile, 0, {idle});
             queue.stopProcessing();
             const bool started = queue.startUploadQueue(upgradeFile, 20, {idle}, told);
             queue.cancelQueued({idle.get()});
             return started;
         },
         "UpgradeManager: Upload queue was not empty", "Uploads of an earlier upgrade are still queued: cancel them first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        QString told;
        EXPECT_FALSE(c.run(&told));
        EXPECT_EQ(1u, logged.containing(c.log, QsLogging::ErrorLevel).size());
        EXPECT_EQ(c.told, told);
    }
    EXPECT_TRUE(queue.startUploadQueue(upgradeFile, 20, {})) << "a run starts again once the lists are empty";
    queue.stopProcessing();
}

// An Upgrade joins a run while the run's only row leaves the list: the
// queue's task lets that row go and, finding nothing else, ends the run,
// right as the joining row is being queued. The joined row is uploaded all
// the same, and once it is done a later Upgrade is accepted.
TEST_F(UploadManagerTest, ARunEndingAsAnUpgradeJoinsItStrandsNoRow)
{
    auto leaving = std::make_shared<DravoCommandWrapper>();
    auto joining = std::make_shared<SeamAtQueuing>();
    ASSERT_NO_FATAL_FAILURE(connectProjector(leaving, 60000));
    ASSERT_NO_FATAL_FAILURE(connectProjector(joining, 0));
    ASSERT_TRUE(waitUntil([&] { return connected.size() >= 2; }, 15000));
    ASSERT_TRUE(queue.startUploadQueue(upgradeFile, 2, {leaving}));
    ASSERT_TRUE(waitUntil([&] { return leaving->getUpgradeStatus() == UpgradeStatus::UploadInProgress; }, 15000));
    ASSERT_EQ(lines.count("idle"), 0);

    bool ended = false;
    joining->seam = [&] {
        leaving->leaveList();
        ended = waitUntil([&] { return lines.count("idle") == 1; }, 15000);
    };
    ASSERT_TRUE(queue.startUploadQueue(upgradeFile, 2, {joining}));
    EXPECT_TRUE(ended) << "the run ended as the row joined it";

    EXPECT_TRUE(projectors[1]->waitForHttpUploads(1, 15000)) << "the joined row is uploaded";
    EXPECT_TRUE(waitUntil([&] { return joining->getUpgradeStatus() == UpgradeStatus::Completed; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return lines.count("idle") == lines.count("processing"); }, 15000));
    QString told;
    EXPECT_TRUE(queue.startUploadQueue(upgradeFile, 2, {}, &told)) << told.toStdString();
}
