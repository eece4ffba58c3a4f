// The downloader against the fake projector's web server: where the file
// lands (numbered names, folder-only destinations, names from the projector
// reduced to a bare name), and that a refused, missing, failed or stalled
// download leaves no file behind and keeps an existing one.

#include "TransferTestSupport.h"

#include "app/transfer/DravoDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using namespace TransferTesting;

namespace {

// What one download ended with. succeeded stays false and errorCode stays -1 unless a signal sets
// them, so a run that never ends reads as neither a success nor any given error.
struct Outcome {
    bool succeeded = false;
    int errorCode = -1;
    QString errorText;
    // Each received count from downloadProgress, in the order reported; the tests compare the last
    // one with the whole body's size.
    QList<qint64> progress;
    // Set by every progress report and, on success, from the downloader's getIpAddress, so it
    // holds the last address either path gave.
    QString address;
};

class DravoDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake's web server starts on port 0, so the system picks a free port; host() reads it
        // back through httpPort().
        ASSERT_TRUE(projector.isListening());
        ASSERT_TRUE(projector.startHttp(0));
        ASSERT_TRUE(folder.isValid());
        // Every test may fetch /files/pkg.zip; this route has to be registered before run() asks
        // for it.
        projector.onHttp("GET", "/files/pkg.zip", HttpResponse::ok(body));
    }

    QString host() const { return projector.address() + ':' + QString::number(projector.httpPort()); }
    QUrl source(const QString& path) const { return QUrl("http://" + host() + path); }
    QString local(const QString& name) const { return folder.filePath(name); }
    // Hidden files are listed too, so a partial or temporary file left beside a download shows up
    // and fails the checks that expect only the finished file.
    QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // Runs one download to its end and reports how it ended.
    Outcome run(DravoDownloader& downloader, const QUrl& from, const QUrl& to, const QString& address = "10.1.1.5")
    {
        Outcome outcome;
        bool ended = false;
        // The lambdas are connected with this local object as their receiver, so Qt drops the
        // connections when run() returns. They capture locals by reference and can never fire
        // afterwards, and a downloader that runs again does not stack handlers.
        QObject context;
        QObject::connect(&downloader, &DravoDownloader::success, &context, [&](DravoDownloader* d) {
            outcome.succeeded = true;
            outcome.address = d->getIpAddress();
            ended = true;
        });
        QObject::connect(&downloader, &DravoDownloader::error, &context,
                         [&](QNetworkReply::NetworkError code, QString text, DravoDownloader*) {
                             outcome.errorCode = code;
                             outcome.errorText = text;
                             ended = true;
                         });
        QObject::connect(&downloader, &DravoDownloader::downloadProgress, &context,
                         [&](qint64 received, qint64, QString address) {
                             outcome.progress.append(received);
                             outcome.address = address;
                         });
        downloader.download(from, to, address);
        // waitUntil polls for up to 15 s. On timeout the expectation fails, but the outcome is
        // still returned with its defaults, so later checks report what was missing.
        EXPECT_TRUE(waitUntil([&] { return ended; }, 15000));
        return outcome;
    }

    FakeProjector projector{21};
    QTemporaryDir folder;
    // 300 × 1024 = 307200 bytes. A whole download must write exactly these bytes, and its last
    // progress report must equal this count.
    const QByteArray body = patternBytes(300 * 1024);
};

} // namespace

TEST_F(DravoDownloaderTest, WritesTheBodyAndReportsProgressWithTheAddress)
{
    DravoDownloader downloader(true);
    const Outcome outcome = run(downloader, source("/files/pkg.zip"), QUrl::fromLocalFile(local("10.1.1.5_pkg.zip")));

    EXPECT_TRUE(outcome.succeeded) << outcome.errorText.toStdString();
    EXPECT_EQ(body, readTestFile(local("10.1.1.5_pkg.zip")));
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_EQ(body.size(), outcome.progress.last());
    EXPECT_EQ("10.1.1.5", outcome.address);
    // The finished file must be the folder's only entry: no temporary or partial file is left
    // beside it.
    EXPECT_EQ(QStringList{"10.1.1.5_pkg.zip"}, filesInFolder()) << "nothing is left beside the file";
}

