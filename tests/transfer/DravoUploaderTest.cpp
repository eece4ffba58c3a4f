// The uploader against the fake projector's web server: the multipart form
// the projector receives, nothing sent for an empty or missing file, and the
// ends of a transfer (server error, redirect, cancel, a peer that stops
// answering or stops reading, an answer whose headers never end) reported as
// errors, never as success; answers that misbehave (trickled, a 2xx before
// the whole file was taken, an error while the body goes out, a reset, also
// one after the projector's orderly close or after it read the whole file)
// told as they came; a cancelled upload is cut, never finished; a
// demonstration address is refused.

#include "TransferTestSupport.h"

#include "app/transfer/DravoUploader.h"
#include "app/wrapper/ProjectorInput.h"
#include "app/transfer/HttpFormPost.h"
#include "tests/support/LogCapture.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::HttpUpload;
using namespace TransferTesting;

namespace {

class DravoUploaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(projector.isListening());
        ASSERT_TRUE(projector.startHttp(0));
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(writeTestFile(upgradeFile, contents));
        projector.onHttp("POST", "/upload/firmware", HttpResponse::ok());
        QObject::connect(&uploader, &DravoUploader::success, &log, [this] { log.add("success"); });
        QObject::connect(&uploader, &DravoUploader::error, &log, [this](QNetworkReply::NetworkError code, QString text) {
            log.add(QString("error %1").arg(code));
            errorText = text;
        });
        QObject::connect(&uploader, &DravoUploader::uploadProgress, &log, [this](qint64 sent, qint64 total) {
            if (total > 0)
                lastProgress = {sent, total};
        });
    }

    QString host() const { return projector.address() + ':' + QString::number(projector.httpPort()); }
    bool ended() const { return log.count("success") + log.countStartingWith("error") > 0; }
    bool waitForEnd() { return waitUntil([this] { return ended() && uploader.isIdle(); }, 15000); }

    FakeProjector projector{22};
    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath("upgrade.zip");
    const QByteArray contents = patternBytes(700 * 1024 + 13);
    DravoUploader uploader;
    EventLog log;
    QString errorText;
    QPair<qint64, qint64> lastProgress{0, 0}; // the last report with a total
};

// How an upload ends that the projector answered 2xx, then reset; the
// reset is the projector's word that it may hold the file (see
// UpgradeMonitor::uploadErrorText).
const QString RESET_TEXT =
    QStringLiteral("the projector answered before it had read the whole upload, then reset the connection");

// How an upload ends that the projector answered 2xx before its system held
// the whole request, then closed: as a reset, or as an answer given before
// the projector had the whole upload.
bool toldAsAnsweredEarly(int code, const QString& text, const QString& address)
{
    return (code == QNetworkReply::RemoteHostClosedError && text == RESET_TEXT)
           || (code == QNetworkReply::ProtocolFailure
               && text == address + " answered before it had received the whole upload, then ended the connection");
}

// A projector that reads a piece at a time, as a server does, stops at 97 %
// of a file of fileBytes and answers 200 once its system has taken in (and
// acknowledged) the rest, then closes with the rest unread, which its system
// turns into a reset. The rest (some 9 kB of a 300 kB file) is more than its
// own read buffer holds, so its system keeps some of it unread, and little
// enough to fit in its system's buffers however small the slow reading has
// left them; should it not, the answer goes once nothing more comes, and the
// request's bodyHeld tells so.
HttpResponse answersOnceTheRestArrived(qint64 fileBytes)
{
    HttpResponse unread = HttpResponse::ok();
    unread.answerAfterBodyBytes = fileBytes * 97 / 100;
    unread.answerOnceBodyArrived = true;
    unread.readChunkBytes = 4 * 1024;
    unread.readChunkDelayMs = 1;
    return unread;
}

