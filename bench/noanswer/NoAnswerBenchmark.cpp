// The projector list while its projectors take connections and answer
// nothing (their control service hangs; their network still answers ping),
// against fake projectors that run in a peer process of their own (256 of
// them on 127.0.0.1-127.0.1.0, port 3003):
//  - NoAnswer/ConnectedIdle: 256 real rows, all connected to projectors that
//    answer, left idle. The baseline.
//  - NoAnswer/Hung: the list goes, every projector stops answering (it still
//    takes connections and reads what it is sent), and 256 new rows are
//    made. Over the window from their making: the threads alive in this
//    process, the connects under way (sockets waiting for the answer to a
//    connect) and the connections open to the projectors, mean and most,
//    sampled twice a second; the process's CPU time as a share of one core;
//    the rows that show Connected at the end; and the log lines (at Info
//    and above, as the log is written by default) per minute after the
//    first minute.
// The connection time-out is 25 s, as the preferences have it by default.
// The figures end as GOAL lines that scripts/bench.sh gathers into its table.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/noanswer/NoAnswerBenchmark"'
// BENCH_NOANSWER_SECONDS (default 120, at least 70) shortens the windows for a
// quick look.

#include "app/devicelist/DeviceListModel.h"
#include "app/preferences/IPreferencesModel.h"
#include "app/status/ConnectionStatus.h"
#include "bench/support/GoalTable.h"
#include "bench/support/ListWindows.h"
#include "bench/support/Measure.h"
#include "bench/support/NoPatterns.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using BenchSupport::connectedRows;
using BenchSupport::NoPatterns;
using BenchSupport::rowsShowing;
using BenchSupport::runFor;
using BenchSupport::threadsAlive;
using Belvane::Testing::Reply;

constexpr int PROJECTORS = 256;

int windowSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("BENCH_NOANSWER_SECONDS");
    return seconds > 0 ? std::max(seconds, 70) : 120;
}

// Sockets of this network namespace to port 3003, by state: 0x02 a connect
// waiting for its answer, 0x01 an open connection (the peer's ends are
// counted apart: their local port is 3003).
int socketsToProjectors(unsigned wanted)
{
    int count = 0;
    if (FILE* table = std::fopen("/proc/self/net/tcp", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, table)) {
            unsigned remotePort = 0, state = 0;
            if (std::sscanf(line, " %*d: %*x:%*x %*x:%x %x", &remotePort, &state) == 2 && state == wanted
                && remotePort == DravoCommandWrapper::JSON_RPC_PORT)
                ++count;
        }
        std::fclose(table);
    }
    return count;
}

// ---------------------------------------------------------------- the peer

// The fleet until the parent's pipe closes; a byte 'h' hangs every
// projector's control service for good: it takes connections and reads, and
// answers nothing.
int runPeer(int argc, char** argv, int readyFd, int commandFd)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(commandFd, &byte, 1) > 0) {
        if (byte != 'h')
            continue;
        for (auto& projector : projectors) {
            for (const char* method : {"control:addListener", "status:addListener", "removeAllListeners"})
                projector->on(method, Reply::silent());
            projector->setDefaultReply(Reply::silent());
        }
    }
    projectors.clear();
    return 0;
}

int g_peerCommands = -1;

// ---------------------------------------------------------------- the windows

struct Figures {
    double threadsMean = -1;
    double threadsMost = -1;
    double connectsMean = -1;
    double connectsMost = -1;
    double openMean = -1;
    double openMost = -1;
    double cpuPercent = -1;
    double connectedAtEnd = -1;
    double linesPerMinute = -1; // after the first minute
};
std::map<std::string, Figures> g_figures;

