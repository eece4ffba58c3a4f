// A firmware upgrade of one projector through its command wrapper, the
// upload queue and the upgrade monitor, against the fake projector: to
// Completed with the installer's reboot, cancelled during the upload and
// during the installation (accepted, refused, or accepted too late), no
// reboot after an accepted cancel, upload errors, a projector that gives no
// upload path, a projector lost during the installation, and an installer
// that stalls.

#include "MonitorTestSupport.h"

#include "app/monitors/UpgradeMonitor.h"
#include "app/tasks/TaskSleep.h"
#include "app/transfer/UploadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace MonitorTest;

namespace {

Json::Value installer(int state, int timeRemaining, const char* task)
{
    Json::Value v(Json::objectValue);
    v["state"] = state;
    v["timeRemaining"] = timeRemaining;
    v["taskName"] = task;
    return v;
}

// The two answers to a cancel that the tables of cancels go through.
struct CancelAnswer {
    const char* what;
    Reply answer;
    bool accepted;
};
std::vector<CancelAnswer> acceptedAndRefused()
{
    return {{"accepted", Reply::result(0), true}, {"refused", Reply::error(-32000, "busy"), false}};
}

// While it lives, watches Qt's debug output, written on any thread, for a
// line holding fragment.
class DebugLineWatch {
public:
    explicit DebugLineWatch(const QString& fragment)
    {
        watched = fragment;
        found = false;
        previous = qInstallMessageHandler(&DebugLineWatch::handle);
    }
    ~DebugLineWatch() { qInstallMessageHandler(previous); }
    bool seen() const { return found; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(watched))
            found = true;
        if (previous)
            previous(type, context, text);
    }
    static inline QString watched;
    static inline std::atomic<bool> found{false};
    static inline QtMessageHandler previous = nullptr;
};

class UpgradeMonitorTest : public MonitorTest::MonitorTest {
protected:
    void SetUp() override
    {
        MonitorTest::MonitorTest::SetUp();
        if (HasFatalFailure())
            return;
        monitor = wrapper->findChild<UpgradeMonitor*>();
        ASSERT_NE(monitor, nullptr);
        log->clear();
        ASSERT_TRUE(writeTestFile(upgradeFile, firmware));
        projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
        projector->on("installer:reboot", Reply::result(0));
        projector->on("installer:cancel", Reply::result(0));
        projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());
        QObject::connect(&queue, &UploadManager::queueProcessingChanged, log.get(),
                         [this](bool on) { queueEvents << (on ? "processing" : "idle"); });
    }

    // The upgrade as the device list controller starts it.
    void startUpgrade()
    {
        // The fixture owns the wrapper and outlives the queue.
        ASSERT_TRUE(queue.startUploadQueue(
            upgradeFile, 20, {std::shared_ptr<DravoCommandWrapper>(wrapper.get(), [](DravoCommandWrapper*) {})}));
    }
    QString line(const QString& signal, const QString& value) const { return signal + ' ' + address + ' ' + value; }
    // Wakes the monitor again and again, each wake-up one more poll, until
    // the row has been told the upgrade failed.
    bool wakeUntilFailed(int timeoutMs)
    {
        return waitUntil(
            [&] {
                emit monitor->quitSleepEventLoop();
                waitUntil([] { return false; }, 5);
                return log->lines().contains(line("softwareChanged", "Upgrade Error (See Log)"));
            },
            timeoutMs);
    }
    // What the last case of a table left is forgotten: the signals heard,
    // the log, the queue's events and what the projector received.
    void forgetTheLastCase()
    {
        log->clear();
        logged.clear();
        queueEvents.clear();
        projector->clearRecordings();
    }
    // The next case of a table: an upgrade whose installer runs, and whose
    // cancel the projector answers with answer, under way.
    void startFlashingUpgrade(const Reply& answer)
    {
        forgetTheLastCase();
        projector->on("installer:cancel", answer);
        projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
        startUpgrade();
        ASSERT_TRUE(log->waitFor(line("softwareChanged", "Flashing"), 30000));
    }
    // The upload queue has gone idle, and its task has ended, so that the
    // next upgrade of a table starts a run of its own.
    void awaitQueueEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return queueEvents.size() == 2; }, 5000)) << "the queue ends";
        waitUntil([] { return false; }, 600);
    }
    QStringList transferLines() const
    {
        QStringList found;
        for (const QString& l : log->lines())
            if (l.startsWith("upgrade") || l.startsWith("softwareChanged") || (l.startsWith("uploadProgress") && l.endsWith(" 0")))
                found << l;
        return found;
    }

    UpgradeMonitor* monitor = nullptr;
    UploadManager queue;
    QStringList queueEvents;
    const QString upgradeFile = folder.filePath("Firmware 4.2.zip");
    const QByteArray firmware = QByteArray(300 * 1024, 'f') + "end";
};

const QString HINT =
    QStringLiteral(". *** This projector may have an upgrade file already installed and requires a reboot to finalize it ***");

const QString CANCEL_ACCEPTED = QStringLiteral(
    "Upgrade Canceled. The projector may still finish the upgrade on its own, check the projector directly to "
    "confirm");

} // namespace

