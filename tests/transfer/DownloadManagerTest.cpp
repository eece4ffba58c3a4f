// The download queue: how many downloads run at once, the signals per
// projector row for success, failure and cancellation, the order of its
// end signals, a row's package that comes empty, thumbnails (no address)
// that only log, a destructor that ends a waiting task at once, and
// demonstration addresses never asked.

#include "TransferTestSupport.h"

#include "app/transfer/DownloadManager.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using namespace TransferTesting;

namespace {

// The events without the percentages of a running download (all but the 0
// that closes it).
QStringList withoutRunningProgress(QStringList events)
{
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const QString& e) { return e.startsWith("progress") && !e.endsWith(" 0"); }),
                 events.end());
    return events;
}

// Each test gets a fake projector serving HTTP, a temporary folder for destinations and a fresh
// manager. Every signal of the manager is written into log as text, so the tests compare whole
// event sequences.
class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(projector.isListening());
        ASSERT_TRUE(projector.startHttp(0));
        ASSERT_TRUE(folder.isValid());
        projector.onHttp("GET", "/pkg.zip", HttpResponse::ok("package"));
        projector.onHttp("GET", "/missing.zip", HttpResponse::status404());
        manager = std::make_unique<DownloadManager>();
        DownloadManager* m = manager.get();
        // log is the context object, so these connections end when the fixture's log is destroyed.
        QObject::connect(m, &DownloadManager::queueProcessingChanged, &log,
                         [this](bool on) { log.add(QString("processing %1").arg(on)); });
        QObject::connect(m, &DownloadManager::allDownloadsFinished, &log, [this] { log.add("all finished"); });
        QObject::connect(m, &DownloadManager::oneDownloadSucceeded, &log,
                         [this](QString address) { log.add("succeeded " + address); });
        QObject::connect(m, &DownloadManager::downloadStatusStringChanged, &log,
                         [this](QString address, QString text) { log.add("text " + address + ' ' + text); });
        QObject::connect(m, &DownloadManager::downloadStatusChanged, &log,
                         [this](QString address, int status) { log.add(QString("status %1 %2").arg(address).arg(status)); });
        QObject::connect(m, &DownloadManager::downloadProgress, &log,
                         [this](QString address, int percent) { log.add(QString("progress %1 %2").arg(address).arg(percent)); });
        QObject::connect(m, &DownloadManager::packageNotFetched, &log,
                         [this](QString address, QString reason) { log.add("no package " + address + ' ' + reason); });
    }

    QUrl source(const QString& path) const
    {
        // Uses the port the fake actually bound, since startHttp was given 0.
        return QUrl("http://" + projector.address() + ':' + QString::number(projector.httpPort()) + path);
    }
    QUrl destination(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }

    FakeProjector projector{23};
    QTemporaryDir folder;
    std::unique_ptr<DownloadManager> manager;
    EventLog log;
};

} // namespace

TEST_F(DownloadManagerTest, OneDownloadPerRowFromStartToEnd)
{
    LogCapture logged;
    manager->addDownload(source("/pkg.zip"), destination("a_pkg.zip"), "10.0.0.1");
    ASSERT_TRUE(log.waitFor("all finished"));

    // The running percentages differ from run to run, so the order is checked without them, and
    // the 100 is checked on its own below.
    const QStringList ends = withoutRunningProgress(log.events());
    // "processing 0" comes before the row's end signals, and "all finished" comes last.
    EXPECT_EQ((QStringList{"processing 1", "processing 0", "text 10.0.0.1 Download successful", "succeeded 10.0.0.1",
                           "progress 10.0.0.1 0", "all finished"}),
              ends);
    EXPECT_TRUE(log.events().contains("progress 10.0.0.1 100"));
    EXPECT_EQ("package", readTestFile(folder.filePath("a_pkg.zip")));
    EXPECT_EQ(1u, logged.containing("Download from  \"10.0.0.1\"  complete", QsLogging::InfoLevel).size());
}