Figures measureWindow(IDeviceListModel& model, const LogCapture& log, int seconds)
{
    const BenchSupport::ProcessUsage before = BenchSupport::ProcessUsage::now();
    double threads = 0, connects = 0, open = 0;
    int samples = 0, mostThreads = 0, mostConnects = 0, mostOpen = 0;
    size_t linesAfterFirstMinute = 0;
    for (int i = 0; i < seconds * 2; ++i) {
        runFor(500);
        if (i == 119)
            linesAfterFirstMinute = log.lines().size();
        const int alive = threadsAlive();
        const int trying = socketsToProjectors(0x02);
        const int standing = socketsToProjectors(0x01);
        threads += alive;
        connects += trying;
        open += standing;
        ++samples;
        mostThreads = std::max(mostThreads, alive);
        mostConnects = std::max(mostConnects, trying);
        mostOpen = std::max(mostOpen, standing);
    }
    const double cpu = BenchSupport::ProcessUsage::now().cpuSeconds - before.cpuSeconds;
    Figures figures{threads / samples, double(mostThreads), connects / samples, double(mostConnects),
                    open / samples,    double(mostOpen),    100.0 * cpu / seconds};
    figures.connectedAtEnd = rowsShowing(model, ConnectionStatus::toString(ConnectionStatus::Connected));
    figures.linesPerMinute = double(log.lines().size() - linesAfterFirstMinute) * 60.0 / (seconds - 60);
    return figures;
}

void hung(benchmark::State& state)
{
    BenchSupport::ListPreferences preferences;
    NoPatterns patterns;
    const int seconds = windowSeconds();
    for (auto _ : state) {
        LogCapture log(QsLogging::InfoLevel);
        {
            DeviceListModel model(&preferences, &patterns);
            for (int i = 0; i < PROJECTORS; ++i)
                model.addEntry(BenchSupport::fleetAddress(i), true);
            if (!BenchSupport::waitUntil([&] { return connectedRows(model) == PROJECTORS; }, 60000)) {
                state.SkipWithError("not every projector connected");
                break;
            }
            runFor(1000);
            log.clear();
            g_figures["NoAnswer/ConnectedIdle"] = measureWindow(model, log, seconds);
        }
        runFor(2000);
        BenchSupport::tellPeer(g_peerCommands, 'h');
        runFor(1000);
        log.clear();
        DeviceListModel model(&preferences, &patterns);
        for (int i = 0; i < PROJECTORS; ++i)
            model.addEntry(BenchSupport::fleetAddress(i), true);
        const Figures figures = measureWindow(model, log, seconds);
        g_figures["NoAnswer/Hung"] = figures;
        state.SetIterationTime(figures.cpuPercent * seconds / 100.0);
        state.counters["connected_at_end"] = figures.connectedAtEnd;
        state.counters["lines_per_minute"] = figures.linesPerMinute;
        state.counters["threads_hung"] = figures.threadsMean;
        state.counters["cpu_percent_hung"] = figures.cpuPercent;
    }
    BenchSupport::waitUntil([] { return false; }, 500);
}

BENCHMARK(hung)->Name("NoAnswer/Hung")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printGoals()
{
    const Figures& idle = g_figures["NoAnswer/ConnectedIdle"];
    const Figures& hung = g_figures["NoAnswer/Hung"];
    BenchSupport::GoalTable table;
    const std::string window = std::to_string(windowSeconds()) + " s";
    const std::string goal = "no-answer";
    table.add(goal, "256 rows whose projectors accept and never answer, " + window + ": rows showing Connected at the end",
              hung.connectedAtEnd, "", true, 0);
    table.add(goal, "the same: log lines per minute after the first minute", hung.linesPerMinute, "", true,
              2 * PROJECTORS);
    table.info(goal, "the same: connects under way, mean", hung.connectsMean, "");
    table.info(goal, "the same: connects under way, most", hung.connectsMost, "");
    table.info(goal, "the same: connections open, mean", hung.openMean, "");
    table.info(goal, "the same: connections open, most", hung.openMost, "");
    table.info(goal, "the same: threads alive, mean", hung.threadsMean, "");
    table.info(goal, "the same: threads alive, most", hung.threadsMost, "");
    table.info(goal, "the same: CPU of the process, % of one core", hung.cpuPercent, "%");
    table.info(goal, "baseline, 256 idle answering rows: rows showing Connected at the end", idle.connectedAtEnd, "");
    table.info(goal, "baseline: log lines per minute after the first minute", idle.linesPerMinute, "");
    table.info(goal, "baseline: connections open, mean", idle.openMean, "");
    table.info(goal, "baseline: threads alive, mean", idle.threadsMean, "");
    table.info(goal, "baseline: threads alive, most", idle.threadsMost, "");
    table.info(goal, "baseline: CPU of the process, % of one core", idle.cpuPercent, "%");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithPeer(
        argc, argv, [&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); },
        &g_peerCommands, printGoals);
}