TEST_F(UpgradeMonitorTest, RunsToCompletedAndSendsTheReboot)
{
    projector->on("installer:getStatus", inTurn({installer(1, 300, "Flashing"), installer(1, 150, "Flashing"),
                                                 installer(2, 0, "Done")}));
    startUpgrade();
    ASSERT_TRUE(projector->waitForHttpUploads(1, 10000));
    ASSERT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", 3));
    ASSERT_TRUE(projector->waitForRequest("installer:reboot", 10000));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "<b>REBOOT</b> Command Sent...")));

    const auto upload = projector->httpUploads().front();
    EXPECT_EQ("filedata", upload.fieldName);
    EXPECT_EQ("Firmware 4.2.zip", upload.fileName);
    EXPECT_EQ(firmware, upload.data);
    EXPECT_EQ((QStringList{line("softwareChanged", "Uploading Upgrade File"), line("upgradeStatusChanged", "100"),
                           line("upgradeStatusChanged", "1"), line("softwareChanged", "Flashing"),
                           line("upgradeProgress", "1"), line("upgradeProgress", "0"), line("upgradeProgress", "50"),
                           line("upgradeStatusChanged", "2"), line("softwareChanged", "Done"),
                           line("upgradeProgress", "100"), line("uploadProgress", "0"), line("upgradeProgress", "0"),
                           line("softwareChanged", "<b>REBOOT</b> Command Sent...")}),
              transferLines());
    EXPECT_EQ(line("uploadProgress", "100"), log->starting("uploadProgress").value(log->starting("uploadProgress").size() - 2));
    EXPECT_EQ(2, wrapper->getUpgradeStatus());
    EXPECT_EQ(1u, loggedLines("Upgrade of  \"" + address + "\"  complete, reboot command sent", QsLogging::InfoLevel).size());
    ASSERT_TRUE(waitUntil([&] { return queueEvents.size() == 2; }, 5000));
    EXPECT_EQ((QStringList{"processing", "idle"}), queueEvents) << "the place is freed once the installation runs";
}

// The projector stops reading early in a file far larger than what its
// system takes in unread, so the cancel meets an upload whose file it does
// not have: the upload is cut.
TEST_F(UpgradeMonitorTest, CancelDuringTheUpload)
{
    HttpResponse stopsReading = HttpResponse::never();
    stopsReading.readLimitBytes = 64 * 1024;
    projector->onHttp("POST", "/upload/firmware", stopsReading);
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(48 * 1024 * 1024, 'f')));
    startUpgrade();
    ASSERT_TRUE(projector->waitForHttpRequests(1, 10000));
    ASSERT_TRUE(waitUntil([&] { return projector->httpRequests().front().bodySize > 0; }, 5000));
    EXPECT_TRUE(wrapper->cancelUpgrade());
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upload Canceled")));
    EXPECT_TRUE(log->waitFor(line("upgradeStatusChanged", "4")));
    EXPECT_TRUE(log->waitFor(line("uploadProgress", "0")));
    EXPECT_EQ(4, wrapper->getUpgradeStatus());
    EXPECT_TRUE(projector->requests("installer:cancel").empty());
    EXPECT_EQ(1u, loggedLines("Upload to  \"" + address + "\"", QsLogging::ErrorLevel).size());
    ASSERT_TRUE(waitUntil([&] { return queueEvents.size() == 2; }, 5000));
}

// A cancel of a running installation. Accepted by the projector, it ends the
// upgrade as cancelled at once (the projector may still finish on its own),
// and the installer is polled no more. Refused, it changes nothing: the
// installer is followed to the end it reports.
TEST_F(UpgradeMonitorTest, CancelDuringTheInstallation)
{
    for (const CancelAnswer& c : acceptedAndRefused()) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startFlashingUpgrade(c.answer));

        EXPECT_FALSE(wrapper->cancelUpgrade());
        ASSERT_TRUE(projector->waitForRequest("installer:cancel", 10000));
        EXPECT_TRUE(log->waitFor(line("softwareChanged", "<b>CANCEL</b> Command Sent...")));
        if (c.accepted) {
            ASSERT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED)));
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
            EXPECT_TRUE(log->lines().contains(line("upgradeStatusChanged", "4")));
            EXPECT_EQ(1u, loggedLines("canceled: the projector accepted the cancel", QsLogging::WarnLevel).size());
            // Polled no more, whatever wakes the task, but for the poll that
            // may have been on its way behind the cancel.
            const size_t polls = projector->requests("installer:getStatus").size();
            EXPECT_FALSE(pollUntil(*projector, monitor, "installer:getStatus", polls + 2, 1000));
        } else {
            EXPECT_FALSE(loggedLines("DravoCommandWrapper failure: Projector " + address, QsLogging::ErrorLevel).empty());
            // Still followed: the installer's own report ends it.
            EXPECT_EQ(1, wrapper->getUpgradeStatus());
            projector->on("installer:getStatus", Reply::result(installer(4, 0, "Cancelled by user")));
            const size_t polls = projector->requests("installer:getStatus").size();
            ASSERT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", polls + 1));
            ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upgrade Canceled")));
            EXPECT_EQ(1u, loggedLines("Upgrade of  \"" + address + "\"  canceled while  \"Cancelled by user\"",
                                      QsLogging::ErrorLevel).size());
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
        }
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}