TEST_F(DownloadManagerTest, FailuresPerRowAndForThumbnails)
{
    LogCapture logged;
    manager->addDownload(source("/missing.zip"), destination("row.zip"), "10.0.0.2");
    ASSERT_TRUE(log.waitFor("all finished"));
    EXPECT_EQ((QStringList{"processing 1", "processing 0", "status 10.0.0.2 2", "text 10.0.0.2 Download Error (See Log)",
                           "progress 10.0.0.2 0", "all finished"}),
              withoutRunningProgress(log.events()));
    // The row's error line names the quoted row address and ends with the network error's name.
    const auto rowLines = logged.containing("Error Downloading from ", QsLogging::ErrorLevel);
    ASSERT_EQ(1u, rowLines.size());
    EXPECT_TRUE(rowLines.front().contains("\"10.0.0.2\"") && rowLines.front().endsWith("ContentNotFoundError"))
        << rowLines.front().toStdString();

    log.clear();
    logged.clear();
    // An empty row address marks a thumbnail. It gets no status, text or progress signals, only an
    // error log line.
    manager->addDownload(source("/missing.zip"), destination("thumb.png"), QString());
    ASSERT_TRUE(log.waitFor("all finished"));
    EXPECT_EQ((QStringList{"processing 1", "processing 0", "all finished"}), log.events()) << "nothing for a row";
    const auto thumbLines = logged.containing("Error Downloading: ", QsLogging::ErrorLevel);
    ASSERT_EQ(1u, thumbLines.size());
    EXPECT_TRUE(thumbLines.front().contains("ContentNotFoundError")) << thumbLines.front().toStdString();
    // Neither failed download leaves a file behind.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("row.zip")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("thumb.png")));
}

// A row's package that arrives whole with no byte is no package: the row's
// interrogation fails as it does when no download can begin, nothing is
// written, and a file of that name that was there stays as it was.
TEST_F(DownloadManagerTest, AnEmptyPackageFailsTheInterrogationAndWritesNothing)
{
    // Serves a body of zero bytes.
    projector.onHttp("GET", "/empty.zip", HttpResponse::ok(""));
    ASSERT_TRUE(writeTestFile(folder.filePath("kept.zip"), "old"));
    // Runs once with a new name and once over an existing file; the second run shows that an empty
    // package does not overwrite that file.
    for (const QString& name : {QString("new.zip"), QString("kept.zip")}) {
        SCOPED_TRACE(name.toStdString());
        log.clear();
        LogCapture logged;
        manager->addDownload(source("/empty.zip"), destination(name), "10.0.0.8");
        ASSERT_TRUE(log.waitFor("all finished"));
        EXPECT_EQ((QStringList{"processing 1", "processing 0", "status 10.0.0.8 2",
                               "text 10.0.0.8 Interrogation Error (See Log)", "progress 10.0.0.8 0",
                               "no package 10.0.0.8 the projector's package was empty", "all finished"}),
                  log.events());
        EXPECT_EQ(1u, logged
                          .containing("Interrogation of  \"10.0.0.8\"  failed:  \"the projector's package was empty\"",
                                      QsLogging::ErrorLevel)
                          .size());
        // No success line is logged for an empty package.
        EXPECT_TRUE(logged.containing("complete", QsLogging::InfoLevel).empty());
    }
    // Hidden files are listed too, so a leftover temporary file would also fail this check.
    EXPECT_EQ(QStringList{"kept.zip"}, QDir(folder.path()).entryList(QDir::Files | QDir::Hidden));
    EXPECT_EQ("old", readTestFile(folder.filePath("kept.zip")));
    // One request per round, so each empty body was actually fetched, not refused before the
    // transfer.
    EXPECT_EQ(2u, projector.httpRequests().size());
}

TEST_F(DownloadManagerTest, AStalledDownloadFailsAndFreesItsSlot)
{
    // 100000 pattern bytes, of which only the first 10 are sent before the connection goes silent.
    HttpResponse stalls = HttpResponse::ok(patternBytes(100000));
    stalls.silentAfterBytes = 10;
    projector.onHttp("GET", "/stalls.zip", stalls);
    manager->setTransferTimeout(1000); // long enough for the healthy one on a loaded machine
    manager->setMaxSimultaneousDownloads(0); // one at a time
    manager->addDownload(source("/stalls.zip"), destination("s.zip"), "10.0.0.3");
    manager->addDownload(source("/pkg.zip"), destination("p.zip"), "10.0.0.4");
    // The healthy download waits behind the stalled one in the single slot, so its success shows
    // that the timeout freed that slot.
    ASSERT_TRUE(log.waitFor("all finished"));
    EXPECT_TRUE(log.events().contains("text 10.0.0.3 Download Error (See Log)"));
    EXPECT_TRUE(log.events().contains("text 10.0.0.4 Download successful")) << log.events().join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("s.zip")));
}

