// The heartbeat of 256 connected projectors: 256 command wrappers on one
// heartbeat thread, connected to fake projectors on 127.0.0.1-127.0.1.0
// (port 3003) that run in a peer process of their own, kept for 60 s. What
// is measured is the CPU time of this process and of the programs it starts,
// as a share of one core, against the goal of 5 %:
//  - Heartbeat/IcmpSocket: the heartbeat as the application runs it, through
//    an ICMP socket where the system grants one;
//  - Heartbeat/PingProgram (baseline, the same pings): one "ping" program run
//    per ping;
//  - Heartbeat/None: the same 256 connections without a heartbeat, the part
//    of the cost that is not the heartbeat's.
// Every run checks the outcomes: every projector answers, so no connection
// error may appear.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/heartbeat/HeartbeatBenchmark"'
// BENCH_HEARTBEAT_SECONDS shortens the 60 s window for a quick look.

#include "app/wrapper/DravoCommandWrapper.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/WaitUntil.h"
#include "platform/system/HeartbeatPinger.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMetaObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using PlatformSystem::HeartbeatPinger;

namespace {

constexpr int PROJECTORS = 256;
constexpr int GOAL_PERCENT = 5;

// 127.0.0.1 ... 127.0.0.255, 127.0.1.0
QString addressOf(int index)
{
    return BenchSupport::fleetAddress(index);
}

int windowSeconds()
{
    const QByteArray text = qgetenv("BENCH_HEARTBEAT_SECONDS");
    const int seconds = text.isEmpty() ? 60 : text.toInt();
    return seconds > 0 ? seconds : 60;
}

// ---------------------------------------------------------------- the peer

// The 256 fake projectors, in a process of their own, until the parent's
// pipe closes.
int runPeer(int argc, char** argv, int readyFd, int stopFd)
{
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(stopFd, &byte, 1) > 0) {
    }
    return 0;
}

// ---------------------------------------------------------------- CPU time

double cpuSeconds()
{
    auto seconds = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

struct Outcome {
    double cpuSeconds = 0;
    double cpuPercent = 0;
    quint64 pings = 0;
    int errors = 0;
};
std::map<std::string, Outcome> g_outcomes;

// ---------------------------------------------------------------- one run

void heartbeatOf256(benchmark::State& state, const char* name, bool withHeartbeat, HeartbeatPinger::Method method)
{
    HeartbeatPinger::setMethod(method);
    for (auto _ : state) {
        QThread heartbeat;
        heartbeat.start();
        std::vector<std::unique_ptr<DravoCommandWrapper>> wrappers;
        int connected = 0;
        int errors = 0;
        for (int i = 0; i < PROJECTORS; ++i) {
            auto wrapper = std::make_unique<DravoCommandWrapper>(nullptr, withHeartbeat ? &heartbeat : nullptr);
            wrapper->setUrl(addressOf(i));
            QObject::connect(wrapper.get(), &DravoCommandWrapper::connectionStateChanged,
                             [&](QString, ConnectionStatus::StatusEnum s) {
                                 if (s == ConnectionStatus::Connected)
                                     ++connected;
                                 else if (s == ConnectionStatus::ConnectionError)
                                     ++errors;
                             });
            wrapper->establishConnection(10);
            wrappers.push_back(std::move(wrapper));
        }
        if (!BenchSupport::waitUntil([&] { return connected == PROJECTORS || errors > 0; }, 60000)
            || errors > 0) {
            state.SkipWithError("not every projector connected");
            break;
        }

        // The window is an idle event loop: this thread costs nothing but its events.
        const double cpuBefore = cpuSeconds();
        const int seconds = windowSeconds();
        {
            QEventLoop window;
            QTimer::singleShot(seconds * 1000, &window, &QEventLoop::quit);
            window.exec();
        }
        const double cpu = cpuSeconds() - cpuBefore;
        state.SetIterationTime(cpu);

        quint64 pings = 0;
        if (withHeartbeat) {
            QObject probe;
            probe.moveToThread(&heartbeat);
            QMetaObject::invokeMethod(
                &probe, [&] { pings = HeartbeatPinger::forCurrentThread()->sentCount(); },
                Qt::BlockingQueuedConnection);
        }
        Outcome& outcome = g_outcomes[name];
        outcome.cpuSeconds = cpu;
        outcome.cpuPercent = 100.0 * cpu / seconds;
        outcome.pings = pings;
        outcome.errors = errors;
        state.counters["cpu_percent_of_one_core"] = outcome.cpuPercent;
        state.counters["pings"] = double(pings);
        state.counters["connection_errors"] = errors;

        wrappers.clear();
        heartbeat.quit();
        heartbeat.wait();
        BenchSupport::waitUntil([] { return false; }, 500);
    }
}

void none(benchmark::State& state)
{
    heartbeatOf256(state, "Heartbeat/None", false, HeartbeatPinger::Method::Automatic);
}

void icmpSocket(benchmark::State& state)
{
    heartbeatOf256(state, "Heartbeat/IcmpSocket", true, HeartbeatPinger::Method::Automatic);
}

void pingProgram(benchmark::State& state)
{
    heartbeatOf256(state, "Heartbeat/PingProgram", true, HeartbeatPinger::Method::Program);
}

BENCHMARK(none)->Name("Heartbeat/None")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(icmpSocket)->Name("Heartbeat/IcmpSocket")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pingProgram)->Name("Heartbeat/PingProgram")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU milliseconds per ping beyond what the connections cost without a heartbeat.
double msPerPing(const Outcome& outcome, const Outcome* idle)
{
    if (outcome.pings == 0)
        return 0;
    return 1000.0 * (outcome.cpuSeconds - (idle ? idle->cpuSeconds : 0.0)) / double(outcome.pings);
}