// The installer reports itself finished after the cancel the projector
// accepts: at the next poll, or in the poll that was on its way as the cancel
// was sent (the cancel goes out once that poll has been answered). The
// projector gets no reboot, and the upgrade ends cancelled.
TEST_F(UpgradeMonitorTest, AnAcceptedCancelIsNeverFollowedByTheReboot)
{
    const struct Case {
        const char* what;
        bool pollInFlight;
    } cases[] = {
        {"finished at the next poll", false},
        {"finished in the poll under way", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetTheLastCase();
        projector->on("installer:getStatus", inTurn({installer(1, 100, "Flashing"), installer(1, 5, "Flashing")}));
        startUpgrade();
        ASSERT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", 2, 30000));
        ASSERT_TRUE(log->waitFor(line("upgradeProgress", "95")));
        if (c.pollInFlight) {
            projector->on("installer:getStatus", Reply::hold(Reply::result(installer(2, 0, "Done"))));
            ASSERT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", 3));
            ASSERT_TRUE(projector->waitForHeld(1, 10000));
        }

        EXPECT_FALSE(wrapper->cancelUpgrade());
        if (c.pollInFlight)
            projector->releaseAllHeld();
        ASSERT_TRUE(projector->waitForRequest("installer:cancel", 10000));
        // The cancel's end has been told (on the old code: its time passes).
        EXPECT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED), 5000));
        if (!c.pollInFlight) {
            projector->on("installer:getStatus", Reply::result(installer(2, 0, "Done")));
            pollUntil(*projector, monitor, "installer:getStatus", projector->requests("installer:getStatus").size() + 1,
                      3000);
        }
        // A reboot would go out at once.
        waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 2000);
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        EXPECT_EQ(4, wrapper->getUpgradeStatus());
        const QStringList texts = log->starting("softwareChanged");
        EXPECT_EQ(line("softwareChanged", CANCEL_ACCEPTED), texts.value(texts.size() - 1));
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}

TEST_F(UpgradeMonitorTest, NothingToCancelIsOnlyLogged)
{
    EXPECT_FALSE(wrapper->cancelUpgrade());
    EXPECT_EQ(1u, logged.containing("Upgrade status for  \"" + address + "\"  is  \"Not Applicable\" , nothing to cancel",
                                    QsLogging::WarnLevel).size());
    EXPECT_EQ("Unknown Status: 7", UpgradeMonitor::statusText(7));
}

TEST_F(UpgradeMonitorTest, UploadErrorsFreeThePlaceWithTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void()> script;
        QString logStart;
        QString logEnd;
    } cases[] = {
        {"server cannot write",
         [&] {
             HttpResponse refused;
             refused.status = 500;
             refused.reason = "Unable to write file";
             projector->onHttp("POST", "/upload/firmware", refused);
         },
         "Error uploading to  \"" + address + "\"",
         "This projector may have an upgrade file already installed and requires a reboot to finalize it ***\" InternalServerError"},
        {"projector resets the connection mid-upload",
         [&] {
             HttpResponse reset = HttpResponse::never();
             reset.resetAfterBodyBytes = 64 * 1024;
             projector->onHttp("POST", "/upload/firmware", reset);
         },
         "Error uploading to  \"" + address + "\"",
         "\"Connection closed. *** This projector may have an upgrade file already installed and requires a reboot to "
         "finalize it ***\" RemoteHostClosedError"},
        {"projector trickles its answer a byte at a time",
         [&] {
             HttpResponse trickled = HttpResponse::ok();
             trickled.headByteDelayMs = 1000;
             projector->onHttp("POST", "/upload/firmware", trickled);
             monitor->setAnswerTimeout(3000);
         },
         "Error uploading to  \"" + address + "\"",
         " did not answer the upload within 3 seconds of receiving it" + HINT + "\" TimeoutError"},
        {"projector answers what is not HTTP once it has the whole file",
         [&] {
             HttpResponse garbage = HttpResponse::ok();
             garbage.rawHead = "SSH-2.0-what\r\n\r\n";
             projector->onHttp("POST", "/upload/firmware", garbage);
         },
         "Error uploading to  \"" + address + "\"", "\"The answer from " + address + " is not HTTP" + HINT + "\" ProtocolFailure"},
        {"projector's answer head runs past 64 KiB once it has the whole file",
         [&] {
             HttpResponse endless = HttpResponse::ok();
             endless.headers = {{"X-Padding", QByteArray(70 * 1024, 'x')}};
             projector->onHttp("POST", "/upload/firmware", endless);
         },
         "Error uploading to  \"" + address + "\"",
         "\"The answer from " + address + " has no end to its headers within 64 KiB" + HINT + "\" ProtocolFailure"},
        {"projector gives no upload path",
         [&] { projector->on("installer:getUploadPath", Reply::error(-32000, "busy")); },
         "Error uploading to  \"" + address + "\"", "\"the projector gave no upload path: the projector refused it: busy\""},
        {"projector gives an upload path that cannot be read",
         [&] { projector->on("installer:getUploadPath", Reply::result(42)); },
         "Error uploading to  \"" + address + "\"",
         "\"the projector gave no upload path: its answer could not be read: Type is not convertible to string\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        log->clear();
        queueEvents.clear();
        logged.clear();
        startUpgrade();
        ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upload Error (See Log)")));
        EXPECT_EQ(3, wrapper->getUpgradeStatus());
        EXPECT_TRUE(log->lines().contains(line("upgradeStatusChanged", "3")));
        const auto errors = loggedLines(c.logStart, QsLogging::ErrorLevel);
        ASSERT_EQ(1u, errors.size());
        EXPECT_TRUE(errors.front().endsWith(c.logEnd)) << errors.front().toStdString();
        ASSERT_TRUE(waitUntil([&] { return queueEvents.size() == 2; }, 5000)) << "the queue ends";
        EXPECT_TRUE(projector->requests("installer:getStatus").empty());
        wrapper->clearUpgradeStatus();
        waitUntil([this] { return projector->busyHttpConnections() == 0; }, 2000);
        waitUntil([] { return false; }, 600); // the queue's task has ended
    }
}

