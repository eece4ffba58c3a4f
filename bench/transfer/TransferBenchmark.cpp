// HTTP transfers of a 256 MiB file over loopback to and from the fake
// projector's web server, which runs in a process of its own (this binary,
// started with --peer). Each is measured beside a bare QNetworkAccessManager
// transfer of the same file in the same run:
//  - an upload through DravoUploader (network thread, streamed multipart
//    form) against a bare post of the same form, made on this thread and
//    made on a thread of its own;
//  - a download through DravoDownloader (network thread, written aside and
//    put in place) against a bare get written to a file as it arrives;
//  - the rise of the process's peak resident memory while one upload of the
//    file runs (the file is streamed, never held whole), also for a 1 GiB
//    file, against the same figure of the bare post.
// Run it in a network namespace of its own: unshare -n sh -c 'ip link set lo up && build/bench/transfer/TransferBenchmark'

#include "app/transfer/DravoDownloader.h"
#include "app/transfer/DravoUploader.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using BenchSupport::waitUntil;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 FILE_BYTES = 256 * MiB;
constexpr qint64 LARGE_FILE_BYTES = 1024 * MiB;
constexpr int PEER_OCTET = 71;
constexpr int TRANSFER_TIMEOUT_MS = 120000;

struct Setup {
    QTemporaryDir folder;
    QString file;      // FILE_BYTES
    QString largeFile; // LARGE_FILE_BYTES
    QString host;      // address:port of the peer's web server
    QProcess peer;
};
Setup* g_setup = nullptr;

double g_peakRiseDravo = -1;
double g_peakRiseBare = -1;
double g_peakRiseDravoLarge = -1;

// ---------------------------------------------------------------- memory

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::stol(line.substr(n + 1));
    return -1;
}

// Starts a new peak: the kernel sets the high-water mark to the current size.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs this thread's event loop, blocking between events as the GUI thread
// does, until done() holds: checked after each delivery to this thread, or
// when sender emits signal.
template <typename Done, typename Sender = QObject, typename Signal = void (QObject::*)()>
void waitForSignal(Done done, Sender* sender = nullptr, Signal signal = nullptr)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (sender)
        QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    check.start(2);
    if (!done())
        loop.exec();
}

// ---------------------------------------------------------------- files

bool writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(int(MiB), Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + 7);
    for (qint64 written = 0; written < bytes; written += block.size())
        if (file.write(block) != block.size())
            return false;
    return true;
}

// ---------------------------------------------------------------- the peer

// The peer's side: the web server serves the file and takes uploads until
// its standard input closes.
int runPeer(const QString& file)
{
    FakeProjector projector(PEER_OCTET);
    if (!projector.startHttp(0))
        return 1;
    projector.onHttp("GET", "/bench/file.bin", HttpResponse::file(file));
    projector.onHttp("POST", "/upload/file.bin", HttpResponse::ok());
    std::printf("%u\n", unsigned(projector.httpPort()));
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(0, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

bool startPeer(Setup& s)
{
    s.peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.peer.start(QCoreApplication::applicationFilePath(), {"--peer", s.file});
    if (!s.peer.waitForStarted(5000) || !s.peer.waitForReadyRead(10000))
        return false;
    const int port = s.peer.readLine().trimmed().toInt();
    s.host = QStringLiteral("127.0.0.%1:%2").arg(PEER_OCTET).arg(port);
    return port > 0;
}

// ---------------------------------------------------------------- uploads

QHttpMultiPart* bareForm(const QString& path, QObject* parent)
{
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"filedata\"; filename=\"file.bin\""));
    auto* file = new QFile(path, form);
    file->open(QIODevice::ReadOnly);
    part.setBodyDevice(file);
    form->append(part);
    return form;
}

// One upload by the uploader; true when it succeeded.
bool uploadOnce(DravoUploader& uploader, const QString& path)
{
    bool done = false;
    bool ok = false;
    QObject context;
    QObject::connect(&uploader, &DravoUploader::success, &context, [&] { ok = done = true; });
    QObject::connect(&uploader, &DravoUploader::error, &context, [&](QNetworkReply::NetworkError, QString text) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(text));
        done = true;
    });
    if (!uploader.upload(path, g_setup->host, "upload/file.bin", "file.bin"))
        return false;
    waitForSignal([&] { return done; });
    waitUntil([&] { return uploader.isIdle(); }, 1000);
    return ok;
}

bool bareUploadOnce(QNetworkAccessManager& manager, const QString& path)
{
    QNetworkRequest request(QUrl("http://" + g_setup->host + "/upload/file.bin"));
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QHttpMultiPart* form = bareForm(path, nullptr);
    QNetworkReply* reply = manager.post(request, form);
    form->setParent(reply);
    waitForSignal([&] { return reply->isFinished(); }, reply, &QNetworkReply::finished);
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    delete reply;
    return ok;
}

// The rise of the peak resident size over the size before, in MiB.
template <typename Transfer>
double peakRiseMiB(Transfer&& transfer)
{
    waitUntil([] { return false; }, 20);
    const long before = statusKiB("VmRSS:");
    resetPeakResident();
    if (!transfer())
        return -1;
    return double(statusKiB("VmHWM:") - before) / 1024.0;
}