void printSummary(const BenchSupport::RatioReporter& reporter)
{
    const auto socket = g_outcomes.find("Heartbeat/IcmpSocket");
    const auto program = g_outcomes.find("Heartbeat/PingProgram");
    const auto idle = g_outcomes.find("Heartbeat/None");
    const Outcome* idleOutcome = idle != g_outcomes.end() ? &idle->second : nullptr;
    if (socket != g_outcomes.end()) {
        std::printf("heartbeat of %d projectors over %d s: %.2f %% of one core (goal < %d %%: %s), "
                    "%llu pings, %.3f ms CPU per ping, %d connection errors\n",
                    PROJECTORS, windowSeconds(), socket->second.cpuPercent, GOAL_PERCENT,
                    socket->second.cpuPercent < GOAL_PERCENT ? "met" : "missed",
                    static_cast<unsigned long long>(socket->second.pings), msPerPing(socket->second, idleOutcome),
                    socket->second.errors);
    }
    if (program != g_outcomes.end()) {
        std::printf("baseline, one ping program per ping: %.2f %% of one core, %llu pings, %.3f ms CPU per ping, "
                    "%d connection errors\n",
                    program->second.cpuPercent, static_cast<unsigned long long>(program->second.pings),
                    msPerPing(program->second, idleOutcome), program->second.errors);
    }
    if (idle != g_outcomes.end())
        std::printf("the same connections without a heartbeat: %.2f %% of one core\n", idle->second.cpuPercent);
    reporter.printRatio("heartbeat CPU", "Heartbeat/PingProgram", "Heartbeat/IcmpSocket",
                        "ping program per ping / heartbeat as built");
}

} // namespace

int main(int argc, char** argv)
{
    // The peer first, before this process has any thread.
    BenchSupport::PeerProcess peer;
    if (!peer.start([&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); }))
        return 1;
    // The peer's CPU time must not count as a child's: it is reaped only at the end.
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        BenchSupport::RatioReporter reporter;
        const bool ok = BenchSupport::runWithRatios(argc, argv, reporter);
        printSummary(reporter);
        status = ok ? 0 : 1;
    }
    peer.stop();
    return status;
}