// Which upload failures carry the hint that the projector may hold an
// upgrade file and need a reboot: every failure once the projector had
// acknowledged the whole file; before that, the projector's own word that it
// could not write the file, and a connection it cut or reset before answering.
TEST(UploadErrorText, TheRebootHintGoesWithFailuresThatMayHaveLeftAFile)
{
    constexpr bool PART = false; // the projector had acknowledged part of the file
    constexpr bool WHOLE = true; // the whole file
    struct Case {
        QNetworkReply::NetworkError code;
        QString text;
        bool hadWholeFile;
        bool hinted;
    } cases[] = {
        {QNetworkReply::RemoteHostClosedError, "Connection closed", PART, true},
        {QNetworkReply::RemoteHostClosedError, "the projector answered before it had read the whole upload, then reset the connection", PART, true},
        {QNetworkReply::InternalServerError, "Error transferring http://10.0.0.1/x - server replied: 500 Unable to write file", PART, true},
        {QNetworkReply::UnknownNetworkError, "Unknown error", PART, true},
        {QNetworkReply::TimeoutError, "No data from 10.0.0.1 for 60 seconds", PART, false},
        {QNetworkReply::ProtocolFailure, "10.0.0.1 answered before it had received the whole upload, then ended the connection", PART, false},
        {QNetworkReply::UnknownContentError, "Error transferring http://10.0.0.1/x - server replied: 413 Request Entity Too Large", PART, false},
        {QNetworkReply::ProtocolFailure, "The answer from 10.0.0.1 is not HTTP", PART, false},
        {QNetworkReply::ConnectionRefusedError, "Connection refused", PART, false},
        {QNetworkReply::OperationCanceledError, "Operation canceled", PART, false},
        {QNetworkReply::TimeoutError, "10.0.0.1 did not answer the upload within 60 seconds of receiving it", WHOLE, true},
        {QNetworkReply::ProtocolFailure, "The answer from 10.0.0.1 is not HTTP", WHOLE, true},
        {QNetworkReply::ProtocolFailure, "The answer from 10.0.0.1 has no end to its headers within 64 KiB", WHOLE, true},
        {QNetworkReply::RemoteHostClosedError, "the projector answered before it had read the whole upload, then reset the connection", WHOLE, true},
        {QNetworkReply::UnknownContentError, "Error transferring http://10.0.0.1/x - server replied: 413 Request Entity Too Large", WHOLE, true},
        {QNetworkReply::RemoteHostClosedError, "Connection closed", WHOLE, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpgradeMonitor::uploadErrorText(c.code, c.text, c.hadWholeFile), c.hinted ? c.text + HINT : c.text)
            << c.text.toStdString() << (c.hadWholeFile ? " (whole file)" : " (part of it)");
}

// A cancel that comes as the upload ends (the projector has answered it, the
// uploader has told its end, and the row has not heard yet) is not lost: the
// installer gets it as soon as it is followed, and, accepted, no reboot
// follows, though the installer reports it has finished.
TEST_F(UpgradeMonitorTest, ACancelAsTheUploadEndsReachesTheInstaller)
{
    projector->on("installer:getStatus", Reply::result(installer(2, 0, "Done")));
    // The uploader tells its end on Qt's debug output once it has emitted it,
    // on its own thread; the GUI thread is held meanwhile, so the end waits.
    bool uploadEnded = false;
    {
        const DebugLineWatch watch(QStringLiteral("DravoUploader: upload finished"));
        startUpgrade();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!watch.seen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        uploadEnded = watch.seen();
    }
    ASSERT_TRUE(uploadEnded);
    ASSERT_EQ(100, wrapper->getUpgradeStatus()) << "the row has not heard of the upload's end";

    wrapper->cancelUpgrade();
    ASSERT_TRUE(waitUntil([&] { return !projector->requests("installer:cancel").empty(); }, 10000))
        << "the cancel reaches the installer";
    ASSERT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED)));
    pollUntil(*projector, monitor, "installer:getStatus", projector->requests("installer:getStatus").size() + 1, 1000);
    waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 1000);
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
    EXPECT_EQ(4, wrapper->getUpgradeStatus());
    EXPECT_TRUE(logged.containing("nothing to cancel").empty());
    ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
}

