// The fleet of the program-level hostile-fleet benchmark, in a process of its
// own: 32 fake projectors on 127.0.0.1-127.0.0.32, port 3003 (8 on
// 127.0.0.1-127.0.0.8 for the refusing fleets).
//
//   HostileFleetPeer ordinary|hostile|short-refusals|long-refusals
//
// Each projector sends its host name, "Projector N" but for the hostile
// fleet's 1 MB of text, first with its answer to the program's host-name
// watch, as a projector reports the current value of what is watched. The
// refusing fleets refuse every request but the watches' with "Not Powered
// On", the one with long refusals followed by 4 MB of text. Prints "ready"
// once every projector listens and "connected" once every one has been asked
// to report its host name (the program has connected to each and set its
// watches). A line "go" on standard input then makes each projector of the
// ordinary and the hostile fleet send its host name three times more, and
// prints "sent" when the last name has been handed to the sockets; the
// refusing fleets wait instead until each projector has been sent the time,
// and print "sent" then. Ends when standard input closes.

#include "bench/support/FleetAnswers.h"
#include "bench/support/ProjectorFleet.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int PROJECTORS = 32;
constexpr int REFUSING_PROJECTORS = 8;
constexpr int LONG_NAME_BYTES = 1 << 20;
constexpr int LONG_REFUSAL_BYTES = 4 << 20;
constexpr int ROUNDS = 3;

using BenchSupport::hostName;

std::string nameOf(bool hostile, int index)
{
    return hostile ? std::string(LONG_NAME_BYTES, 'n') : "Projector " + std::to_string(index + 1);
}

// Every request but the watches' is refused, at length or briefly.
void refuseAllButTheWatches(Belvane::Testing::FakeProjector& projector, bool atLength)
{
    using Belvane::Testing::Reply;
    projector.setDefaultReply(
        Reply::error(1, "Not Powered On" + (atLength ? std::string(LONG_REFUSAL_BYTES, 'x') : std::string())));
}

bool sentTheTime(const Belvane::Testing::FakeProjector& projector)
{
    for (const auto& request : projector.requests("control:set")) {
        if (request.code == "TMD+TIME")
            return true;
    }
    return false;
}

bool listensForHostName(const Belvane::Testing::FakeProjector& projector)
{
    for (const auto& request : projector.requests("control:addListener")) {
        if (request.code == "NET+HOST")
            return true;
    }
    return false;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const bool hostile = argc > 1 && std::strcmp(argv[1], "hostile") == 0;
    const bool longRefusals = argc > 1 && std::strcmp(argv[1], "long-refusals") == 0;
    const bool shortRefusals = argc > 1 && std::strcmp(argv[1], "short-refusals") == 0;
    if (argc < 2 || (!hostile && !longRefusals && !shortRefusals && std::strcmp(argv[1], "ordinary") != 0)) {
        std::fprintf(stderr, "usage: %s ordinary|hostile|short-refusals|long-refusals\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const bool setsTime = longRefusals || shortRefusals;
    const int count = setsTime ? REFUSING_PROJECTORS : PROJECTORS;
    const auto projectors = BenchSupport::startFleet(count);
    if (projectors.empty())
        return 1;
    for (int i = 0; i < count; ++i) {
        if (setsTime)
            refuseAllButTheWatches(*projectors[size_t(i)], longRefusals);
        BenchSupport::reportHostNameWhenWatched(*projectors[size_t(i)], nameOf(hostile, i));
    }
    say("ready");

    // The projectors serve on threads of their own; this one only watches.
    for (;;) {
        int listening = 0;
        for (const auto& projector : projectors)
            listening += listensForHostName(*projector);
        if (listening == count)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    say("connected");

    std::string line;
    while (std::getline(std::cin, line) && line != "go") {
    }
    if (line == "go" && setsTime) {
        for (const auto& projector : projectors) {
            while (!sentTheTime(*projector))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        say("sent");
    } else if (line == "go") {
        for (int round = 0; round < ROUNDS; ++round) {
            for (int i = 0; i < PROJECTORS; ++i)
                projectors[size_t(i)]->notify("control:notify", hostName(nameOf(hostile, i)));
        }
        say("sent");
    }
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
