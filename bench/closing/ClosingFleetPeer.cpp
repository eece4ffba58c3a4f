// The fleet of the program-level closing benchmark, in a process of its own:
// 256 fake projectors on 127.0.0.1-127.0.1.0, port 3003, each with its web
// server on port 80.
//
//   ClosingFleetPeer            the heaviest mix of background work
//   ClosingFleetPeer silent     a fleet that never answers
//
// The heaviest mix, by place in the list:
//  - the first 64 are interrogated: their interrogation ends at once and
//    their package trickles out a few bytes at a time, a download that never
//    ends;
//  - the next 96 take the upgrade upload and then run an installer that never
//    finishes;
//  - the next 16 stop reading the upload and never answer it;
//  - the next one names its upload path only after a long delay (it answers
//    when told, or after ten minutes), so the upload queue waits on it;
//  - the rest would take an upload but are never reached.
// Prints "ready" once every projector listens, "connected" once the program
// has set its watches on every one, "downloading" once every package has
// been asked for and as many are being fetched as the program fetches at
// once, and "busy" once every installer is being followed, every
// stalled upload is under way and the late upload path has been asked.
//
// The silent fleet accepts every connection and takes every request, web
// requests too, but never answers any. Prints "ready" once every projector
// listens, "connected" once the program holds a connection to every one,
// and "waiting" once every projector has received all the watch
// registrations of a row on its newest connection (they all wait). A line
// "count" on standard input prints "registered <all> <some> <r>": the
// projectors with all of them and with at least one, and the
// registrations, on the newest connections.
//
// Lines on standard input: "closing" (the window is being asked to close:
// the late projector answers its upload path now; the silent fleet marks
// the time and prints "marked"), "report" (the program has ended): prints
// "after-close <n>", the requests and web requests any projector received
// after the program began to let go of its connections (the first
// "removeAllListeners" any projector received, or for the silent fleet the
// close's mark if that came first) other than those farewells, and names
// the first ten on standard error. Ends when standard input closes.

#include "bench/support/FleetAnswers.h"
#include "bench/support/PeerLines.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/WatchRegistrations.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using BenchSupport::say;
using BenchSupport::waitFor;

namespace {

constexpr int PROJECTORS = 256;
constexpr int INTERROGATED = 64;
constexpr int STUCK_INSTALLERS = 96;
constexpr int STALLED_UPLOADS = 16;
constexpr int FIRST_STUCK = INTERROGATED;
constexpr int FIRST_STALLED = FIRST_STUCK + STUCK_INSTALLERS;
constexpr int LATE_PATH = FIRST_STALLED + STALLED_UPLOADS;
constexpr int LATE_PATH_MS = 10 * 60 * 1000;
// The program's default for transfers at once: the other packages wait in its queue.
constexpr int PARALLEL_DOWNLOADS = 20;
const char* const UPLOAD_PATH = "upload/firmware";
const char* const FAREWELL = "removeAllListeners";

Json::Value interrogationDone()
{
    Json::Value status(Json::objectValue);
    status["state"] = 100; // completed
    status["overall"] = 100;
    status["taskName"] = "Done";
    return status;
}

bool allOf(const std::vector<std::unique_ptr<FakeProjector>>& projectors, int from, int to,
           const std::function<bool(const FakeProjector&)>& holds)
{
    for (int i = from; i < to; ++i) {
        if (!holds(*projectors[size_t(i)]))
            return false;
    }
    return true;
}

// What the projectors received after the program began to let go of its
// connections (the first farewell, "removeAllListeners", any projector
// received, or the mark given if that came first): requests other than
// farewells, and web requests, as "<address> <method> (+<ms after>)".
std::vector<std::string> receivedAfterLettingGo(const std::vector<std::unique_ptr<FakeProjector>>& projectors,
                                                std::optional<std::chrono::steady_clock::time_point> first)
{
    for (const auto& projector : projectors) {
        for (const auto& request : projector->requests(FAREWELL)) {
            if (!first || request.receivedAt < *first)
                first = request.receivedAt;
        }
    }
    std::vector<std::string> after;
    if (!first)
        return after;
    const auto since = [&first](std::chrono::steady_clock::time_point at) {
        return " (+" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - *first).count())
            + " ms)";
    };
    for (const auto& projector : projectors) {
        for (const auto& request : projector->requests()) {
            if (request.method != FAREWELL && request.receivedAt > *first)
                after.push_back(projector->addressStd() + ' ' + request.method + since(request.receivedAt));
        }
        for (const auto& request : projector->httpRequests()) {
            if (request.receivedAt > *first)
                after.push_back(projector->addressStd() + " HTTP " + request.method.toStdString() + ' '
                                + request.path.toStdString() + since(request.receivedAt));
        }
    }
    return after;
}