// A cancel once the projector has acknowledged the whole file cuts nothing:
// the projector has the file. The row says the cancel waits for the
// projector's answer to the upload, which the projector holds back a while.
// Answered 200, the upload ends well and the cancel goes to the installer:
// accepted, no reboot follows though the installer reports it has finished.
// Answered with an error, the cancel is dropped, nothing goes to the
// installer, and the failure carries the hint that the projector may hold the
// file.
TEST_F(UpgradeMonitorTest, ACancelOnceTheProjectorHasTheWholeFileGoesToTheInstaller)
{
    const QString held = QStringLiteral("<b>CANCEL</b> waits for the projector's answer to the upload...");
    struct Case {
        const char* what;
        int status;
    } cases[] = {{"answered 200", 200}, {"answered 500", 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetTheLastCase();
        wrapper->clearUpgradeStatus();
        HttpResponse heldBack = HttpResponse::ok();
        heldBack.status = c.status;
        heldBack.delayMs = 5000;
        projector->onHttp("POST", "/upload/firmware", heldBack);
        projector->on("installer:getStatus", Reply::result(installer(2, 0, "Done")));
        // The uploader says on Qt's debug output, on its own thread, when it
        // has found the whole file acknowledged.
        bool delivered = false;
        {
            const DebugLineWatch watch(QStringLiteral("has received the whole upload"));
            startUpgrade();
            delivered = waitUntil([&] { return watch.seen(); }, 30000);
        }
        ASSERT_TRUE(delivered);
        ASSERT_TRUE(projector->waitForHttpUploads(1, 1000)) << "the projector has the whole file";

        EXPECT_TRUE(wrapper->cancelUpgrade());
        EXPECT_TRUE(log->waitFor(line("softwareChanged", held)));
        if (c.status == 200) {
            ASSERT_TRUE(waitUntil([&] { return !projector->requests("installer:cancel").empty(); }, 20000))
                << "the cancel reaches the installer";
            ASSERT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED)));
            pollUntil(*projector, monitor, "installer:getStatus", projector->requests("installer:getStatus").size() + 1,
                      1000);
            waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 1000);
            EXPECT_TRUE(projector->requests("installer:reboot").empty());
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
        } else {
            ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upload Error (See Log)"), 20000));
            EXPECT_EQ(3, wrapper->getUpgradeStatus());
            const auto errors = loggedLines("Error uploading to  \"" + address + "\"", QsLogging::ErrorLevel);
            ASSERT_EQ(1u, errors.size());
            EXPECT_TRUE(errors.front().endsWith("500 Internal Server Error" + HINT + "\" InternalServerError"))
                << errors.front().toStdString();
            EXPECT_EQ(1u, loggedLines("the cancel kept for its installer is dropped", QsLogging::InfoLevel).size());
            waitUntil([&] { return !projector->requests("installer:cancel").empty(); }, 1000);
            EXPECT_TRUE(projector->requests("installer:cancel").empty());
            EXPECT_TRUE(projector->requests("installer:getStatus").empty());
        }
        EXPECT_FALSE(log->lines().contains(line("softwareChanged", "Upload Canceled")));
        EXPECT_TRUE(projector->httpUploads().front().complete);
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}

TEST_F(UpgradeMonitorTest, LosingTheProjectorDuringTheInstallationFails)
{
    projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Flashing")));
    wrapper->setConnectionState(ConnectionStatus::ConnectionError); // as the heartbeat decides
    const size_t polls = projector->requests("installer:getStatus").size();
    emit monitor->quitSleepEventLoop();
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upgrade Error (See Log)")));
    EXPECT_EQ(3, wrapper->getUpgradeStatus());
    EXPECT_EQ(polls, projector->requests("installer:getStatus").size());
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
    EXPECT_EQ(1u, loggedLines("failed:  \"Disconnected while monitoring the upgrade progress.", QsLogging::ErrorLevel).size());
}

TEST_F(UpgradeMonitorTest, ADisconnectedProjectorBeforeTheInstallerStartsIsAwaitedThenGivenUp)
{
    projector->on("installer:getStatus", Reply::result(installer(0, 0, "")));
    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("upgradeStatusChanged", "1")));
    ASSERT_TRUE(projector->waitForRequest("installer:getStatus", 10000));
    wrapper->setConnectionState(ConnectionStatus::ConnectionError);

    // It waits between polls rather than spinning through its bound.
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(log->lines().contains(line("softwareChanged", "Upgrade Error (See Log)")));
    // Each wake-up is one more poll; the bound ends it as failed.
    ASSERT_TRUE(wakeUntilFailed(15000));
    EXPECT_EQ(3, wrapper->getUpgradeStatus());
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
}

// The installer reads idle before it starts and again once it has run: the
// row shows the upgrade under way until then, and completed after.
TEST_F(UpgradeMonitorTest, AnInstallerBackAtIdleHasCompleted)
{
    projector->on("installer:getStatus",
                  inTurn({installer(0, 0, ""), installer(1, 100, "Flashing"), installer(0, 0, "Idle")}));
    startUpgrade();
    ASSERT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", 3));
    ASSERT_TRUE(projector->waitForRequest("installer:reboot", 10000));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "<b>REBOOT</b> Command Sent...")));
    EXPECT_EQ(2, wrapper->getUpgradeStatus());
    EXPECT_EQ((QStringList{line("upgradeStatusChanged", "100"), line("upgradeStatusChanged", "1"),
                           line("upgradeStatusChanged", "2")}),
              log->starting("upgradeStatusChanged"));
}

