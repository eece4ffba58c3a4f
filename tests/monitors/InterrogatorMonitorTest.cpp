// An interrogation of one projector through its command wrapper and the
// interrogator monitor, with the download queue fetching the package as the
// projector list has it do: the package lands as <address>_<file>, a missing
// package leaves no file and fails, names from the projector stay inside the
// chosen folder, and failures of the interrogation itself, an interrogator
// whose report never changes among them.

#include "MonitorTestSupport.h"

#include "app/monitors/InterrogatorMonitor.h"
#include "app/transfer/DownloadManager.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace MonitorTest;

namespace {

Json::Value interrogator(int state, int overall, const char* task = "")
{
    Json::Value v(Json::objectValue);
    v["state"] = state;
    v["overall"] = overall;
    v["taskName"] = task;
    return v;
}

class InterrogatorMonitorTest : public MonitorTest::MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::MonitorTest::SetUp();
        if (HasFatalFailure())
            return;
        monitor = wrapper->findChild<InterrogatorMonitor*>();
        ASSERT_NE(monitor, nullptr);
        projector->on("interrogator:start", Reply::result(0));
        projector->on("interrogator:getStatus", inTurn({interrogator(1, 30), interrogator(100, 100)}));
        projector->on("interrogator:getDownloadPath", Reply::result("/diag/pkg.tgz"));
        // The source URL has two slashes after the address; the request goes
        // out with one.
        projector->onHttp("GET", "/diag/pkg.tgz", HttpResponse::ok(package));
        // As the projector list queues the monitor's downloads.
        QObject::connect(wrapper.get(), &DravoCommandWrapper::startDownload, &downloads, &DownloadManager::addDownload);
        QObject::connect(&downloads, &DownloadManager::downloadStatusStringChanged, log.get(),
                         [this](QString a, QString text) { downloadEvents << a + ' ' + text; });
        QObject::connect(&downloads, &DownloadManager::downloadStatusChanged, log.get(),
                         [this](QString a, int status) { downloadEvents << a + ' ' + QString::number(status); });
        log->clear();
    }

    // The controller's interrogation walk runs it on a pool task.
    bool interrogate(const QString& destination)
    {
        auto started = std::async(std::launch::async, [&] { return wrapper->interrogateAndDownload(destination); });
        waitUntil([&] { return started.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 70000);
        return started.get() == DravoCommandWrapper::InterrogationStart::Started;
    }
    QString line(const QString& signal, const QString& value) const { return signal + ' ' + address + ' ' + value; }
    QStringList filesBelow(const QString& root) const
    {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(root).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    InterrogatorMonitor* monitor = nullptr;
    DownloadManager downloads;
    QStringList downloadEvents;
    const QByteArray package = "diagnostic package";
};

} // namespace

TEST_F(InterrogatorMonitorTest, PackageLandsAsAddressAndFileName)
{
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", 2));
    ASSERT_TRUE(waitUntil([&] { return downloadEvents.contains(address + " Download successful"); }, 10000));

    const QString destination = folder.filePath(address + "_pkg.tgz");
    EXPECT_EQ(package, readTestFile(destination));
    EXPECT_EQ(QStringList{address + "_pkg.tgz"}, filesBelow(folder.path()));
    EXPECT_EQ((QStringList{line("interrogatorStatusChanged", "1"), line("softwareChanged", "Interrogating..."),
                           line("interrogatorProgress", "30"), line("interrogatorStatusChanged", "100"),
                           line("interrogatorProgress", "100"), line("interrogatorProgress", "100"),
                           line("softwareChanged", "Downloading Interrogator File"),
                           line("interrogatorStatusChanged", "101"),
                           "startDownload " + address + " http://" + address + "//diag/pkg.tgz " + destination}),
              log->lines());
    EXPECT_EQ(1u, logged.containing("Starting interrogation of  \"" + address + "\"", QsLogging::InfoLevel).size());
}

TEST_F(InterrogatorMonitorTest, AMissingPackageLeavesNoFileAndFails)
{
    projector->on("interrogator:getDownloadPath", Reply::result("/diag/gone.tgz"));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", 2));
    ASSERT_TRUE(waitUntil([&] { return downloadEvents.contains(address + " Download Error (See Log)"); }, 10000));
    EXPECT_TRUE(downloadEvents.contains(address + " 2")) << "the row's interrogator status becomes Failed";
    EXPECT_TRUE(filesBelow(folder.path()).isEmpty());
}

