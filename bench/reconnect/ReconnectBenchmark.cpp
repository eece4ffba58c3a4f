// The projector list while its projectors are away, against fake projectors
// that run in a peer process of their own (256 of them on
// 127.0.0.1-127.0.1.0, port 3003):
//  - Reconnect/ConnectedIdle: 256 real rows, all connected, left idle; the
//    threads alive in this process and the connects under way (sockets
//    waiting for the answer to a connect), mean and most, sampled twice a
//    second, the rows that show "Connecting", and the process's CPU time as
//    a share of one core. The baseline.
//  - Reconnect/Away: then every projector goes away for good: the peer
//    closes their connections and from then on takes no connection at those
//    addresses (a listener whose queue is kept full, so that a connect hears
//    nothing, as from a projector that is switched off). Once the rows'
//    first reconnection attempts have had their whole time-out, the same
//    figures over the same window while the rows keep trying.
// The connection time-out is 25 s, as the preferences have it by default.
// The figures end as GOAL lines (info, the baseline beside them) that
// scripts/bench.sh gathers into its table.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/reconnect/ReconnectBenchmark"'
// BENCH_RETRY_SECONDS (default 60) shortens the windows for a quick look.

#include "app/devicelist/DeviceListModel.h"
#include "app/preferences/IPreferencesModel.h"
#include "app/status/ConnectionStatus.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "bench/support/GoalTable.h"
#include "bench/support/ListWindows.h"
#include "bench/support/NoPatterns.h"
#include "bench/support/Measure.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using BenchSupport::connectedRows;
using BenchSupport::NoPatterns;
using BenchSupport::rowsShowing;
using BenchSupport::runFor;
using BenchSupport::threadsAlive;

constexpr int PROJECTORS = 256;
constexpr int CONNECTION_TIMEOUT_S = BenchSupport::ListPreferences::CONNECTION_TIMEOUT_S;

int windowSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("BENCH_RETRY_SECONDS");
    return seconds > 0 ? seconds : 60;
}

// Sockets of this network namespace that have sent a connect and wait for
// its answer (SYN_SENT); the peer makes none.
int connectsUnderWay()
{
    int count = 0;
    if (FILE* table = std::fopen("/proc/self/net/tcp", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, table)) {
            unsigned state = 0;
            if (std::sscanf(line, " %*d: %*s %*s %x", &state) == 1 && state == 0x02)
                ++count;
        }
        std::fclose(table);
    }
    return count;
}

// ---------------------------------------------------------------- the peer

// A listener at address:3003 that never takes a connection: its queue holds
// one connection of its own, so every further connect hears nothing.
bool silence(const QString& address, std::vector<int>& fds)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(DravoCommandWrapper::JSON_RPC_PORT);
    if (::inet_pton(AF_INET, qPrintable(address), &at.sin_addr) != 1)
        return false;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 0) != 0) {
        ::close(listener);
        return false;
    }
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(listener);
        ::close(filler);
        return false;
    }
    fds.push_back(listener);
    fds.push_back(filler);
    return true;
}

// The fleet until the parent's pipe closes; a byte 'o' sends it away for good.
int runPeer(int argc, char** argv, int readyFd, int commandFd)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    std::vector<int> silent;
    char byte;
    while (::read(commandFd, &byte, 1) > 0) {
        if (byte != 'o')
            continue;
        for (auto& projector : projectors) {
            projector->stopListening();
            projector->closeConnections();
        }
        for (int i = 0; i < PROJECTORS; ++i) {
            if (!silence(BenchSupport::fleetAddress(i), silent))
                std::fprintf(stderr, "peer: cannot keep %s silent\n", qPrintable(BenchSupport::fleetAddress(i)));
        }
    }
    projectors.clear();
    for (int fd : silent)
        ::close(fd);
    return 0;
}

int g_peerCommands = -1;

void tellPeer(char command)
{
    BenchSupport::tellPeer(g_peerCommands, command);
}

// ---------------------------------------------------------------- the windows