TEST_F(DravoDownloaderTest, DestinationNames)
{
    struct Case {
        const char* what;
        bool overwrite;
        QStringList existing;
        QString destination; // relative to the folder; ends in '/' for a folder
        QString expected;
    } cases[] = {
        {"free name kept", false, {}, "pkg.zip", "pkg.zip"},
        {"second download numbered from 0", false, {"pkg.zip"}, "pkg.zip", "pkg.zip.0"},
        {"first free number", false, {"pkg.zip", "pkg.zip.0"}, "pkg.zip", "pkg.zip.1"},
        {"overwrite keeps the name", true, {"pkg.zip", "pkg.zip.0"}, "pkg.zip", "pkg.zip"},
        {"folder only takes the source's name", true, {}, "", "pkg.zip"},
        {"folder named after the file", true, {}, "pkg.zip-files/pkg.zip", "pkg.zip-files/pkg.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so files written by one case cannot shift the numbering
        // of the next.
        QTemporaryDir dir;
        // Every case makes this subfolder, but only the last case downloads into it. A folder
        // whose name starts with the file's name must not be taken for the file itself.
        QDir(dir.path()).mkpath("pkg.zip-files");
        for (const QString& name : c.existing)
            ASSERT_TRUE(writeTestFile(dir.filePath(name), "old"));
        DravoDownloader downloader(c.overwrite);
        const Outcome outcome =
            run(downloader, source("/files/pkg.zip"), QUrl::fromLocalFile(dir.path() + '/' + c.destination));
        EXPECT_TRUE(outcome.succeeded) << outcome.errorText.toStdString();
        EXPECT_EQ(body, readTestFile(dir.filePath(c.expected)));
        // Every file that was there before and is not the expected target must still read "old":
        // numbering never touches an existing file.
        for (const QString& name : c.existing) {
            if (name != c.expected)
                EXPECT_EQ("old", readTestFile(dir.filePath(name))) << name.toStdString();
        }
    }
}

TEST_F(DravoDownloaderTest, NamesFromTheProjectorStayInsideTheFolder)
{
    // Decoded, each of these names carries a separator or "..". Whatever the projector sends, the
    // file must land as inner/escape.zip.
    const char* paths[] = {"/files/..%2F..%2Fescape.zip", "/files/sub%2Fescape.zip", "/files/%5C..%5Cescape.zip"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        projector.onHttp("GET", path, HttpResponse::ok("x"));
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("inner");
        DravoDownloader downloader(true);
        const Outcome outcome = run(downloader, QUrl(source(path).toString(), QUrl::StrictMode),
                                    QUrl::fromLocalFile(dir.filePath("inner") + '/'));
        EXPECT_TRUE(outcome.succeeded) << outcome.errorText.toStdString();
        EXPECT_EQ(QStringList{"escape.zip"}, QDir(dir.filePath("inner")).entryList(QDir::Files));
        // The temporary folder must hold nothing beside inner, so no file escaped upward.
        EXPECT_EQ(QStringList{"inner"}, QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    }
}

TEST_F(DravoDownloaderTest, FailuresLeaveNoFileAndKeepAnExistingOne)
{
    projector.onHttp("GET", "/files/missing.zip", HttpResponse::status404());
    HttpResponse stalls = HttpResponse::ok(body);
    // The body stops after 1000 bytes and the connection stays silent, which only the transfer
    // timeout can end.
    stalls.silentAfterBytes = 1000;
    projector.onHttp("GET", "/files/stalls.zip", stalls);

    // The silence a transfer is allowed: short where the case is about it,
    // long elsewhere, so that a busy machine's slow answer is no stall.
    struct Case {
        const char* what;
        QString path;
        int silenceMs;
        int code;
        QString textStart;
    } cases[] = {
        {"404", "/files/missing.zip", 15000, QNetworkReply::ContentNotFoundError, "Error transferring "},
        {"peer silent mid-body", "/files/stalls.zip", 400, QNetworkReply::TimeoutError, "No data from " + projector.address()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(writeTestFile(dir.filePath("kept.zip"), "old"));
        // Each case fails once toward a new name and once toward an existing file. Afterwards the
        // folder must hold only kept.zip, still reading "old".
        for (const QString& name : {QString("new.zip"), QString("kept.zip")}) {
            DravoDownloader downloader(true);
            // 400 ms lets the stall case fail quickly, while 15 s keeps the 404 case from being
            // cut short by a slow machine.
            downloader.setTransferTimeout(c.silenceMs);
            const Outcome outcome = run(downloader, source(c.path), QUrl::fromLocalFile(dir.filePath(name)));
            EXPECT_FALSE(outcome.succeeded);
            EXPECT_EQ(c.code, outcome.errorCode);
            EXPECT_TRUE(outcome.errorText.startsWith(c.textStart)) << outcome.errorText.toStdString();
        }
        EXPECT_EQ(QStringList{"kept.zip"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
        EXPECT_EQ("old", readTestFile(dir.filePath("kept.zip")));
    }
}

TEST_F(DravoDownloaderTest, RefusalsBeforeAnyTransfer)
{
    {
        SCOPED_TRACE("no file name in destination or source");
        DravoDownloader downloader(true);
        // The source ends in '/' and the destination is a folder, so no file name can be taken
        // from either.
        const Outcome outcome = run(downloader, source("/files/"), QUrl::fromLocalFile(folder.path() + '/'));
        EXPECT_EQ(QNetworkReply::ContentNotFoundError, outcome.errorCode);
        EXPECT_EQ("Source path does not contain a filename", outcome.errorText);
    }
    {
        SCOPED_TRACE("folder that does not exist");
        DravoDownloader downloader(true);
        const QString target = folder.filePath("absent/pkg.zip");
        const Outcome outcome = run(downloader, source("/files/pkg.zip"), QUrl::fromLocalFile(target));
        EXPECT_EQ(QNetworkReply::ContentAccessDenied, outcome.errorCode);
        // The destination's folder does not exist, so opening the save file fails and is reported
        // with the local path and the source URL.
        EXPECT_TRUE(outcome.errorText.startsWith(QString("Problem opening save file %1 to download %2 : ")
                                                     .arg(target, source("/files/pkg.zip").toString())))
            << outcome.errorText.toStdString();
    }
    // This is checked after both refusals: neither one reached the projector.
    EXPECT_TRUE(projector.httpRequests().empty()) << "nothing was asked of the projector";
}

TEST_F(DravoDownloaderTest, SecondDownloadWhileOneRunsIsRefused)
{
    HttpResponse slow = HttpResponse::ok(body);
    // The 300 ms delay keeps the first download running when the second call comes.
    slow.delayMs = 300;
    projector.onHttp("GET", "/files/slow.zip", slow);
    DravoDownloader downloader(true);
    EventLog log;
    QObject::connect(&downloader, &DravoDownloader::success, &log, [&](DravoDownloader*) { log.add("success"); });
    QObject::connect(&downloader, &DravoDownloader::error, &log,
                     [&](QNetworkReply::NetworkError code, QString text, DravoDownloader*) {
                         log.add(QString("error %1 %2").arg(code).arg(text));
                     });

    downloader.download(source("/files/slow.zip"), QUrl::fromLocalFile(local("first.zip")), "10.1.1.5");
    // This call comes at once, while the first download is still under way.
    downloader.download(source("/files/pkg.zip"), QUrl::fromLocalFile(local("second.zip")), "10.1.1.5");

    ASSERT_TRUE(log.waitFor("success"));
    const QString refusal = QString("error %1 Cannot download to %2 while downloading %3")
                                .arg(int(QNetworkReply::ContentConflictError))
                                .arg(QUrl::fromLocalFile(local("second.zip")).toString(), local("first.zip"));
    // The refusal is logged before the first download's success. It names the second call's
    // destination URL and the first call's local path.
    EXPECT_EQ((QStringList{refusal, "success"}), log.events());
    EXPECT_EQ(body, readTestFile(local("first.zip")));
    // The refused download leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(local("second.zip")));
}