TEST_F(InterrogatorMonitorTest, PackageNamesFromTheProjectorStayInsideTheFolder)
{
    const char* paths[] = {"/diag/../../evil.tgz", "/diag/..%2F..%2Fevil.tgz", "/diag/..\\..\\evil.tgz"};
    QDir(folder.path()).mkpath("chosen/inner");
    const QString chosen = folder.filePath("chosen/inner");
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        downloadEvents.clear();
        projector->on("interrogator:getStatus", Reply::result(interrogator(100, 100)));
        projector->on("interrogator:getDownloadPath", Reply::result(path));
        projector->onHttp("GET", "*", HttpResponse::ok("pkg"));
        wrapper->clearInterrogatorStatus();
        ASSERT_TRUE(interrogate(chosen));
        ASSERT_TRUE(waitUntil([&] { return downloadEvents.contains(address + " Download successful"); }, 10000));
        EXPECT_EQ(QStringList{"chosen/inner/" + address + "_evil.tgz"}, filesBelow(folder.path()));
        QFile::remove(chosen + '/' + address + "_evil.tgz");
    }
}

TEST_F(InterrogatorMonitorTest, AFailedInterrogationNamesItsTask)
{
    projector->on("interrogator:getStatus", Reply::result(interrogator(2, 40, "Collecting logs")));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Interrogation Error (See Log)")));
    EXPECT_EQ(2, wrapper->getInterrogatorStatus());
    EXPECT_TRUE(log->lines().contains(line("interrogatorProgress", "0")));
    EXPECT_EQ(1u, loggedLines("Interrogation of  \"" + address + "\"  failed:  \"Collecting logs\"",
                                    QsLogging::ErrorLevel).size());
    EXPECT_TRUE(projector->requests("interrogator:getDownloadPath").empty());
}

TEST_F(InterrogatorMonitorTest, ProgressOutsideZeroToHundredIsNotReported)
{
    projector->on("interrogator:getStatus", inTurn({interrogator(1, 150), interrogator(1, -5), interrogator(1, 60),
                                                    interrogator(2, 60, "x")}));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", 4));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Interrogation Error (See Log)")));
    EXPECT_EQ((QStringList{line("interrogatorProgress", "60"), line("interrogatorProgress", "60"),
                           line("interrogatorProgress", "0")}),
              log->starting("interrogatorProgress"));
}

TEST_F(InterrogatorMonitorTest, LosingTheProjectorFails)
{
    projector->on("interrogator:getStatus", Reply::result(interrogator(1, 10)));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(log->waitFor(line("interrogatorProgress", "10")));
    wrapper->setConnectionState(ConnectionStatus::ConnectionError);
    emit monitor->quitSleepEventLoop();
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Interrogation Error (See Log)")));
    EXPECT_EQ(2, wrapper->getInterrogatorStatus());
    EXPECT_EQ(1u, loggedLines("failed:  \"Disconnected while monitoring the interrogation progress. Unable to "
                                    "download Interrogator file.\"",
                                    QsLogging::ErrorLevel).size());
}

TEST_F(InterrogatorMonitorTest, AProjectorThatWillNotInterrogateStartsNoMonitor)
{
    projector->on("interrogator:start", Reply::result(1));
    EXPECT_FALSE(interrogate(folder.path()));
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(projector->requests("interrogator:getStatus").empty());
    EXPECT_EQ(0, wrapper->getInterrogatorStatus());
}

