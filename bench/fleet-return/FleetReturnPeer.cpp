// The fleet of the fleet-return benchmark, in a process of its own: 256 fake
// projectors on 127.0.0.1-127.0.1.0, port 3003, that answer every request
// and every watch registration as the plain fleet does, and that drop out
// together and come back on the script's word, as a fleet behind a
// restarting switch does.
//
//   FleetReturnPeer
//
// Prints "ready" once every projector listens and "subscribed 0" once the
// program has connected to every one and registered all its watches on
// that connection. Lines on standard input:
//  - "drop": every projector stops accepting (a connect is refused) and
//    then closes its open connection; prints "dropped N" (N counts the
//    drops);
//  - "return": every projector accepts again; prints "returned N", then
//    "subscribed N" once every projector has a
//    connection newer than the drop, open, with all its watches registered.
// Ends when standard input closes.

#include "bench/support/PeerLines.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/WatchRegistrations.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Belvane::Testing::FakeProjector;
using BenchSupport::say;

namespace {

constexpr int PROJECTORS = 256;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    say("ready");

    // The connections each projector had accepted when it last dropped: only
    // a newer one counts as the program's return.
    std::mutex mutex;
    std::vector<int> acceptedAtDrop(PROJECTORS, 0);
    const auto returned = [&](size_t i) {
        std::lock_guard<std::mutex> lock(mutex);
        return projectors[i]->acceptedConnections() > acceptedAtDrop[i] && BenchSupport::watchesStand(*projectors[i]);
    };
    const auto allReturned = [&] {
        for (size_t i = 0; i < projectors.size(); ++i) {
            if (!returned(i))
                return false;
        }
        return true;
    };
    // The watching thread follows the rounds: round N is awaited once the
    // Nth drop has been made.
    std::atomic<int> drops{0};
    std::atomic<bool> back{true};
    std::thread watcher([&] {
        for (int round = 0;; ++round) {
            BenchSupport::waitFor([&] { return drops == round && back; });
            BenchSupport::waitFor([&] { return drops != round || allReturned(); });
            if (drops == round)
                say("subscribed " + std::to_string(round));
        }
    });
    watcher.detach();

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "drop") {
            back = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (size_t i = 0; i < projectors.size(); ++i)
                    acceptedAtDrop[i] = projectors[i]->acceptedConnections();
            }
            // Nothing accepts any more before any connection goes, so the
            // program's first attempt after the drop is refused.
            for (const auto& projector : projectors)
                projector->stopListening();
            for (const auto& projector : projectors)
                projector->closeConnections();
            ++drops;
            say("dropped " + std::to_string(drops));
        } else if (line == "return") {
            for (const auto& projector : projectors) {
                if (!projector->startListening())
                    std::fprintf(stderr, "peer: %s does not listen again\n", projector->addressStd().c_str());
            }
            back = true;
            say("returned " + std::to_string(drops));
        }
    }
    std::fflush(stdout);
    // The watcher may still look at the projectors: they are left to the end of the process.
    std::_Exit(0);
}