struct Figures {
    double threadsMean = -1;
    double threadsMost = -1;
    double connectsMean = -1;
    double connectsMost = -1;
    double connectingRowsMean = -1;
    double cpuPercent = -1;
};
std::map<std::string, Figures> g_figures;

Figures measureWindow(IDeviceListModel& model, int seconds)
{
    const QString connecting = ConnectionStatus::toString(ConnectionStatus::Connecting);
    const BenchSupport::ProcessUsage before = BenchSupport::ProcessUsage::now();
    double threads = 0, connects = 0, rows = 0;
    int samples = 0, mostThreads = 0, mostConnects = 0;
    for (int i = 0; i < seconds * 2; ++i) {
        runFor(500);
        const int alive = threadsAlive();
        const int trying = connectsUnderWay();
        threads += alive;
        connects += trying;
        rows += rowsShowing(model, connecting);
        ++samples;
        mostThreads = std::max(mostThreads, alive);
        mostConnects = std::max(mostConnects, trying);
    }
    const double cpu = BenchSupport::ProcessUsage::now().cpuSeconds - before.cpuSeconds;
    return Figures{threads / samples, double(mostThreads), connects / samples, double(mostConnects),
                   rows / samples, 100.0 * cpu / seconds};
}

void away(benchmark::State& state)
{
    BenchSupport::ListPreferences preferences;
    NoPatterns patterns;
    const int seconds = windowSeconds();
    for (auto _ : state) {
        DeviceListModel model(&preferences, &patterns);
        for (int i = 0; i < PROJECTORS; ++i)
            model.addEntry(BenchSupport::fleetAddress(i), true);
        if (!BenchSupport::waitUntil([&] { return connectedRows(model) == PROJECTORS; }, 60000)) {
            state.SkipWithError("not every projector connected");
            break;
        }
        runFor(1000);
        const Figures connected = measureWindow(model, seconds);
        g_figures["Reconnect/ConnectedIdle"] = connected;

        tellPeer('o');
        if (!BenchSupport::waitUntil([&] { return connectedRows(model) == 0; }, 30000)) {
            state.SkipWithError("the rows did not see their projectors go");
            break;
        }
        // The one immediate reconnection of each row runs its whole time-out.
        runFor((CONNECTION_TIMEOUT_S + 7) * 1000);
        const Figures gone = measureWindow(model, seconds);
        g_figures["Reconnect/Away"] = gone;
        state.SetIterationTime(gone.cpuPercent * seconds / 100.0);
        state.counters["threads_connected"] = connected.threadsMean;
        state.counters["threads_away"] = gone.threadsMean;
        state.counters["cpu_percent_connected"] = connected.cpuPercent;
        state.counters["cpu_percent_away"] = gone.cpuPercent;
    }
    BenchSupport::waitUntil([] { return false; }, 500);
}

BENCHMARK(away)->Name("Reconnect/Away")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void printGoals()
{
    const Figures& connected = g_figures["Reconnect/ConnectedIdle"];
    const Figures& gone = g_figures["Reconnect/Away"];
    BenchSupport::GoalTable table;
    const std::string window = std::to_string(windowSeconds()) + " s";
    table.info("retry-away", "256 rows whose projectors never answer, " + window + ": threads alive, mean",
               gone.threadsMean, "");
    table.info("retry-away", "the same: threads alive, most", gone.threadsMost, "");
    table.info("retry-away", "the same: connects under way, mean", gone.connectsMean, "");
    table.info("retry-away", "the same: connects under way, most", gone.connectsMost, "");
    table.info("retry-away", "the same: rows showing Connecting, mean", gone.connectingRowsMean, "");
    table.info("retry-away", "the same: CPU of the process, % of one core", gone.cpuPercent, "%");
    table.info("retry-away", "baseline, 256 idle connected rows: threads alive, mean", connected.threadsMean, "");
    table.info("retry-away", "baseline: threads alive, most", connected.threadsMost, "");
    table.info("retry-away", "baseline: connects under way, mean", connected.connectsMean, "");
    table.info("retry-away", "baseline: CPU of the process, % of one core", connected.cpuPercent, "%");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithPeer(
        argc, argv, [&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); },
        &g_peerCommands, printGoals);
}