// The heaviest mix: sets the projectors up, says how far the program got,
// and answers the late upload path once closing is set.
std::thread heavyMix(const std::vector<std::unique_ptr<FakeProjector>>& projectors, std::atomic<bool>& closing)
{
    for (int i = 0; i < PROJECTORS; ++i) {
        FakeProjector& projector = *projectors[size_t(i)];
        if (!BenchSupport::startWebServer(projector))
            return {};
        if (i < INTERROGATED) {
            projector.on("interrogator:start", Reply::result(0));
            projector.on("interrogator:getStatus", Reply::result(interrogationDone()));
            projector.on("interrogator:getDownloadPath", Reply::result("/diag/package.tgz"));
            HttpResponse trickle = HttpResponse::ok(QByteArray(4 * 1024 * 1024, 'p'));
            trickle.chunkBytes = 16;
            trickle.chunkDelayMs = 200;
            projector.onHttp("GET", "/diag/package.tgz", trickle);
            continue;
        }
        HttpResponse upload = HttpResponse::ok();
        if (i >= FIRST_STALLED && i < LATE_PATH) {
            upload = HttpResponse::never();
            upload.readLimitBytes = 64 * 1024;
        }
        BenchSupport::installForever(
            projector, i == LATE_PATH ? Reply::hold(Reply::result(UPLOAD_PATH)) : Reply::result(UPLOAD_PATH), upload);
    }
    say("ready");

    FakeProjector* const late = projectors[size_t(LATE_PATH)].get();
    // The late projector answers at last, if the program still waits by then.
    std::thread lateAnswer([&closing, late] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LATE_PATH_MS);
        while (!closing && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        late->releaseAllHeld();
    });

    // The projectors serve on threads of their own; this one only watches.
    std::thread watcher([&projectors, late] {
        waitFor([&] {
            return allOf(projectors, 0, PROJECTORS,
                         [](const FakeProjector& p) { return !p.requests("status:addListener").empty(); });
        });
        say("connected");
        waitFor([&] {
            int downloading = 0;
            for (int i = 0; i < INTERROGATED; ++i)
                downloading += projectors[size_t(i)]->busyHttpConnections() > 0;
            return downloading >= PARALLEL_DOWNLOADS
                && allOf(projectors, 0, INTERROGATED, [](const FakeProjector& p) {
                       return !p.requests("interrogator:getDownloadPath").empty();
                   });
        });
        say("downloading");
        waitFor([&] {
            return allOf(projectors, FIRST_STUCK, FIRST_STALLED,
                          [](const FakeProjector& p) { return !p.requests("installer:getStatus").empty(); })
                && allOf(projectors, FIRST_STALLED, LATE_PATH,
                         [](const FakeProjector& p) { return p.busyHttpConnections() > 0; })
                && !late->heldIds().empty();
        });
        say("busy");
    });
    watcher.detach();

    return lateAnswer;
}

// The watch registrations on the newest connections: "registered <projectors
// with all of them> <with at least one> <registrations>".
std::string registered(const std::vector<std::unique_ptr<FakeProjector>>& projectors)
{
    int complete = 0, some = 0, registrations = 0;
    for (const auto& projector : projectors) {
        const int count = BenchSupport::watchRegistrationsOnNewestConnection(*projector);
        complete += count >= BenchSupport::WATCHES_PER_CONNECTION;
        some += count > 0;
        registrations += count;
    }
    return "registered " + std::to_string(complete) + ' ' + std::to_string(some) + ' '
        + std::to_string(registrations);
}

// The silent fleet: sets the projectors up and says when every one has all
// the watches of a row waiting on it.
bool silentFleet(const std::vector<std::unique_ptr<FakeProjector>>& projectors)
{
    for (const auto& projector : projectors) {
        if (!BenchSupport::startWebServer(*projector))
            return false;
        for (const char* method : {"control:addListener", "status:addListener", FAREWELL})
            projector->on(method, Reply::silent());
        projector->setDefaultReply(Reply::silent());
        for (const char* method : {"GET", "POST"})
            projector->onHttp(method, QStringLiteral("*"), HttpResponse::never());
    }
    say("ready");
    std::thread watcher([&projectors] {
        waitFor([&] {
            return allOf(projectors, 0, PROJECTORS, [](const FakeProjector& p) { return p.openConnections() > 0; });
        });
        say("connected");
        waitFor([&] {
            return allOf(projectors, 0, PROJECTORS, [](const FakeProjector& p) {
                return BenchSupport::watchRegistrationsOnNewestConnection(p) >= BenchSupport::WATCHES_PER_CONNECTION;
            });
        });
        say("waiting");
    });
    watcher.detach();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool silent = argc > 1 && std::string(argv[1]) == "silent";
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    std::atomic<bool> closing{false};
    std::thread lateAnswer;
    if (silent) {
        if (!silentFleet(projectors))
            return 1;
    } else {
        lateAnswer = heavyMix(projectors, closing);
        if (!lateAnswer.joinable())
            return 1;
    }

    std::optional<std::chrono::steady_clock::time_point> closeMark;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "closing") {
            closing = true;
            if (silent) {
                closeMark = std::chrono::steady_clock::now();
                say("marked");
            }
        } else if (line == "report") {
            const std::vector<std::string> after = receivedAfterLettingGo(projectors, closeMark);
            for (size_t i = 0; i < after.size() && i < 10; ++i)
                std::fprintf(stderr, "after the close: %s\n", after[i].c_str());
            say("after-close " + std::to_string(after.size()));
        } else if (line == "count") {
            say(registered(projectors));
        }
    }
    closing = true;
    if (lateAnswer.joinable())
        lateAnswer.join();
    std::fflush(stdout);
    // The watcher may still look at the projectors: they are left to the end of the process.
    std::_Exit(0);
}
