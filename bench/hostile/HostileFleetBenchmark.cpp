// The projector list against a fleet that sends more than it should, with
// the fake projectors in a peer process of their own (32 of them on
// 127.0.0.1-127.0.0.32, port 3003):
//  - Hostile/OrdinaryFleet: every projector sends an ordinary host name and
//    one a list of 20 test patterns; the resident memory once they are in.
//  - Hostile/LongTexts: then every projector sends a host name of 1 MB
//    (three times) and one a list of 20,000 test patterns; the GUI thread's
//    longest stall meanwhile (goal at most 100 ms) and the resident memory
//    grown past the ordinary fleet's (goal at most 50 MB), with the allocator
//    set up as the program sets it up (its arenas bounded).
// The figures end as GOAL lines that scripts/bench.sh gathers into its table.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/hostile/HostileFleetBenchmark"'

#include "app/devicelist/DeviceListModel.h"
#include "app/testpatterns/TestPatternModel.h"
#include "app/wrapper/ProjectorInput.h"
#include "bench/support/BenchPreferences.h"
#include "bench/support/FleetAnswers.h"
#include "bench/support/GoalTable.h"
#include "bench/support/Measure.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/StallMeter.h"
#include "bench/support/WaitUntil.h"
#include "platform/system/HeapRelease.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int PROJECTORS = 32;
constexpr int LONG_NAME_BYTES = 1 << 20;
constexpr int LONG_NAME_ROUNDS = 3;
constexpr int LONG_LIST_LENGTH = 20000;
constexpr int ORDINARY_LIST_LENGTH = 20;
constexpr double STALL_GOAL_MS = 100.0;
constexpr double GROWTH_GOAL_MB = 50.0;

void runFor(int milliseconds)
{
    QEventLoop window;
    QTimer::singleShot(milliseconds, &window, &QEventLoop::quit);
    window.exec();
}

// Waits for pred in the event loop, looking every 10 ms, without spinning:
// the GUI thread's own time stays what the list costs.
template <typename Pred>
bool waitIdly(Pred pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        runFor(10);
    }
    return true;
}

// ---------------------------------------------------------------- the peer

using BenchSupport::hostName;

Json::Value patternList(int length)
{
    Json::Value params;
    params["code"] = "ITP";
    Json::Value& items = params["list"];
    for (int i = 0; i < length; ++i) {
        Json::Value item;
        item["idx"] = i + 1;
        item["text"] = "Test pattern " + std::to_string(i + 1);
        item["icon"] = "pattern" + std::to_string(i + 1);
        items.append(item);
    }
    return params;
}

// The fleet until the parent's pipe closes; 'o' sends the ordinary values,
// 'h' the long ones.
int runPeer(int argc, char** argv, int readyFd, int commandFd)
{
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(commandFd, &byte, 1) > 0) {
        if (byte == 'o') {
            for (size_t i = 0; i < projectors.size(); ++i)
                projectors[i]->notify("control:notify", hostName("Projector " + std::to_string(i + 1)));
            projectors.front()->notify("control:notify", patternList(ORDINARY_LIST_LENGTH));
        } else if (byte == 'h') {
            const Json::Value longName = hostName(std::string(LONG_NAME_BYTES, 'n'));
            projectors.front()->notify("control:notify", patternList(LONG_LIST_LENGTH));
            for (int round = 0; round < LONG_NAME_ROUNDS; ++round) {
                for (auto& projector : projectors)
                    projector->notify("control:notify", longName);
            }
        }
    }
    return 0;
}

int g_peerCommands = -1;

void tellPeer(char command)
{
    BenchSupport::tellPeer(g_peerCommands, command);
}

// ---------------------------------------------------------------- the list

struct Figures {
    double ordinaryStallMs = -1;
    double longStallMs = -1;
    double ordinaryResident = -1;
    double growthMb = -1;
    double longGuiCpuMs = -1;
    double namesCut = -1;
    double patternRows = -1;
} g_figures;