TEST_F(DownloadManagerTest, NoMoreThanTheLimitRunAtOnce)
{
    HttpResponse slow = HttpResponse::ok("slow");
    slow.delayMs = 250;
    // Six 250 ms downloads per round overlap long enough for the number of busy connections to
    // reach the limit.
    projector.onHttp("GET", "/slow.zip", slow);
    // The fake keeps the most connections it ever served at once: the
    // limits rise from one run to the next.
    for (int limit : {1, 3}) {
        SCOPED_TRACE(limit);
        log.clear();
        manager->setMaxSimultaneousDownloads(limit);
        for (int i = 0; i < 6; ++i)
            manager->addDownload(source("/slow.zip"), destination(QString("f%1-%2.zip").arg(limit).arg(i)),
                                 QString("10.0.1.%1").arg(i));
        ASSERT_TRUE(log.waitFor("all finished", 20000));
        // Equality shows both that the limit was reached and that it was never exceeded.
        EXPECT_EQ(limit, projector.maxBusyHttpConnections());
        EXPECT_EQ(6, log.countStartingWith("succeeded "));
        // The queue reports idle exactly once per round, and before "all finished".
        EXPECT_EQ(1, log.count("processing 0"));
        EXPECT_LT(log.events().indexOf("processing 0"), log.events().indexOf("all finished"));
    }
}

TEST_F(DownloadManagerTest, EntriesAddedAfterTheQueueRanDryAreServed)
{
    // Each round adds to a queue that went idle after the previous round, so the manager has to
    // start processing again.
    for (int round = 0; round < 3; ++round) {
        log.clear();
        manager->addDownload(source("/pkg.zip"), destination(QString("r%1.zip").arg(round)), "10.0.0.5");
        ASSERT_TRUE(log.waitFor("succeeded 10.0.0.5")) << round;
    }
}

TEST_F(DownloadManagerTest, DestroyingAWaitingManagerEndsItsTaskAtOnce)
{
    LogCapture logged;
    // The request is accepted but never answered, which keeps the connection busy.
    projector.onHttp("GET", "/never.zip", HttpResponse::never());
    manager->addDownload(source("/never.zip"), destination("n.zip"), "10.0.0.6");
    ASSERT_TRUE(projector.waitForHttpRequests(1, 5000));
    // Waiting until the server sees the connection busy makes sure the reset happens mid-transfer.
    ASSERT_TRUE(waitUntil([&] { return projector.busyHttpConnections() == 1; }, 20000));
    manager.reset();
    // The transfer ended with the manager, not by its stall guard a minute
    // later: the guard never cut it, and the server saw it go.
    EXPECT_TRUE(waitUntil([&] { return projector.busyHttpConnections() == 0; }, 20000));
    // gtest evaluates the streamed message only when the check fails, so front() is called only on
    // a non-empty list.
    EXPECT_TRUE(logged.containing("No data from").empty()) << logged.containing("No data from").front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("n.zip")));
}

TEST_F(DownloadManagerTest, DemonstrationAddressesAreRefusedWithoutATransfer)
{
    LogCapture logged;
    // A projector row's download, then a thumbnail (no row): each refused at once.
    manager->addDownload(QUrl("http://255.255.255.9/pkg.zip"), destination("demo.zip"), "255.255.255.9");
    manager->addDownload(QUrl("http://255.255.255.0/images/tp/grid.png"), destination("grid.png"), QString());
    // Only the row's download emits signals, status and text, with no processing or progress
    // events. The thumbnail emits none.
    EXPECT_EQ((QStringList{"status 255.255.255.9 2", "text 255.255.255.9 Download Error (See Log)"}), log.events());
    // One warning for each of the two refused addresses.
    EXPECT_EQ(2u, logged.containing("is a demonstration address", QsLogging::WarnLevel).size());

    // Nothing was queued: the next download is the only one of its run.
    log.clear();
    // This run's events start cleanly with "processing 1", which shows that the refused entries
    // were never queued.
    manager->addDownload(source("/pkg.zip"), destination("a_pkg.zip"), "10.0.0.7");
    ASSERT_TRUE(log.waitFor("all finished"));
    EXPECT_EQ((QStringList{"processing 1", "processing 0", "text 10.0.0.7 Download successful", "succeeded 10.0.0.7",
                           "progress 10.0.0.7 0", "all finished"}),
              withoutRunningProgress(log.events()));
    EXPECT_TRUE(logged.containing("Error Downloading", QsLogging::ErrorLevel).empty());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("demo.zip")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("grid.png")));
}