// A monitor that stops while the installer runs (its row goes, the program
// closes) says so and leaves no upgrade in progress behind.
TEST_F(UpgradeMonitorTest, StoppingWhileTheInstallerRunsEndsTheUpgrade)
{
    projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Flashing")));
    queue.stop();
    std::atomic<int> lastStatus{-1};
    QObject::connect(monitor, &UpgradeMonitor::upgradeStatusChanged, log.get(),
                     [&](QString, int status) { lastStatus = status; }, Qt::DirectConnection);
    wrapper.reset();
    EXPECT_EQ(3, lastStatus);
    EXPECT_EQ(1u, loggedLines("no longer followed:  \"Stopped monitoring the upgrade progress.", QsLogging::WarnLevel).size());
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
}

// The upload's percentage counts bytes handed to the connection, most of
// which wait in buffers on the way to a projector that reads slowly: it
// reads 100 only once the projector has taken the whole upload and answered.
TEST_F(UpgradeMonitorTest, UploadReadsWholeOnlyOnceTheProjectorHasAnswered)
{
    ASSERT_TRUE(writeTestFile(upgradeFile, QByteArray(3 * 1024 * 1024, 'u')));
    HttpResponse slowReader = HttpResponse::ok();
    slowReader.readChunkBytes = 32 * 1024;
    slowReader.readChunkDelayMs = 20;
    projector->onHttp("POST", "/upload/firmware", slowReader);
    projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
    struct Report {
        int percent;
        qint64 bodyRead; // by the projector when the row heard of the percentage
    };
    std::vector<Report> reports;
    QObject::connect(wrapper.get(), &DravoCommandWrapper::uploadProgress, log.get(), [&](QString, int percent) {
        const auto requests = projector->httpRequests();
        reports.push_back({percent, requests.empty() ? 0 : requests.front().bodySize});
    });

    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("upgradeStatusChanged", "1"), 60000));
    const auto request = projector->httpRequests().front();
    const qint64 bodySize = request.headers.at("content-length").toLongLong();
    ASSERT_EQ(bodySize, request.bodySize);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(100, reports.back().percent);
    for (const Report& r : reports) {
        if (r.percent == 100)
            EXPECT_EQ(bodySize, r.bodyRead) << "100 % when the projector had read " << r.bodyRead << " of " << bodySize;
    }
    // On the way it showed how far the upload had come.
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r.percent > 0 && r.percent < 100; }));
}

// An installer that finishes in the very poll the window closes in: the
// upgrade has completed, but nothing is sent after the close, the reboot
// included. The task is held in its change to Completed until the close has
// been announced. The closing flag holds for the whole process; the next test
// of the same process starts open again.
TEST_F(UpgradeMonitorTest, AnInstallerThatFinishesAsTheWindowClosesGetsNoReboot)
{
    projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Flashing")));
    std::promise<void> closed;
    const std::shared_future<void> closeAnnounced = closed.get_future().share();
    std::atomic<bool> completedHeard{false};
    QObject::connect(
        monitor, &UpgradeMonitor::upgradeStatusChanged, log.get(),
        [&completedHeard, closeAnnounced](QString, int status) {
            if (status != 2)
                return;
            completedHeard = true;
            closeAnnounced.wait_for(std::chrono::seconds(60));
        },
        Qt::DirectConnection);
    projector->on("installer:getStatus", Reply::result(installer(2, 0, "Done")));
    ASSERT_TRUE(waitUntil(
        [&] {
            emit monitor->quitSleepEventLoop();
            waitUntil([] { return false; }, 10);
            return bool(completedHeard);
        },
        30000));
    TaskSleep::announceClosing();
    closed.set_value();
    EXPECT_EQ(1u, loggedLines("the program closed before the reboot command was sent", QsLogging::WarnLevel).size());
    EXPECT_EQ(2, wrapper->getUpgradeStatus());
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
}

// An installer that never leaves idle after the upload (the projector
// refused the file, or restarted) is waited for only so long: the upgrade
// ends as failed, says why in the log, and is polled no more.
TEST_F(UpgradeMonitorTest, AnInstallerThatNeverStartsFailsAfterItsBound)
{
    projector->on("installer:getStatus", Reply::result(installer(0, 0, "")));
    monitor->setInstallerStartTimeout(1500);
    startUpgrade();
    ASSERT_TRUE(log->waitFor(line("upgradeStatusChanged", "1"), 30000));
    ASSERT_TRUE(log->waitFor(line("softwareChanged", "Upgrade Error (See Log)"), 30000));
    EXPECT_EQ(3, wrapper->getUpgradeStatus());
    EXPECT_GT(projector->requests("installer:getStatus").size(), 1u) << "polled while it waited";
    EXPECT_EQ(1u, loggedLines("failed:  \"The installer did not start within 1.5 seconds of the upload\"",
                              QsLogging::ErrorLevel).size());
    const size_t polls = projector->requests("installer:getStatus").size();
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(polls, projector->requests("installer:getStatus").size());
    EXPECT_TRUE(projector->requests("installer:reboot").empty());
}