bool allConnected(IDeviceListModel& model)
{
    int up = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        up += model.item(i, 0)->data(IDeviceListModel::role_ReconnectionState).toInt() == DeviceListModel::Connected;
    return up == PROJECTORS;
}

int namesOfLength(IDeviceListModel& model, int length)
{
    int count = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        count += model.item(i, 0)->data(IDeviceListModel::role_Name).toString().size() == length;
    return count;
}

void hostileFleet(benchmark::State& state)
{
    BenchSupport::BenchPreferences preferences;
    TestPatternModel* patterns = TestPatternModel::getInstance();
    for (auto _ : state) {
        DeviceListModel model(&preferences, patterns);
        for (int i = 0; i < PROJECTORS; ++i)
            model.addEntry(BenchSupport::fleetAddress(i), true);
        if (!BenchSupport::waitUntil([&] { return allConnected(model); }, 60000)) {
            state.SkipWithError("not every projector connected");
            break;
        }
        runFor(1000);

        BenchSupport::StallMeter meter;
        meter.start();
        tellPeer('o');
        waitIdly([&] { return namesOfLength(model, 11) + namesOfLength(model, 12) == PROJECTORS; }, 20000);
        runFor(2000);
        g_figures.ordinaryStallMs = meter.stop();
        g_figures.ordinaryResident = BenchSupport::residentBytes();

        const auto start = std::chrono::steady_clock::now();
        const double guiBefore = BenchSupport::threadCpuSeconds() * 1e3;
        meter.start();
        tellPeer('h');
        const bool in = waitIdly(
            [&] {
                return namesOfLength(model, ProjectorInput::MAX_TEXT_LENGTH) == PROJECTORS
                       && patterns->rowCount() >= ProjectorInput::MAX_LIST_LENGTH;
            },
            60000);
        runFor(3000); // the later rounds of names, the saves and the thumbnail queue
        g_figures.longStallMs = meter.stop();
        g_figures.longGuiCpuMs = BenchSupport::threadCpuSeconds() * 1e3 - guiBefore;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!in)
            state.SkipWithError("the long values did not arrive");
        // Memory given back counts as no growth.
        g_figures.growthMb = std::max(0.0, (BenchSupport::residentBytes() - g_figures.ordinaryResident) / (1024.0 * 1024.0));
        g_figures.namesCut = namesOfLength(model, ProjectorInput::MAX_TEXT_LENGTH);
        g_figures.patternRows = patterns->rowCount();
        state.counters["longest_stall_ms"] = g_figures.longStallMs;
        state.counters["resident_growth_mb"] = g_figures.growthMb;
    }
    BenchSupport::waitUntil([] { return false; }, 500);
}

BENCHMARK(hostileFleet)->Name("Hostile/LongTexts")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printGoals()
{
    BenchSupport::GoalTable goals;
    const Figures& f = g_figures;
    goals.add("hostile-stall", "32 projectors, 1 MB names x3, one with 20,000 patterns: GUI thread's longest stall",
              f.longStallMs, "ms", true, STALL_GOAL_MS);
    goals.info("hostile-stall", "GUI thread's CPU time over that window (about 4 s)", f.longGuiCpuMs, "ms");
    goals.info("hostile-stall", "baseline: the same fleet with ordinary names and 20 patterns", f.ordinaryStallMs, "ms");
    goals.add("hostile-memory", "resident memory grown past the fleet with ordinary names", f.growthMb, "MB", true,
              GROWTH_GOAL_MB);
    goals.info("hostile-memory", "rows whose name was cut to the bound", f.namesCut, "");
    goals.info("hostile-memory", "test-pattern rows kept", f.patternRows, "");
    goals.print();
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator set up as the program sets it up.
    PlatformSystem::boundHeapArenas();
    // The peer first, before this process has any thread.
    BenchSupport::PeerProcess peer;
    if (!peer.start([&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); }))
        return 1;
    g_peerCommands = peer.commandFd();
    {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printGoals();
    }
    peer.stop();
    return 0;
}