// A projector whose interrogation has ended but which names no package to
// fetch (a path that names no file, or one that cannot be read) has not been
// interrogated: the interrogation fails, says why in the log and to the
// operator, and nothing is fetched.
TEST_F(InterrogatorMonitorTest, NoPackageToFetchFailsTheInterrogation)
{
    struct Case {
        const char* what;
        Json::Value path;
        QString reason;
    } cases[] = {
        {"no path", "", "no download path: the projector gave an empty one"},
        {"a path without a file name", "/diag/", "the download path /diag/ names no file"},
        {"a name that is only dots", "/diag/..", "the download path /diag/.. names no file"},
        {"a path that is no text", 5,
         "no download path: its answer could not be read: Type is not convertible to string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        projector->on("interrogator:getStatus", Reply::result(interrogator(100, 100)));
        projector->on("interrogator:getDownloadPath", Reply::result(c.path));
        wrapper->clearInterrogatorStatus();
        log->clear();
        logged.clear();
        const size_t asked = projector->requests("interrogator:getDownloadPath").size();
        ASSERT_TRUE(interrogate(folder.path()));
        ASSERT_TRUE(log->waitFor("packageNotFetched " + address + ' ' + c.reason, 10000))
            << log->lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(asked + 1, projector->requests("interrogator:getDownloadPath").size());
        EXPECT_EQ(1u, logged.containing("Interrogation of  \"" + address + "\"  failed:  \"" + c.reason + "\"",
                                        QsLogging::ErrorLevel)
                          .size());
        waitUntil([] { return false; }, 50);
        EXPECT_TRUE(log->starting("startDownload").isEmpty());
        EXPECT_FALSE(log->lines().contains(line("softwareChanged", "Downloading Interrogator File")));
        // Failed, after the projector's own end, and told so in the row.
        const QStringList statuses = log->starting("interrogatorStatusChanged");
        ASSERT_GE(statuses.size(), 3);
        EXPECT_EQ((QStringList{line("interrogatorStatusChanged", "1"), line("interrogatorStatusChanged", "100"),
                               line("interrogatorStatusChanged", "2")}),
                  statuses.mid(statuses.size() - 3));
        EXPECT_EQ(line("softwareChanged", "Interrogation Error (See Log)"), log->starting("softwareChanged").last());
        EXPECT_EQ(line("interrogatorProgress", "0"), log->starting("interrogatorProgress").last());
        EXPECT_EQ(2, wrapper->getInterrogatorStatus());
        EXPECT_TRUE(projector->httpRequests().empty());
    }
}

// An interrogator back at idle once it has run has finished: the row ends it
// as completed and fetches the package.
TEST_F(InterrogatorMonitorTest, AnInterrogatorBackAtIdleHasCompleted)
{
    projector->on("interrogator:getStatus", inTurn({interrogator(1, 30), interrogator(0, 0)}));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", 2));
    ASSERT_TRUE(waitUntil([&] { return downloadEvents.contains(address + " Download successful"); }, 10000));
    EXPECT_EQ(package, readTestFile(folder.filePath(address + "_pkg.tgz")));
    EXPECT_EQ((QStringList{line("interrogatorStatusChanged", "1"), line("interrogatorStatusChanged", "100"),
                           line("interrogatorStatusChanged", "101")}),
              log->starting("interrogatorStatusChanged"));
}

// A monitor that stops while the interrogation runs (its row goes, the
// program closes) says so and leaves no interrogation in progress behind.
TEST_F(InterrogatorMonitorTest, StoppingWhileTheInterrogationRunsEndsIt)
{
    projector->on("interrogator:getStatus", Reply::result(interrogator(1, 10)));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(log->waitFor(line("interrogatorProgress", "10")));
    std::atomic<int> lastStatus{-1};
    QObject::connect(monitor, &InterrogatorMonitor::interrogatorStatusChanged, log.get(),
                     [&](QString, int status) { lastStatus = status; }, Qt::DirectConnection);
    wrapper.reset();
    EXPECT_EQ(2, lastStatus);
    EXPECT_EQ(1u, loggedLines("no longer followed:  \"Stopped monitoring the interrogation progress.", QsLogging::WarnLevel)
                      .size());
    EXPECT_TRUE(projector->requests("interrogator:getDownloadPath").empty());
}

// An interrogator that still reads idle right after it was started has not
// run yet: the start wait follows the projector's state, and the package is
// asked for once, after the interrogator has run and reports done.
TEST_F(InterrogatorMonitorTest, TheStartWaitFollowsTheProjector)
{
    std::vector<Json::Value> reports(5, interrogator(0, 0));
    reports.insert(reports.end(), 5, interrogator(1, 50));
    reports.push_back(interrogator(100, 100));
    projector->on("interrogator:getStatus", inTurn(reports));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", reports.size(), 60000));
    ASSERT_TRUE(waitUntil([&] { return downloadEvents.contains(address + " Download successful"); }, 10000));

    const auto paths = projector->requests("interrogator:getDownloadPath");
    ASSERT_EQ(1u, paths.size());
    const auto polls = projector->requests("interrogator:getStatus");
    ASSERT_GE(polls.size(), reports.size());
    EXPECT_GE(paths.front().receivedAt, polls[reports.size() - 1].receivedAt) << "asked before the report of done";
    EXPECT_EQ((QStringList{line("interrogatorStatusChanged", "1"), line("interrogatorStatusChanged", "100"),
                           line("interrogatorStatusChanged", "101")}),
              log->starting("interrogatorStatusChanged"));
}

// An interrogator that never leaves idle did not start: after the start
// wait's polls the interrogation fails and no package is asked for.
TEST_F(InterrogatorMonitorTest, AnInterrogatorThatNeverStartsFails)
{
    projector->on("interrogator:getStatus", Reply::result(interrogator(0, 0)));
    ASSERT_TRUE(interrogate(folder.path()));
    ASSERT_TRUE(pollUntil(*projector, monitor, "interrogator:getStatus", InterrogatorMonitor::START_POLL_LIMIT, 120000));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Interrogation Error (See Log)"), 10000));
    EXPECT_EQ(2, wrapper->getInterrogatorStatus());
    EXPECT_EQ(1u, loggedLines("failed:  \"Did not start after 10 seconds\"", QsLogging::ErrorLevel).size());
    EXPECT_EQ(size_t(InterrogatorMonitor::START_POLL_LIMIT), projector->requests("interrogator:getStatus").size());
    EXPECT_TRUE(projector->requests("interrogator:getDownloadPath").empty());
    EXPECT_TRUE(projector->httpRequests().empty());
}

// An interrogator whose report (state, progress, task) stays the same is
// followed no longer than its bound (here shortened): the interrogation
// fails as stalled, says why in the log, and the interrogator is polled no
// more. One whose report keeps changing is followed past the bound to its
// end, which the bound is measured from the last change, not from the start.
TEST_F(InterrogatorMonitorTest, AnInterrogatorWhoseReportNeverChangesFailsAtItsBound)
{
    EXPECT_EQ(10 * 60 * 1000, InterrogatorMonitor::INTERROGATOR_STALL_TIMEOUT_MS);
    constexpr int BOUND_MS = 1500;
    const struct Case {
        const char* what;
        bool changing;
    } cases[] = {
        {"stuck at one report", false},
        {"a report that keeps changing", true},
    };
    monitor->setInterrogatorStallTimeout(BOUND_MS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wrapper->clearInterrogatorStatus();
        log->clear();
        logged.clear();
        downloadEvents.clear();
        projector->clearRecordings();
        // Each poll of a changing interrogator tells another task.
        auto polls = std::make_shared<std::atomic<int>>(0);
        projector->on("interrogator:getStatus", Reply::resultOf([polls, changing = c.changing](const Json::Value&) {
            const int n = ++*polls;
            return changing ? interrogator(1, 40, QStringLiteral("Step %1").arg(n).toUtf8().constData())
                            : interrogator(1, 40, "Collecting logs");
        }));
        ASSERT_TRUE(interrogate(folder.path()));
        ASSERT_TRUE(log->waitFor(line("interrogatorProgress", "40")));

        // Each wake-up is one more poll; the polls go on past twice the bound
        // or until the row is told of a failure.
        const QString failed = line("softwareChanged", "Interrogation Error (See Log)");
        QElapsedTimer running;
        running.start();
        ASSERT_TRUE(waitUntil([&] {
            emit monitor->quitSleepEventLoop();
            waitUntil([] { return false; }, 5);
            return log->lines().contains(failed) || running.elapsed() > 2 * BOUND_MS;
        }, 30000));
        const size_t polled = projector->requests("interrogator:getStatus").size();
        EXPECT_GT(polled, 2u) << "polled while it waited";
        if (c.changing) {
            EXPECT_FALSE(log->lines().contains(failed));
            EXPECT_EQ(1, wrapper->getInterrogatorStatus());
            // Its own report of done ends it, and the package is fetched.
            projector->on("interrogator:getStatus", Reply::result(interrogator(100, 100)));
            ASSERT_TRUE(waitUntil([&] {
                emit monitor->quitSleepEventLoop();
                waitUntil([] { return false; }, 5);
                return downloadEvents.contains(address + " Download successful");
            }, 10000));
            EXPECT_TRUE(logged.containing("stalled").empty());
            continue;
        }
        ASSERT_TRUE(log->lines().contains(failed));
        EXPECT_EQ(2, wrapper->getInterrogatorStatus());
        EXPECT_EQ((QStringList{line("interrogatorStatusChanged", "1"), line("interrogatorStatusChanged", "2")}),
                  log->starting("interrogatorStatusChanged"));
        EXPECT_EQ(line("interrogatorProgress", "0"), log->starting("interrogatorProgress").last());
        EXPECT_EQ(1u, loggedLines("Interrogation of  \"" + address + "\"  failed:  \"The interrogator's report has "
                                  "not changed for 1.5 seconds: it is taken to have stalled\"",
                                  QsLogging::ErrorLevel).size());
        // The follow has ended: no poll, no package.
        const size_t atTheEnd = projector->requests("interrogator:getStatus").size();
        EXPECT_FALSE(pollUntil(*projector, monitor, "interrogator:getStatus", atTheEnd + 1, 1000));
        EXPECT_TRUE(projector->requests("interrogator:getDownloadPath").empty());
        EXPECT_TRUE(projector->httpRequests().empty());
    }
}