// While the installer has not started, a cancel the projector accepts ends
// the upgrade as cancelled, and Clear upgrade status ends it with the status
// cleared; the installer is polled no more either way.
TEST_F(UpgradeMonitorTest, CancelOrClearWhileTheInstallerHasNotStartedEndsTheWait)
{
    projector->on("installer:getStatus", Reply::result(installer(0, 0, "")));
    struct Case {
        const char* what;
        std::function<void()> act;
        int status;
        QString logged; // the line that tells the wait has ended
    } cases[] = {
        {"cancel", [&] { EXPECT_FALSE(wrapper->cancelUpgrade()); }, 4, "canceled: the projector accepted the cancel"},
        {"clear", [&] { wrapper->clearUpgradeStatus(); }, 0, "its status was cleared before the installer started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log->clear();
        logged.clear();
        queueEvents.clear();
        startUpgrade();
        ASSERT_TRUE(log->waitFor(line("upgradeStatusChanged", "1"), 30000));
        ASSERT_TRUE(projector->waitForRequest("installer:getStatus", 10000));
        c.act();
        // Within its default bound of a minute the wait ends at once.
        ASSERT_FALSE(loggedLines(c.logged, c.status == 4 ? QsLogging::WarnLevel : QsLogging::InfoLevel).empty());
        EXPECT_EQ(c.status, wrapper->getUpgradeStatus());
        if (c.status == 4)
            EXPECT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED)));
        const size_t polls = projector->requests("installer:getStatus").size();
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(polls, projector->requests("installer:getStatus").size());
        EXPECT_EQ(c.status, wrapper->getUpgradeStatus()) << "no poll undoes it";
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
    EXPECT_FALSE(projector->requests("installer:cancel").empty());
}