// Projectors that all answer an upload alike, each with an uploader of its
// own; every round uploads a file to all of them at once. Each end is
// recorded as "<projector> success" or "<projector> error <code>: <text>".
class Fleet {
public:
    Fleet(int size, int firstOctet, const HttpResponse& answer)
    {
        for (int i = 0; i < size; ++i) {
            projectors.push_back(std::make_unique<FakeProjector>(firstOctet + i));
            EXPECT_TRUE(projectors.back()->startHttp(0));
            projectors.back()->onHttp("POST", "/upload/firmware", answer);
            uploaders.push_back(std::make_unique<DravoUploader>());
            handedOver.push_back(false);
            QObject::connect(uploaders.back().get(), &DravoUploader::uploadProgress, &log,
                             [this, i](qint64 sent, qint64 total) { handedOver[i] = total > 0 && sent == total; });
            QObject::connect(uploaders.back().get(), &DravoUploader::success, &log,
                             [this, i] { log.add(QString("%1 success").arg(i)); });
            QObject::connect(uploaders.back().get(), &DravoUploader::error, &log,
                             [this, i](QNetworkReply::NetworkError code, QString text) {
                                 log.add(QString("%1 error %2: %3").arg(i).arg(code).arg(text));
                             });
        }
    }

    // Uploads file to every projector at once; true once all have ended.
    // onceHandedOver, where given, runs once every uploader has handed the
    // whole form to its connection (and none has ended).
    bool uploadRound(const QString& file, const std::function<void()>& onceHandedOver = {})
    {
        log.clear();
        std::fill(handedOver.begin(), handedOver.end(), false);
        for (size_t i = 0; i < projectors.size(); ++i) {
            projectors[i]->clearHttpRecordings();
            const QString to = projectors[i]->address() + ':' + QString::number(projectors[i]->httpPort());
            if (!uploaders[i]->upload(file, to, "upload/firmware", "upgrade.zip"))
                return false;
        }
        if (onceHandedOver) {
            if (!waitUntil([&] { return std::all_of(handedOver.begin(), handedOver.end(), [](bool b) { return b; }); },
                           60000)
                || !log.events().isEmpty())
                return false;
            onceHandedOver();
        }
        return waitUntil([&] { return log.events().size() == int(projectors.size()); }, 60000);
    }
    // The ends of the last round, in the projectors' order.
    QStringList ends() const
    {
        QStringList sorted = log.events();
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            return a.section(' ', 0, 0).toInt() < b.section(' ', 0, 0).toInt();
        });
        return sorted;
    }
    // For a failure's message: the ends so far and the body bytes each
    // projector received.
    std::string state() const
    {
        QStringList lines = ends();
        for (const auto& projector : projectors) {
            const auto requests = projector->httpRequests();
            lines << projector->address() + " received "
                         + (requests.empty() ? QString("no request")
                                             : QString("%1, held %2").arg(requests.front().bodySize).arg(requests.front().bodyHeld));
        }
        return lines.join("; ").toStdString();
    }
    // Every projector's end, had each failed with code and text.
    QStringList allFailed(QNetworkReply::NetworkError code, const QString& text) const
    {
        QStringList expected;
        for (size_t i = 0; i < projectors.size(); ++i)
            expected << QString("%1 error %2: ").arg(i).arg(code) + text;
        return expected;
    }

    std::vector<std::unique_ptr<FakeProjector>> projectors;

private:
    std::vector<std::unique_ptr<DravoUploader>> uploaders;
    std::vector<bool> handedOver;
    EventLog log;
};

} // namespace

TEST_F(DravoUploaderTest, PostsTheFileAsTheFiledataPartOfAForm)
{
    ASSERT_TRUE(uploader.upload(upgradeFile, host(), "upload/firmware", "Upgrade 2.1.zip"));
    EXPECT_FALSE(uploader.isIdle());
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(QStringList{"success"}, log.events());
    ASSERT_EQ(1u, projector.httpUploads().size());
    const HttpUpload upload = projector.httpUploads().front();
    EXPECT_EQ("/upload/firmware", upload.path);
    EXPECT_TRUE(upload.contentType.startsWith("multipart/form-data; boundary=")) << upload.contentType.constData();
    EXPECT_EQ(1, upload.parts);
    EXPECT_EQ("form-data; name=\"filedata\"; filename=\"Upgrade 2.1.zip\"", upload.contentDisposition);
    EXPECT_EQ("application/octet-stream", upload.partContentType);
    EXPECT_EQ("filedata", upload.fieldName);
    EXPECT_EQ("Upgrade 2.1.zip", upload.fileName);
    EXPECT_TRUE(upload.complete);
    EXPECT_EQ(contents.size(), upload.size);
    EXPECT_TRUE(upload.data == contents) << "the file arrives byte for byte";
    EXPECT_GT(lastProgress.second, contents.size()) << "progress counts the whole form";
    EXPECT_EQ(lastProgress.first, lastProgress.second);
    const auto& headers = projector.httpRequests().front().headers;
    ASSERT_EQ(1u, headers.count("accept-language"));
    EXPECT_EQ(HttpFormPost::acceptLanguage(QLocale::system()), headers.at("accept-language"));
}

