// An upload still under way when the application ends is cut like a
// cancelled one: the connection is reset, not left to the kernel to finish,
// so the projector never receives the whole file. The application runs in a
// child process, this binary started with UploadAtExitTest::CHILD_FLAG; it
// ends when its standard input closes, its uploader left running.
//
// Where the projector stops reading is decided before the child is told to
// end: it leaves HELD_BACK of the form unread until the child has ended,
// however long the child takes. That rest is far more than the projector's
// own buffers hold: left to the kernel, it would arrive once the projector
// reads on; reset, it never does.

#include "UploadAtExitTest.h"

#include "TransferTestSupport.h"

#include "app/transfer/DravoUploader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using TransferTesting::waitUntil;

namespace {

constexpr const char* HANDED_OVER = "handed over";
// What the projector leaves unread until the child has ended: far more than
// its buffers hold (64 KiB each in the kernel and in the listener), well
// within what the kernel holds for the sender of a loopback connection.
constexpr qint64 HELD_BACK = 512 * 1024;

} // namespace

int UploadAtExitTest::runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Never deleted: the upload is under way when the process ends.
    auto* uploader = new DravoUploader;
    // Told once the whole form has been handed to the connection.
    QObject::connect(uploader, &DravoUploader::uploadProgress, &app, [](qint64 sent, qint64 total) {
        if (total > 0 && sent == total) {
            std::printf("%s\n", HANDED_OVER);
            std::fflush(stdout);
        }
    });
    if (argc != 4 || !uploader->upload(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), "upload/slow", "big.zip"))
        return 2;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char c;
        if (::read(0, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}

TEST(UploadAtExit, AnUploadUnderWayAsTheApplicationEndsNeverArrivesWhole)
{
    FakeProjector projector{25};
    ASSERT_TRUE(projector.isListening());
    ASSERT_TRUE(projector.startHttp(0));
    // Small buffers on the projector's side: the rest waits with the sender.
    HttpResponse smallBuffers = HttpResponse::ok();
    smallBuffers.readChunkBytes = 64 * 1024;
    smallBuffers.receiveBufferBytes = 64 * 1024;
    projector.onHttp("POST", "/upload/slow", smallBuffers);
    projector.setHttpBodyReadLimit(0);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bigFile = folder.filePath("big.zip");
    constexpr int FILE_BYTES = 8 * 1024 * 1024;
    ASSERT_TRUE(writeTestFile(bigFile, patternBytes(FILE_BYTES)));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {UploadAtExitTest::CHILD_FLAG, bigFile, projector.address() + ':' + QString::number(projector.httpPort())});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(projector.waitForHttpRequests(1, 15000));
    const qint64 total = projector.httpRequests().front().headers.at("content-length").toLongLong();
    ASSERT_GT(total, FILE_BYTES);
    const qint64 cut = total - HELD_BACK;
    projector.setHttpBodyReadLimit(cut);
    // The whole form has been handed to the connection, all of it up to the
    // cut has arrived, the rest is on its way as the application ends.
    QByteArray told;
    ASSERT_TRUE(waitUntil([&] {
        told += child.readAllStandardOutput();
        return told.contains(HANDED_OVER) && projector.httpRequests().front().bodySize == cut;
    }, 60000)) << "the projector read " << projector.httpRequests().front().bodySize << " of " << total << " bytes";
    child.closeWriteChannel();
    const bool ended = child.waitForFinished(15000);
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended) << "the application ends";
    EXPECT_EQ(0, child.exitCode());
    // Only now does the projector read on.
    projector.setHttpBodyReadLimit(-1);
    ASSERT_TRUE(waitUntil([&] { return projector.busyHttpConnections() == 0; }, 60000)) << "the connection ends";

    const qint64 received = projector.httpRequests().front().bodySize;
    EXPECT_LT(received, total) << "the projector received " << received << " of " << total << " bytes";
    ASSERT_EQ(1u, projector.httpUploads().size());
    EXPECT_FALSE(projector.httpUploads().front().complete);
}