// An installer whose report never changes (here, its bound shortened) is
// followed no longer than that: the upgrade fails as stalled, says why in the
// log, and the installer is polled no more. So too when the projector refused
// the cancel of it.
TEST_F(UpgradeMonitorTest, AnInstallerWhoseReportNeverChangesFailsAtItsBound)
{
    EXPECT_EQ(15 * 60 * 1000, UpgradeMonitor::INSTALLER_STALL_TIMEOUT_MS);
    const struct Case {
        const char* what;
        bool cancelRefused;
    } cases[] = {
        {"left alone", false},
        {"its cancel refused", true},
    };
    projector->on("installer:cancel", Reply::error(-32000, "busy"));
    projector->on("installer:getStatus", Reply::result(installer(1, 100, "Flashing")));
    monitor->setInstallerStallTimeout(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetTheLastCase();
        startUpgrade();
        ASSERT_TRUE(log->waitFor(line("softwareChanged", "Flashing"), 30000));
        if (c.cancelRefused) {
            EXPECT_FALSE(wrapper->cancelUpgrade());
            ASSERT_FALSE(loggedLines("DravoCommandWrapper failure: Projector " + address, QsLogging::ErrorLevel).empty());
            EXPECT_EQ(1, wrapper->getUpgradeStatus());
        }
        // Each wake-up is one more poll of the same report.
        ASSERT_TRUE(wakeUntilFailed(30000));
        EXPECT_EQ(3, wrapper->getUpgradeStatus());
        EXPECT_TRUE(log->lines().contains(line("upgradeStatusChanged", "3")));
        EXPECT_GT(projector->requests("installer:getStatus").size(), 2u) << "polled while it waited";
        EXPECT_EQ(1u, loggedLines("failed:  \"The installer's report has not changed for 1.5 seconds: it is taken to "
                                  "have stalled\"",
                                  QsLogging::ErrorLevel).size());
        const size_t polls = projector->requests("installer:getStatus").size();
        EXPECT_FALSE(pollUntil(*projector, monitor, "installer:getStatus", polls + 1, 1000));
        EXPECT_TRUE(projector->requests("installer:reboot").empty());
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}

// A cancel sent while the installer still reads idle after the upload is
// decided by the projector's answer, as one sent later is: accepted, the
// upgrade ends as cancelled and the installer is polled no more; refused or
// never answered, the row says so and the installer is still polled and
// followed to its end, reboot included. Nothing is decided before the
// answer has come.
TEST_F(UpgradeMonitorTest, ACancelBeforeTheInstallerStartsIsDecidedByItsAnswer)
{
    const struct Case {
        const char* what;
        Reply answer;
        QString told; // the row's text once the answer has come
    } cases[] = {
        {"accepted", Reply::result(0), CANCEL_ACCEPTED},
        {"refused", Reply::error(-32000, "Not Powered On"),
         "Cancel refused by the projector: Not Powered On. The upgrade goes on"},
        {"never answered", Reply::silent(), "Cancel not answered by the projector. The upgrade goes on"},
    };
    // The installer reads idle until the case lets it run; then it reports
    // one step and finishes.
    std::atomic<bool> runs{false};
    std::atomic<int> reportsWhileRunning{0};
    projector->on("installer:getStatus", Reply::resultOf([&](const Json::Value&) {
        if (!runs)
            return installer(0, 0, "");
        return reportsWhileRunning++ == 0 ? installer(1, 100, "Flashing") : installer(2, 0, "Done");
    }));
    monitor->setInstallerStartTimeout(10 * 60 * 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetTheLastCase();
        runs = false;
        reportsWhileRunning = 0;
        projector->on("installer:cancel", c.answer);
        startUpgrade();
        ASSERT_TRUE(log->waitFor(line("upgradeStatusChanged", "1"), 30000));
        ASSERT_TRUE(projector->waitForRequest("installer:getStatus", 10000));

        EXPECT_FALSE(wrapper->cancelUpgrade());
        ASSERT_TRUE(projector->waitForRequest("installer:cancel", 10000));
        ASSERT_TRUE(log->waitFor(line("softwareChanged", c.told), DravoCommandWrapper::COMMAND_TIMEOUT_S * 1000 + 20000));
        const size_t pollsAtTheAnswer = projector->requests("installer:getStatus").size();
        if (c.told == CANCEL_ACCEPTED) {
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
            // But for the poll that may have been on its way behind the answer.
            EXPECT_FALSE(pollUntil(*projector, monitor, "installer:getStatus", pollsAtTheAnswer + 2, 1000));
            runs = true;
            waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 1000);
            EXPECT_TRUE(projector->requests("installer:reboot").empty());
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
        } else {
            EXPECT_EQ(1, wrapper->getUpgradeStatus()) << "the answer did not end the upgrade";
            EXPECT_TRUE(pollUntil(*projector, monitor, "installer:getStatus", pollsAtTheAnswer + 2))
                << "polled after the answer";
            EXPECT_EQ(1, wrapper->getUpgradeStatus());
            runs = true;
            ASSERT_TRUE(projector->waitForRequest("installer:reboot", 30000)) << "followed to its end";
            ASSERT_TRUE(log->waitFor(line("softwareChanged", "<b>REBOOT</b> Command Sent...")));
            EXPECT_EQ(2, wrapper->getUpgradeStatus());
            // The row told the answer, then the installer's own texts.
            const QStringList texts = log->starting("softwareChanged");
            const int cancelSent = texts.indexOf(line("softwareChanged", "<b>CANCEL</b> Command Sent..."));
            const int answered = texts.indexOf(line("softwareChanged", c.told));
            ASSERT_GE(cancelSent, 0);
            EXPECT_EQ(cancelSent + 1, answered) << texts.join('\n').toStdString();
            EXPECT_LT(answered, texts.indexOf(line("softwareChanged", "Flashing")));
        }
        EXPECT_TRUE(logged.containing("canceled while", QsLogging::ErrorLevel).empty())
            << "the wait for the installer is not ended before the answer";
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}

// Cancel pressed just as the installer reports itself finished: the poll that
// brings the report is let through while Cancel is being handled, before the
// cancel has gone out. No reboot reaches the projector before the cancel's
// answer, and none at all once the projector has accepted it; refused, the
// reboot follows the cancel.
TEST_F(UpgradeMonitorTest, NoRebootSlipsPastACancelBeingSent)
{
    for (const CancelAnswer& c : acceptedAndRefused()) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startFlashingUpgrade(c.answer));

        // On the thread that cancels, as Cancel is told to the row: the
        // installer finishes, and its next poll is let run its course.
        std::atomic<bool> inTheWindow{false};
        const auto seam = QObject::connect(
            monitor, &UpgradeMonitor::upgradeStatusStringChanged, log.get(),
            [&](QString, QString text) {
                if (text != "<b>CANCEL</b> Command Sent..." || inTheWindow.exchange(true))
                    return;
                projector->on("installer:getStatus", Reply::result(installer(2, 0, "Done")));
                const size_t polls = projector->requests("installer:getStatus").size();
                pollUntil(*projector, monitor, "installer:getStatus", polls + 1);
                waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 2000);
            },
            Qt::DirectConnection);
        EXPECT_FALSE(wrapper->cancelUpgrade());
        QObject::disconnect(seam);
        ASSERT_TRUE(inTheWindow);
        ASSERT_TRUE(projector->waitForRequest("installer:cancel", 10000));

        const auto methods = [&] {
            std::vector<std::string> found;
            for (const auto& r : projector->requests())
                if (r.method == "installer:cancel" || r.method == "installer:reboot")
                    found.push_back(r.method);
            return found;
        };
        if (c.accepted) {
            ASSERT_TRUE(log->waitFor(line("softwareChanged", CANCEL_ACCEPTED)));
            pollUntil(*projector, monitor, "installer:getStatus", projector->requests("installer:getStatus").size() + 1,
                      1000);
            waitUntil([&] { return !projector->requests("installer:reboot").empty(); }, 1000);
            EXPECT_EQ(methods(), std::vector<std::string>{"installer:cancel"});
            EXPECT_EQ(4, wrapper->getUpgradeStatus());
        } else {
            ASSERT_TRUE(projector->waitForRequest("installer:reboot", 10000));
            EXPECT_EQ(methods(), (std::vector<std::string>{"installer:cancel", "installer:reboot"}));
            EXPECT_EQ(2, wrapper->getUpgradeStatus());
        }
        ASSERT_NO_FATAL_FAILURE(awaitQueueEnd());
    }
}