TEST(HttpFormPostHeaders, AcceptLanguageNamesTheLocaleAndEnglishAfterAnyOther)
{
    struct Case {
        const char* locale;
        QByteArray header;
    } cases[] = {
        {"en_US", "en-US,*"},
        {"en_GB", "en-GB,*"},
        {"de_DE", "de-DE,en,*"},
        {"fr_CA", "fr-CA,en,*"},
        {"C", "en,*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.header, HttpFormPost::acceptLanguage(QLocale(QString::fromLatin1(c.locale)))) << c.locale;
}

TEST_F(DravoUploaderTest, NothingToSendReturnsFalseAndSendsNothing)
{
    ASSERT_TRUE(writeTestFile(folder.filePath("empty.zip"), QByteArray()));
    EXPECT_FALSE(uploader.upload(folder.filePath("empty.zip"), host(), "upload/firmware", "empty.zip"));
    EXPECT_FALSE(uploader.upload(folder.filePath("absent.zip"), host(), "upload/firmware", "absent.zip"));
    EXPECT_TRUE(uploader.isIdle());
    EXPECT_EQ(0, DravoUploader::checkFile(folder.filePath("absent.zip")));
    EXPECT_EQ(contents.size(), DravoUploader::checkFile(upgradeFile));
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(projector.httpRequests().empty());
    EXPECT_TRUE(log.events().isEmpty());
}

TEST_F(DravoUploaderTest, ADemonstrationAddressIsRefusedAndTheNextUploadRuns)
{
    LogCapture logged;
    EXPECT_FALSE(uploader.upload(upgradeFile, "255.255.255.4", "upload/firmware", "upgrade.zip"));
    EXPECT_TRUE(uploader.isIdle());
    EXPECT_EQ(1u, logged.containing("is a demonstration address", QsLogging::WarnLevel).size());

    ASSERT_TRUE(uploader.upload(upgradeFile, host(), "upload/firmware", "upgrade.zip"));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(QStringList{"success"}, log.events());
    EXPECT_EQ(1u, projector.httpUploads().size());
}

TEST_F(DravoUploaderTest, EndsThatAreErrors)
{
    HttpResponse serverError = HttpResponse::ok("Unable to write file");
    serverError.status = 500;
    projector.onHttp("POST", "/upload/error", serverError);
    HttpResponse longReason = serverError;
    longReason.reason = "Internal Error " + QByteArray(60 * 1024, 'r');
    projector.onHttp("POST", "/upload/error-at-length", longReason);
    projector.onHttp("POST", "/upload/silent", HttpResponse::never());
    HttpResponse stopsReading = HttpResponse::never();
    stopsReading.readLimitBytes = 64 * 1024;
    projector.onHttp("POST", "/upload/stalls", stopsReading);
    projector.onHttp("POST", "/upload/moved", HttpResponse::redirect("/elsewhere"));
    HttpResponse endlessHead = HttpResponse::ok();
    endlessHead.headers = {{"X-Padding", QByteArray(100 * 1024, 'x')}};
    projector.onHttp("POST", "/upload/endless", endlessHead);
    const QString bigFile = folder.filePath("big.zip");
    ASSERT_TRUE(writeTestFile(bigFile, patternBytes(48 * 1024 * 1024)));

    // The silence a transfer is allowed: short where the case is about it,
    // long elsewhere, so that a busy machine's slow answer is no stall.
    constexpr int STALL_MS = 500;
    constexpr int PATIENT_MS = 15000;
    struct Case {
        const char* what;
        QString path;
        QString file;
        bool cancel;
        int silenceMs;
        int code;
        QString textStart;
    } cases[] = {
        {"server error", "upload/error", upgradeFile, false, PATIENT_MS, QNetworkReply::InternalServerError, "Error transferring "},
        {"server error with a 60 KB reason", "upload/error-at-length", upgradeFile, false, PATIENT_MS, QNetworkReply::InternalServerError, "Error transferring "},
        {"cancelled while the projector is silent", "upload/silent", upgradeFile, true, PATIENT_MS, QNetworkReply::OperationCanceledError, ""},
        {"projector never answers", "upload/silent", upgradeFile, false, STALL_MS, QNetworkReply::TimeoutError, projector.address() + " did not answer the upload within 0.5 seconds"},
        {"projector stops reading mid-body", "upload/stalls", bigFile, false, STALL_MS, QNetworkReply::TimeoutError, "No data from "},
        {"projector redirects the upload", "upload/moved", upgradeFile, false, PATIENT_MS, QNetworkReply::UnknownContentError, "Error transferring "},
        {"answer's headers never end", "upload/endless", upgradeFile, false, PATIENT_MS, QNetworkReply::ProtocolFailure, "The answer from " + projector.address()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        projector.clearHttpRecordings();
        uploader.setTransferTimeout(c.silenceMs);
        uploader.setAnswerTimeout(c.silenceMs);
        ASSERT_TRUE(uploader.upload(c.file, host(), c.path, "upgrade.zip"));
        if (c.cancel) {
            ASSERT_TRUE(projector.waitForHttpRequests(1, 5000));
            ASSERT_TRUE(waitUntil([&] { return projector.httpRequests().front().bodySize > 0; }, 5000));
            uploader.cancelUpload();
            EXPECT_TRUE(uploader.isIdle()) << "a cancelled upload is over at once";
        }
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(QStringList{QString("error %1").arg(c.code)}, log.events()) << "an error and never success";
        EXPECT_TRUE(errorText.startsWith(c.textStart)) << errorText.toStdString();
        // What the projector said is bounded as any of its messages is.
        EXPECT_LE(errorText.size(), ProjectorInput::MAX_MESSAGE_LENGTH + 256) << errorText.left(300).toStdString();
        EXPECT_TRUE(uploader.isIdle());
    }
}

// Answers that misbehave are told as they came, never as a success: an
// answer trickled a byte at a time meets the answer's bound (its bytes are no
// progress); a 200 given before the projector had taken the whole file, then
// a close, is a failure that says so; a 200 given once the projector's system
// had acknowledged the whole file but before its server had read it, then a
// close with the rest unread (which its system turns into a reset), is a
// failure too; a 413 given while the body still goes out is told with its
// status, not as the connection's end; a reset mid-body is the connection's
// end. The projector's buffers are the system's own.
TEST_F(DravoUploaderTest, MisbehavingAnswersAreToldAsTheyCame)
{
    const QString bigFile = folder.filePath("big.zip");
    constexpr qint64 FILE_BYTES = 8 * 1024 * 1024;
    ASSERT_TRUE(writeTestFile(bigFile, patternBytes(FILE_BYTES)));

    HttpResponse trickled = HttpResponse::ok();
    trickled.headByteDelayMs = 400; // the head would take half a minute
    projector.onHttp("POST", "/upload/trickled", trickled);
    // Answers as the body begins, long before the file can have arrived.
    HttpResponse earlyOk = HttpResponse::ok();
    earlyOk.answerAfterBodyBytes = 0;
    projector.onHttp("POST", "/upload/early", earlyOk);
    const QString smallFile = folder.filePath("small.zip");
    constexpr qint64 SMALL_FILE_BYTES = 300 * 1000;
    ASSERT_TRUE(writeTestFile(smallFile, patternBytes(SMALL_FILE_BYTES)));
    projector.onHttp("POST", "/upload/unread", answersOnceTheRestArrived(SMALL_FILE_BYTES));
    HttpResponse tooLarge = HttpResponse::ok("The file is too large");
    tooLarge.status = 413;
    tooLarge.reason = "Request Entity Too Large";
    tooLarge.answerAfterBodyBytes = 256 * 1024;
    projector.onHttp("POST", "/upload/toolarge", tooLarge);
    HttpResponse earlyError = HttpResponse::ok("Out of space");
    earlyError.status = 500;
    earlyError.answerAfterBodyBytes = 256 * 1024;
    projector.onHttp("POST", "/upload/earlyerror", earlyError);
    HttpResponse reset = HttpResponse::never();
    reset.resetAfterBodyBytes = 1024 * 1024;
    projector.onHttp("POST", "/upload/reset", reset);

    constexpr int PATIENT_MS = 30000;
    struct Case {
        const char* what;
        QString path;
        QString file;
        int answerMs;
        int code;
        QString text;
    } cases[] = {
        {"answer trickled a byte at a time", "upload/trickled", upgradeFile, 2000, QNetworkReply::TimeoutError,
         projector.address() + " did not answer the upload within 2 seconds of receiving it"},
        {"200 as the body begins, then a close", "upload/early", bigFile, PATIENT_MS, QNetworkReply::ProtocolFailure,
         projector.address() + " answered before it had received the whole upload, then ended the connection"},
        {"200 at 97 %, then a close with the rest unread (a reset)", "upload/unread", smallFile, PATIENT_MS,
         QNetworkReply::RemoteHostClosedError, RESET_TEXT},
        {"413 while the body still goes out", "upload/toolarge", bigFile, PATIENT_MS, QNetworkReply::UnknownContentError,
         "Error transferring http://" + host() + "/upload/toolarge - server replied: 413 Request Entity Too Large"},
        {"500 while the body still goes out", "upload/earlyerror", bigFile, PATIENT_MS, QNetworkReply::InternalServerError,
         "Error transferring http://" + host() + "/upload/earlyerror - server replied: 500 Internal Server Error"},
        {"reset mid-body", "upload/reset", bigFile, PATIENT_MS, QNetworkReply::RemoteHostClosedError, "Connection closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        projector.clearHttpRecordings();
        uploader.setTransferTimeout(PATIENT_MS);
        uploader.setAnswerTimeout(c.answerMs);
        ASSERT_TRUE(uploader.upload(c.file, host(), c.path, "upgrade.zip"));
        ASSERT_TRUE(waitUntil([this] { return ended() && uploader.isIdle(); }, 60000));
        ASSERT_EQ(1u, projector.httpRequests().size());
        const auto request = projector.httpRequests().front();
        const qint64 requestBytes = request.headers.at("content-length").toLongLong();
        if (request.bodyHeld >= 0 && request.bodyHeld < requestBytes) {
            // The rest never reached the projector's system: it answered
            // before it had the whole upload.
            ASSERT_EQ(1, log.countStartingWith("error ")) << "an error and never success";
            EXPECT_TRUE(toldAsAnsweredEarly(log.events().front().mid(6).toInt(), errorText, projector.address()))
                << log.events().front().toStdString() << ": " << errorText.toStdString();
        } else {
            EXPECT_EQ(QStringList{QString("error %1").arg(c.code)}, log.events()) << "an error and never success";
            EXPECT_EQ(c.text, errorText);
        }
        if (c.file != upgradeFile)
            EXPECT_LT(request.bodySize, requestBytes) << "the file never arrived whole";
    }
}

// Answers that end an upload well, each with the whole file on the
// projector: an interim 100 Continue before the 200, an HTTP/1.0 answer, a
// chunked one, 201, 202 and 204, a projector that reads slowly, and one that
// keeps the connection open after its 200 (a success once no reset has come
// for a moment).
TEST_F(DravoUploaderTest, AnswersThatEndWell)
{
    const auto raw = [](const QByteArray& head) {
        HttpResponse r = HttpResponse::ok(QByteArray());
        r.rawHead = head;
        return r;
    };
    const auto withStatus = [](int status) {
        HttpResponse r = HttpResponse::ok(QByteArray());
        r.status = status;
        r.reason = "Fine";
        return r;
    };
    HttpResponse slowReader = HttpResponse::ok();
    slowReader.readChunkBytes = 16 * 1024;
    slowReader.readChunkDelayMs = 2;
    HttpResponse keptOpen = HttpResponse::ok();
    keptOpen.keepOpenAfterAnswer = true;
    struct Case {
        const char* what;
        HttpResponse answer;
    } cases[] = {
        {"100 Continue, then 200", raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")},
        {"HTTP/1.0", raw("HTTP/1.0 200 OK\r\n\r\n")},
        {"chunked", raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nOK\r\n0\r\n\r\n")},
        {"201", withStatus(201)},
        {"202", withStatus(202)},
        {"204", withStatus(204)},
        {"a slow reader", slowReader},
        {"200 on a connection kept open", keptOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        projector.clearHttpRecordings();
        projector.onHttp("POST", "/upload/firmware", c.answer);
        ASSERT_TRUE(uploader.upload(upgradeFile, host(), "upload/firmware", "upgrade.zip"));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(QStringList{"success"}, log.events()) << errorText.toStdString();
        ASSERT_EQ(1u, projector.httpUploads().size());
        EXPECT_TRUE(projector.httpUploads().front().complete);
        EXPECT_EQ(contents.size(), projector.httpUploads().front().size);
    }
}

// A projector that answers 200 as the request's head arrives, then reads the
// whole file and closes in order, has the file: the upload is a success,
// however the answer, the last acknowledgement and the close fall. Several
// projectors at once, round after round.
TEST_F(DravoUploaderTest, AWholeUploadAnsweredEarlyIsASuccess)
{
    HttpResponse answersAtOnce = HttpResponse::ok();
    answersAtOnce.answerAfterBodyBytes = 0;
    answersAtOnce.readOnAfterAnswer = true;
    constexpr int PROJECTORS = 8;
    constexpr int ROUNDS = 5;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    std::vector<std::unique_ptr<DravoUploader>> uploaders;
    EventLog ends;
    for (int i = 0; i < PROJECTORS; ++i) {
        projectors.push_back(std::make_unique<FakeProjector>(40 + i));
        ASSERT_TRUE(projectors.back()->startHttp(0));
        projectors.back()->onHttp("POST", "/upload/firmware", answersAtOnce);
        uploaders.push_back(std::make_unique<DravoUploader>());
        QObject::connect(uploaders.back().get(), &DravoUploader::success, &ends, [&ends, i] { ends.add(QString("%1 success").arg(i)); });
        QObject::connect(uploaders.back().get(), &DravoUploader::error, &ends, [&ends, i](QNetworkReply::NetworkError, QString text) {
            ends.add(QString("%1 error: %2").arg(i).arg(text));
        });
    }
    const QString file = folder.filePath("small.zip");
    const QByteArray small = patternBytes(300 * 1000);
    ASSERT_TRUE(writeTestFile(file, small));
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        ends.clear();
        for (int i = 0; i < PROJECTORS; ++i) {
            projectors[i]->clearHttpRecordings();
            const QString to = projectors[i]->address() + ':' + QString::number(projectors[i]->httpPort());
            ASSERT_TRUE(uploaders[i]->upload(file, to, "upload/firmware", "small.zip"));
        }
        ASSERT_TRUE(waitUntil([&] { return ends.events().size() == PROJECTORS; }, 30000));
        QStringList expected;
        for (int i = 0; i < PROJECTORS; ++i)
            expected << QString("%1 success").arg(i);
        QStringList got = ends.events();
        got.sort();
        expected.sort();
        EXPECT_EQ(expected, got);
        for (int i = 0; i < PROJECTORS; ++i) {
            ASSERT_EQ(1u, projectors[i]->httpUploads().size());
            EXPECT_TRUE(projectors[i]->httpUploads().front().complete);
            EXPECT_EQ(small.size(), projectors[i]->httpUploads().front().size);
        }
    }
}

// A projector that reads 97 % of the file, answers 200 once its system holds
// the rest, shuts down its side in order (a FIN, as some servers' libraries
// do after every request), then closes with the rest unread, which its system
// turns into a reset: the upload fails as a reset, whether the reset follows
// the FIN a moment later or at once. Several projectors at once, round after
// round.
TEST_F(DravoUploaderTest, AResetAfterTheProjectorsOrderlyCloseFailsTheUpload)
{
    const QString file = folder.filePath("small.zip");
    constexpr qint64 FILE_BYTES = 300 * 1000;
    ASSERT_TRUE(writeTestFile(file, patternBytes(FILE_BYTES)));
    struct Case {
        const char* what;
        int resetAfterMs; // after the FIN
    } cases[] = {{"reset 0.1 s after the FIN", 100}, {"reset at once after the FIN", 0}};
    constexpr int ROUNDS = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponse unread = answersOnceTheRestArrived(FILE_BYTES);
        unread.closeAfterShutdownMs = c.resetAfterMs;
        Fleet fleet(8, 50, unread);
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(fleet.uploadRound(file)) << fleet.state();
            const QStringList expected = fleet.allFailed(QNetworkReply::RemoteHostClosedError, RESET_TEXT);
            const QStringList ends = fleet.ends();
            ASSERT_EQ(expected.size(), ends.size());
            for (int i = 0; i < ends.size(); ++i) {
                const auto& projector = fleet.projectors[i];
                ASSERT_EQ(1u, projector->httpRequests().size());
                const auto request = projector->httpRequests().front();
                const qint64 requestBytes = request.headers.at("content-length").toLongLong();
                EXPECT_LT(request.bodySize, requestBytes);
                if (request.bodyHeld >= 0 && request.bodyHeld < requestBytes) {
                    // The rest never reached the projector's system: it
                    // answered before it had the whole upload.
                    const QString code = ends[i].section(' ', 2, 2);
                    EXPECT_TRUE(toldAsAnsweredEarly(code.left(code.size() - 1).toInt(), ends[i].section(": ", 1),
                                                    projector->address()))
                        << ends[i].toStdString();
                } else {
                    EXPECT_EQ(expected[i], ends[i]);
                }
            }
        }
    }
}

// A projector that answers 200 as the request's head arrives, then resets
// the connection once the whole request was handed to it, may hold the file:
// the upload fails as a reset (which carries the hint that the projector may
// need a reboot), however much of it the projector's system had
// acknowledged. One reads the whole file, then resets, and its last
// acknowledgement may ride on the reset, which the sender's system does not
// count; the other is reset while its system has not taken in the form's
// last piece, so that piece is never acknowledged. Several projectors at
// once, round after round.
TEST_F(DravoUploaderTest, AWholeUploadAnsweredEarlyThenResetIsToldAsAReset)
{
    const QString file = folder.filePath("small.zip");
    constexpr qint64 FILE_BYTES = 300 * 1000;
    const QByteArray small = patternBytes(FILE_BYTES);
    ASSERT_TRUE(writeTestFile(file, small));
    HttpResponse readsAllThenResets = HttpResponse::ok();
    readsAllThenResets.answerAfterBodyBytes = 0;
    readsAllThenResets.readOnAfterAnswer = true;
    readsAllThenResets.resetOnceDone = true;
    // Reads slowly and stops half way through a file of a mebibyte, once
    // through a small receive buffer and once through the system's own: the
    // rest is more than its system takes in while its server reads no more,
    // and well within what the sender's system holds on a loopback
    // connection. The test resets it once it has read that far and
    // the uploader has handed over the whole form.
    const QString bigFile = folder.filePath("big.zip");
    constexpr qint64 BIG_FILE_BYTES = 1024 * 1024;
    ASSERT_TRUE(writeTestFile(bigFile, patternBytes(BIG_FILE_BYTES)));
    HttpResponse stopsShort = HttpResponse::ok();
    stopsShort.answerAfterBodyBytes = 0;
    stopsShort.readOnAfterAnswer = true;
    stopsShort.readLimitBytes = BIG_FILE_BYTES / 2;
    stopsShort.readChunkBytes = 4 * 1024;
    stopsShort.readChunkDelayMs = 1;
    // The same projector with the system's own receive buffer.
    HttpResponse stopsShortSystemBuffer = stopsShort;
    stopsShort.receiveBufferBytes = 16 * 1024;
    struct Case {
        const char* what;
        HttpResponse answer;
        QString file;
        bool resetOnceHandedOver; // else the projector resets once it has read the whole file
    } cases[] = {
        {"reads the whole file, then resets", readsAllThenResets, file, false},
        {"reset with the last piece not taken in", stopsShort, bigFile, true},
        {"reset with the last piece not taken in, the system's own receive buffer", stopsShortSystemBuffer, bigFile,
         true},
    };
    constexpr int ROUNDS = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fleet fleet(8, 60, c.answer);
        const auto resetAll = [&fleet, &c] {
            EXPECT_TRUE(waitUntil(
                [&] {
                    return std::all_of(fleet.projectors.begin(), fleet.projectors.end(), [&](const auto& projector) {
                        const auto requests = projector->httpRequests();
                        return !requests.empty() && requests.front().bodySize >= c.answer.readLimitBytes;
                    });
                },
                60000))
                << fleet.state();
            for (const auto& projector : fleet.projectors)
                projector->resetHttpConnections();
        };
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(fleet.uploadRound(c.file, c.resetOnceHandedOver ? std::function<void()>(resetAll) : nullptr))
                << fleet.state();
            EXPECT_EQ(fleet.allFailed(QNetworkReply::RemoteHostClosedError, RESET_TEXT), fleet.ends());
            for (const auto& projector : fleet.projectors) {
                ASSERT_EQ(1u, projector->httpUploads().size());
                const HttpUpload upload = projector->httpUploads().front();
                if (c.resetOnceHandedOver) {
                    const auto request = projector->httpRequests().front();
                    EXPECT_TRUE(request.bodyHeld >= 0 && request.bodyHeld < request.headers.at("content-length").toLongLong())
                        << "the projector's system never had the whole form: it held " << request.bodyHeld;
                    EXPECT_FALSE(upload.complete);
                } else {
                    EXPECT_TRUE(upload.complete);
                    EXPECT_TRUE(upload.data == small) << "the projector read the whole file";
                }
            }
        }
    }
}

TEST_F(DravoUploaderTest, CancelBeforeTheTransferStartedIsACancellation)
{
    ASSERT_TRUE(uploader.upload(upgradeFile, host(), "upload/firmware", "upgrade.zip"));
    uploader.cancelUpload();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(QStringList{QString("error %1").arg(QNetworkReply::OperationCanceledError)}, log.events());
}

TEST_F(DravoUploaderTest, ServesUploadsOneAfterAnother)
{
    for (int i = 0; i < 3; ++i) {
        log.clear();
        ASSERT_TRUE(uploader.upload(upgradeFile, host(), "upload/firmware", QString("u%1.zip").arg(i)));
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(QStringList{"success"}, log.events());
    }
    ASSERT_EQ(3u, projector.httpUploads().size());
    EXPECT_EQ("u2.zip", projector.httpUploads().back().fileName);
}

// A cancel, or the uploader's end (its row leaves the list), resets the
// connection: what the sender's kernel still holds (on loopback up to
// megabytes) is dropped, so the projector never receives the whole file. The
// upload is cut once the whole form has been handed to the connection and
// more than half of it has arrived. The projector reads slowly through a
// small receive buffer, so that little is on its way to it at the cut, and
// reads on until the connection has ended.
TEST_F(DravoUploaderTest, ACutUploadNeverArrivesWhole)
{
    HttpResponse slowReader = HttpResponse::ok();
    slowReader.readChunkBytes = 64 * 1024;
    slowReader.readChunkDelayMs = 20;
    slowReader.receiveBufferBytes = 64 * 1024;
    projector.onHttp("POST", "/upload/slow", slowReader);
    const QString bigFile = folder.filePath("big.zip");
    constexpr int FILE_BYTES = 8 * 1024 * 1024;
    ASSERT_TRUE(writeTestFile(bigFile, patternBytes(FILE_BYTES)));

    struct Case {
        const char* what;
        bool deleteUploader; // else cancelled
    } cases[] = {{"cancelled", false}, {"uploader deleted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        projector.clearHttpRecordings();
        auto* going = c.deleteUploader ? new DravoUploader : nullptr;
        DravoUploader& sender = going ? *going : uploader;
        bool handedOver = false;
        QObject watcher;
        QObject::connect(&sender, &DravoUploader::uploadProgress, &watcher,
                         [&](qint64 sent, qint64 total) { handedOver = total > 0 && sent == total; });
        ASSERT_TRUE(sender.upload(bigFile, host(), "upload/slow", "big.zip"));
        ASSERT_TRUE(projector.waitForHttpRequests(1, 10000));
        const qint64 total = projector.httpRequests().front().headers.at("content-length").toLongLong();
        ASSERT_GT(total, FILE_BYTES);
        ASSERT_TRUE(waitUntil([&] { return handedOver && projector.httpRequests().front().bodySize > total / 2; }, 60000));
        ASSERT_LT(projector.httpRequests().front().bodySize, total) << "the rest is on its way at the cut";
        if (c.deleteUploader)
            delete going;
        else
            uploader.cancelUpload();
        ASSERT_TRUE(waitUntil([&] { return projector.busyHttpConnections() == 0; }, 60000))
            << "the connection ends";

        const qint64 received = projector.httpRequests().front().bodySize;
        EXPECT_LT(received, total) << "the projector received " << received << " of " << total << " bytes";
        ASSERT_EQ(1u, projector.httpUploads().size());
        EXPECT_FALSE(projector.httpUploads().front().complete);
        EXPECT_LT(projector.httpUploads().front().size, FILE_BYTES);
        if (!c.deleteUploader) {
            ASSERT_TRUE(waitForEnd());
            EXPECT_EQ(QStringList{QString("error %1").arg(QNetworkReply::OperationCanceledError)}, log.events());
            EXPECT_EQ("Operation canceled", errorText);
        }
    }
}