void uploadDravo(benchmark::State& state)
{
    DravoUploader uploader;
    uploader.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    for (auto _ : state) {
        const double rise = peakRiseMiB([&] { return uploadOnce(uploader, g_setup->file); });
        if (rise < 0) {
            state.SkipWithError("upload failed");
            break;
        }
        g_peakRiseDravo = std::max(g_peakRiseDravo, rise);
        state.counters["peak_rss_rise_MiB"] = rise;
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

void uploadBare(benchmark::State& state)
{
    QNetworkAccessManager manager;
    for (auto _ : state) {
        const double rise = peakRiseMiB([&] { return bareUploadOnce(manager, g_setup->file); });
        if (rise < 0) {
            state.SkipWithError("upload failed");
            break;
        }
        g_peakRiseBare = std::max(g_peakRiseBare, rise);
        state.counters["peak_rss_rise_MiB"] = rise;
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

// The bare post made on a thread of its own while this thread waits: what
// handing the transfer to another thread costs by itself.
void uploadBareOnThread(benchmark::State& state)
{
    QThread thread;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    for (auto _ : state) {
        std::atomic<int> result{0}; // 1 ok, 2 failed
        QMetaObject::invokeMethod(&context, [&] {
            auto* manager = new QNetworkAccessManager;
            QNetworkRequest request(QUrl("http://" + g_setup->host + "/upload/file.bin"));
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            QHttpMultiPart* form = bareForm(g_setup->file, nullptr);
            QNetworkReply* reply = manager->post(request, form);
            form->setParent(reply);
            QObject::connect(reply, &QNetworkReply::finished, [&, manager, reply] {
                result = reply->error() == QNetworkReply::NoError ? 1 : 2;
                manager->deleteLater();
            });
        });
        waitForSignal([&] { return result != 0; });
        if (result != 1) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    thread.quit();
    thread.wait();
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

void uploadDravoLarge(benchmark::State& state)
{
    if (g_setup->largeFile.isEmpty() && !writeFile(g_setup->largeFile = g_setup->folder.filePath("large.bin"), LARGE_FILE_BYTES)) {
        state.SkipWithError("no 1 GiB file");
        return;
    }
    DravoUploader uploader;
    uploader.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    for (auto _ : state) {
        const double rise = peakRiseMiB([&] { return uploadOnce(uploader, g_setup->largeFile); });
        if (rise < 0) {
            state.SkipWithError("upload failed");
            break;
        }
        g_peakRiseDravoLarge = rise;
        state.counters["peak_rss_rise_MiB"] = rise;
    }
    state.SetBytesProcessed(state.iterations() * LARGE_FILE_BYTES);
}

// ---------------------------------------------------------------- downloads

void downloadDravo(benchmark::State& state)
{
    const QString target = g_setup->folder.filePath("dravo-download.bin");
    for (auto _ : state) {
        DravoDownloader downloader(true);
        downloader.setTransferTimeout(TRANSFER_TIMEOUT_MS);
        bool done = false;
        bool ok = false;
        QObject context;
        QObject::connect(&downloader, &DravoDownloader::success, &context, [&](DravoDownloader*) { ok = done = true; });
        QObject::connect(&downloader, &DravoDownloader::error, &context,
                         [&](QNetworkReply::NetworkError, QString text, DravoDownloader*) {
                             std::fprintf(stderr, "download failed: %s\n", qPrintable(text));
                             done = true;
                         });
        downloader.download(QUrl("http://" + g_setup->host + "/bench/file.bin"), QUrl::fromLocalFile(target), "bench");
        waitForSignal([&] { return done; });
        if (!ok || QFileInfo(target).size() != FILE_BYTES) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

void downloadBare(benchmark::State& state)
{
    const QString target = g_setup->folder.filePath("bare-download.bin");
    QNetworkAccessManager manager;
    for (auto _ : state) {
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl("http://" + g_setup->host + "/bench/file.bin")));
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        waitForSignal([&] { return reply->isFinished(); }, reply, &QNetworkReply::finished);
        file.write(reply->readAll());
        file.close();
        const bool ok = reply->error() == QNetworkReply::NoError && file.size() == FILE_BYTES;
        delete reply;
        if (!ok) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * FILE_BYTES);
}

BENCHMARK(uploadDravo)->Name("Upload/DravoUploader")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(uploadBare)->Name("Upload/BareQNAM")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(uploadBareOnThread)->Name("Upload/BareQNAMOnThread")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloadDravo)->Name("Download/DravoDownloader")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(downloadBare)->Name("Download/BareQNAM")->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(uploadDravoLarge)->Name("Upload1GiB/DravoUploader")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--peer") == 0)
        return runPeer(QString::fromLocal8Bit(argv[2]));

    Setup setup;
    g_setup = &setup;
    setup.file = setup.folder.filePath("file.bin");
    if (!setup.folder.isValid() || !writeFile(setup.file, FILE_BYTES) || !startPeer(setup)) {
        std::fprintf(stderr, "cannot set up the file or the peer process\n");
        return 1;
    }

    BenchSupport::RatioReporter reporter;
    const bool ran = BenchSupport::runWithRatios(argc, argv, reporter);
    setup.peer.closeWriteChannel();
    setup.peer.waitForFinished(10000);
    if (!ran)
        return 1;
    reporter.printRatio("upload of 256 MiB", "Upload/DravoUploader", "Upload/BareQNAM", "DravoUploader/bare QNAM (time)");
    reporter.printRatio("upload of 256 MiB", "Upload/BareQNAMOnThread", "Upload/BareQNAM",
                        "bare QNAM on a thread of its own/bare QNAM (time)");
    reporter.printRatio("download of 256 MiB", "Download/DravoDownloader", "Download/BareQNAM",
                        "DravoDownloader/bare QNAM (time)");
    if (g_peakRiseDravo >= 0)
        std::printf("peak resident memory rise during a 256 MiB upload: %.1f MiB (bare QNAM: %.1f MiB; goal: a few MiB)\n",
                    g_peakRiseDravo, g_peakRiseBare);
    if (g_peakRiseDravoLarge >= 0)
        std::printf("peak resident memory rise during a 1 GiB upload: %.1f MiB (goal: a few MiB)\n", g_peakRiseDravoLarge);
    return 0;
}
