// The fleet of the program-at-rest benchmark, in a process of its own: two
// fake projectors on 127.0.0.1 and 127.0.0.2, port 3003, each with its web
// server on port 80, whose upgrades end well: each takes the upload, reports
// its installer under way once and finished after that, and takes the
// reboot that follows.
//
//   RestingFleetPeer
//
// Prints "ready" once both listen, "connected" once the program has set its
// watches on both, and "upgraded" once both have been told to reboot. Ends
// when standard input closes.

#include "bench/support/FleetAnswers.h"
#include "bench/support/ProjectorFleet.h"
#include "tests/support/InstallerStatus.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;

namespace {

constexpr int PROJECTORS = 2;

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool every(const std::vector<std::unique_ptr<FakeProjector>>& projectors,
           const std::function<bool(const FakeProjector&)>& holds)
{
    for (const auto& projector : projectors) {
        if (!holds(*projector))
            return false;
    }
    return true;
}

void waitFor(const std::function<bool()>& holds)
{
    while (!holds())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    for (const auto& projector : projectors) {
        if (!BenchSupport::startWebServer(*projector))
            return 1;
        projector->on("installer:getUploadPath", Reply::result("upload/firmware"));
        projector->onHttp("POST", "/upload/firmware", HttpResponse::ok());
        // Under way at the first look, finished at every one after it.
        auto polls = std::make_shared<std::atomic<int>>(0);
        projector->on("installer:getStatus", Reply::resultOf([polls](const Json::Value&) {
            return ++*polls == 1 ? Belvane::Testing::installerStillRunning() : Belvane::Testing::installerDone();
        }));
        projector->on("installer:reboot", Reply::result(0));
    }
    say("ready");

    // The projectors serve on threads of their own; this one only watches.
    std::thread watcher([&] {
        waitFor([&] {
            return every(projectors, [](const FakeProjector& p) { return !p.requests("status:addListener").empty(); });
        });
        say("connected");
        waitFor([&] {
            return every(projectors, [](const FakeProjector& p) { return !p.requests("installer:reboot").empty(); });
        });
        say("upgraded");
    });
    watcher.detach();

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    std::fflush(stdout);
    // The watcher may still look at the projectors: they are left to the end of the process.
    std::_Exit(0);
}
