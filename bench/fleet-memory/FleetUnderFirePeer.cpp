// The fleet of the long-run memory benchmark, in a process of its own: 256
// fake projectors on 127.0.0.1-127.0.1.0, port 3003, each of one kind:
//
//   1-64     flap: every FLAP_PERIOD_S (staggered) they drop their
//            connections and stop listening for FLAP_DOWN_S
//   65-96    send a 1 MB host name with their first answer and again every
//            NAME_PERIOD_S
//   97-128   take an upgrade file over HTTP and run an installer that
//            never finishes
//   129-144  take connections and never answer anything
//   145-160  every HANG_PERIOD_S (staggered) hold every answer for
//            HANG_S, then give them all
//   161-256  answer everything
//
//   FleetUnderFirePeer
//
// Prints "ready" once every projector listens, and ends when standard input
// closes.

#include "bench/support/FleetAnswers.h"
#include "bench/support/ProjectorFleet.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using BenchSupport::hostName;

constexpr int PROJECTORS = 256;
constexpr int FLAPPING = 64;
constexpr int LONG_NAMES = 32;
constexpr int INSTALLING = 32;
constexpr int SILENT = 16;
constexpr int HANGING = 16;
constexpr int FIRST_LONG_NAME = FLAPPING;
constexpr int FIRST_INSTALLING = FIRST_LONG_NAME + LONG_NAMES;
constexpr int FIRST_SILENT = FIRST_INSTALLING + INSTALLING;
constexpr int FIRST_HANGING = FIRST_SILENT + SILENT;
constexpr int LONG_NAME_BYTES = 1 << 20;
constexpr int FLAP_PERIOD_S = 30;
constexpr int FLAP_DOWN_S = 5;
constexpr int NAME_PERIOD_S = 30;
constexpr int HANG_PERIOD_S = 180;
constexpr int HANG_S = 60;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    const std::string longName(LONG_NAME_BYTES, 'n');
    for (int i = FIRST_LONG_NAME; i < FIRST_INSTALLING; ++i)
        BenchSupport::reportHostNameWhenWatched(*projectors[size_t(i)], longName);
    for (int i = FIRST_INSTALLING; i < FIRST_SILENT; ++i) {
        FakeProjector& projector = *projectors[size_t(i)];
        if (!BenchSupport::startWebServer(projector))
            return 1;
        BenchSupport::installForever(projector);
    }
    for (int i = FIRST_SILENT; i < FIRST_HANGING; ++i) {
        FakeProjector& projector = *projectors[size_t(i)];
        projector.on("control:addListener", Reply::silent());
        projector.on("status:addListener", Reply::silent());
        projector.on("removeAllListeners", Reply::silent());
        projector.setDefaultReply(Reply::silent());
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::atomic<bool> stop{false};
    // The projectors serve on threads of their own; this one acts on the
    // clock, once a second.
    std::thread clock([&] {
        const Reply answer = Reply::result(Json::Value(Json::objectValue));
        for (int second = 1; !stop; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int i = 0; i < FLAPPING; ++i) {
                FakeProjector& projector = *projectors[size_t(i)];
                const int phase = (second + i) % FLAP_PERIOD_S;
                if (phase == 0) {
                    projector.stopListening();
                    projector.closeConnections();
                } else if (phase == FLAP_DOWN_S) {
                    projector.startListening();
                }
            }
            if (second % NAME_PERIOD_S == 0) {
                for (int i = FIRST_LONG_NAME; i < FIRST_INSTALLING; ++i)
                    projectors[size_t(i)]->notify("control:notify", hostName(longName));
            }
            for (int i = FIRST_HANGING; i < FIRST_HANGING + HANGING; ++i) {
                FakeProjector& projector = *projectors[size_t(i)];
                const int phase = (second + 10 * (i - FIRST_HANGING)) % HANG_PERIOD_S;
                if (phase == 0) {
                    projector.on("control:addListener", Reply::hold());
                    projector.on("status:addListener", Reply::hold());
                    projector.setDefaultReply(Reply::hold(answer));
                } else if (phase == HANG_S) {
                    projector.on("control:addListener", Reply::result(true));
                    projector.on("status:addListener", Reply::result(true));
                    projector.setDefaultReply(answer);
                    projector.releaseAllHeld();
                }
            }
            // What the projectors record would grow with the run.
            if (second % 10 == 0) {
                for (const auto& projector : projectors)
                    projector->clearRecordings();
            }
        }
    });
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    stop = true;
    clock.join();
    return 0;
}
