// The device connection against the minimal responder in a process of its own
// (bench/responder):
//  (c) power notifications through the whole incoming road (reading the
//      socket, framing, parsing, matching the registered WatchPower, the "PWR"
//      conversion and the watch's listener), against jsoncpp reading the same
//      texts alone; with one notification per write and with 100 per write;
//  (d) the resident memory each connected device adds (device, communicator,
//      handler registry, conversion table, threads), measured in a fresh child
//      process per figure, with the peer in its own process.
// Figures are medians of rounds that alternate which side runs first.

#include "bench/support/Arrivals.h"
#include "bench/support/BareRead.h"
#include "bench/support/DeviceFleet.h"
#include "bench/support/GoalTable.h"
#include "bench/support/Measure.h"
#include "bench/support/ResponderProcess.h"
#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "protocol/Marshelm.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <semaphore.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// posix_spawn is handed this process's environment, so the memory child runs with the same
// variables as the parent.
extern char** environ;

using namespace BenchSupport;
namespace Dv = Tavrenna::DravoDevice;
namespace Fw = Tavrenna::Ostrabel::Device;
using Clock = std::chrono::steady_clock;

namespace {

using BenchSupport::Arrivals;

// Goals and info lines from both benchmarks collect here; main prints them once every benchmark
// has run.
GoalTable g_goals;

// An empty command, passed to submitOutgoingRequest where a command object is required.
struct BenchCmd : Fw::Cmd {
};


// ---------------------------------------------------------------- (c)

constexpr long NOTIFICATIONS = 20000;
// The parse-only side reads NOTIFICATIONS copies of this text, one per Json::Value.
const char NOTIFICATION[] = "{\"jsonrpc\":\"2.0\",\"method\":\"control:notify\",\"params\":{\"code\":\"PWR\",\"value\":11}}\n";

void notifications(benchmark::State& state)
{
    constexpr int ROUNDS = 9;
    // Comes from Arg(1) or Arg(100) and is sent as params["perWrite"] with each bench:notify
    // request.
    const long perWrite = state.range(0);
    ResponderProcess responder("127.0.0.73");
    auto devices = connectDevices(responder.address(), responder.port(), 1);
    if (!responder.ok() || devices.empty()) {
        state.SkipWithError("no responder");
        return;
    }
    ConnectedDevice& d = devices.front();
    auto arrivals = std::make_shared<Arrivals>();
    // The listener only counts arrivals; the filter accepts a candidate only when its code is
    // "PWR", so other notifications are not counted.
    auto watch = std::make_shared<Fw::WatchPower>(
        "PWR", false, [arrivals](int) { arrivals->arrived(); },
        [](const Fw::IWatchCandidateMsg& msg) {
            return dynamic_cast<const Dv::DravoWatchCandidateMsg&>(msg).getCode() == "PWR";
        });
    // Waits for the watch's own command to finish; with a false result the run is skipped before
    // any notification is requested.
    if (!d.device->execAsync(watch, 30).get()) {
        state.SkipWithError("no watch");
        return;
    }
    auto protocol = Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    Json::Value params(Json::objectValue);
    params["count"] = Json::Int64(NOTIFICATIONS);
    params["perWrite"] = Json::Int64(perWrite);

    // Notifications a second, and a second of this process's CPU time (all
    // its threads: what the receiving side can take when the sender is not
    // what sets the pace).
    std::vector<double> cpuRate;
    auto throughTheConnection = [&] {
        // The target is set relative to the running count, so each round waits for exactly
        // NOTIFICATIONS more: with 40000 already counted, the target becomes 60000.
        arrivals->target = arrivals->count.load() + NOTIFICATIONS;
        std::string request;
        const int id = protocol->buildJsonRequest(request, "bench:notify", params);
        const ProcessUsage before = ProcessUsage::now();
        const auto start = Clock::now();
        // The request goes straight to the communicator rather than through execAsync; the clock
        // stops at the last arrival, and the answer is awaited afterwards so the next round cannot
        // overlap it.
        auto answer = d.communicator->submitOutgoingRequest(request, id, std::make_shared<BenchCmd>(), {});
        sem_wait(&arrivals->reached);
        const double seconds = secondsSince(start);
        // Notifications per second of this process's CPU time: 20000 notifications over 0.4 s of
        // CPU give 50000/s.
        cpuRate.push_back(NOTIFICATIONS / (ProcessUsage::now().cpuSeconds - before.cpuSeconds));
        answer.wait();
        return NOTIFICATIONS / seconds;
    };
    // The texts are built before timing, so parseOnly measures reading alone.
    const std::vector<std::string> texts(std::size_t(NOTIFICATIONS), std::string{NOTIFICATION});
    auto parseOnly = [&] {
        const auto start = Clock::now();
        for (const std::string& text : texts) {
            Json::Value message;
            // DoNotOptimize keeps the result and the parsed message live, so the parse cannot be
            // dropped as unused.
            benchmark::DoNotOptimize(bareRead(text, message));
            benchmark::DoNotOptimize(message);
        }
        return NOTIFICATIONS / secondsSince(start);
    };
    // Warm-up of both sides; their rates are discarded, and cpuRate is cleared so its median
    // covers only measured rounds.
    throughTheConnection();
    parseOnly();
    cpuRate.clear();

    std::vector<double> pathRate, parseRate;
    for (auto _ : state)
        alternateRounds(
            ROUNDS, [&] { pathRate.push_back(throughTheConnection()); }, [&] { parseRate.push_back(parseOnly()); });
    // Rate as a share of parse-only: 300k/s through the connection against 500k/s parse-only gives
    // 0.6, reported as 60 %.
    const double share = median(pathRate) / median(parseRate);
    state.counters["per_s"] = median(pathRate);
    state.counters["parse_per_s"] = median(parseRate);
    const std::string writes = perWrite == 1 ? "one per write" : std::to_string(perWrite) + " per write";
    g_goals.add("c", "notifications, " + writes + ": rate / parse-only rate", share * 100.0, "%", false, 60.0);
    g_goals.info("c", "notifications, " + writes + ", through the connection", median(pathRate) / 1000.0, "k/s");
    g_goals.info("c", "parsing the same texts alone", median(parseRate) / 1000.0, "k/s");
    g_goals.info("c", "notifications, " + writes + ", per second of the receiver's CPU time", median(cpuRate) / 1000.0,
                 "k/s");
    devices.clear();
    // A predicate that never holds makes waitUntil run for its whole timeout, giving the cleared
    // devices time before the next benchmark.
    waitUntil([] { return false; }, 50);
}

// ---------------------------------------------------------------- (d)

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // The second field of statm is resident pages; multiplied by the page size it gives bytes. If
    // the file cannot be read, both fields stay 0.
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// In the child: count devices connected to the peer, each after `commands`
// GetPower round trips; prints the resident bytes each added.
int memoryChild(int argc, char** argv, const std::string& address, unsigned short port, int count, int commands)
{
    QCoreApplication app(argc, argv);
    // The first reading is taken only after this wait, so what QCoreApplication set up is not
    // counted per device.
    waitUntil([] { return false; }, 50);
    const long before = residentBytes();
    auto devices = connectDevices(address, port, count);
    if (devices.empty())
        return 1;
    // Each round sends one GetPower to every device at once, then waits for every future before
    // the next round.
    for (int i = 0; i < commands; ++i) {
        std::vector<Fw::CmdFuture> futures;
        for (ConnectedDevice& d : devices)
            futures.push_back(d.device->execAsync(std::make_shared<Dv::GetPower>(), 30));
        for (auto& f : futures)
            f.wait();
    }
    waitUntil([] { return false; }, 200);
    // The growth in KiB per device: 33554432 bytes more across 256 devices prints 128.000.
    std::printf("%.3f\n", double(residentBytes() - before) / count / 1024.0);
    return 0;
}

// One figure: a fresh child process, its result in KiB per device.
double residentPerDevice(const ResponderProcess& responder, int count, int commands)
{
    const std::string port = std::to_string(responder.port());
    const std::string n = std::to_string(count);
    const std::string c = std::to_string(commands);
    // The child is this same executable started again with --memory-child, so each figure comes
    // from a fresh address space; main checks for that flag first.
    const char* args[] = {"/proc/self/exe", "--memory-child", responder.address().c_str(), port.c_str(), n.c_str(),
                          c.c_str(), nullptr};
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child closes its copy of the read
    // end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const bool spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, const_cast<char**>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[256];
    ssize_t got;
    while ((got = ::read(out[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, std::size_t(got));
    ::close(out[0]);
    int status = 0;
    if (spawned)
        ::waitpid(pid, &status, 0);
    // A figure counts only when the spawn worked and the child exited normally with status 0;
    // otherwise -1 is returned.
    return spawned && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atof(text.c_str()) : -1.0;
}

void memory(benchmark::State& state)
{
    ResponderProcess responder("127.0.0.74");
    if (!responder.ok()) {
        state.SkipWithError("no responder");
        return;
    }
    double connected = 0, used = 0;
    for (auto _ : state) {
        // Two children: one with 256 devices that are only connected, and one where each device
        // has also answered one GetPower.
        connected = residentPerDevice(responder, 256, 0);
        used = residentPerDevice(responder, 256, 1);
    }
    state.counters["connected_KiB"] = connected;
    state.counters["after_one_command_KiB"] = used;
    g_goals.add("d", "resident per connected device (256, fresh process)", connected, "KiB", true, 128.0);
    g_goals.add("d", "the same after one GetPower each", used, "KiB", true, 128.0);
}

// Arg(1) and Arg(100) give two runs, one notification per write and 100 per write.
BENCHMARK(notifications)->Name("Goal_c/Notifications")->Arg(1)->Arg(100)->Iterations(1)->UseRealTime();
BENCHMARK(memory)->Name("Goal_d/ResidentPerDevice")->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The child mode needs exactly six arguments. The child is passed an argc of 1, so its
    // QCoreApplication sees only the program name.
    if (argc == 6 && std::strcmp(argv[1], "--memory-child") == 0)
        return memoryChild(1, argv, argv[2], static_cast<unsigned short>(std::atoi(argv[3])), std::atoi(argv[4]),
                           std::atoi(argv[5]));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown, so the goal table follows the benchmark library's own report.
    g_goals.print();
    return 0;
}
