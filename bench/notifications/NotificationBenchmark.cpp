// Long notifications through one device connection with the watches the
// application registers, against the minimal responder in a process of its
// own (bench/responder): host names of 1 MB, offered to 20 registered watches
// with the application's matchers (one of them takes host names), against
// jsoncpp reading the same text alone, on a thread other than the main one as
// the connection does. The figure is the CPU time of this whole process per
// notification (reading the socket, framing, parsing, matching, converting
// and the listeners) over that of the parse alone, goal at most 2; and that
// CPU time per MB, goal at most 50 ms. Figures are medians of rounds that
// alternate which side runs first. The allocator is set up as the program
// sets it up (glibc's own, with as few arenas as the program allows), so a
// copy of a long text costs what it costs in the program. The same figures
// follow with every block of 128 KiB or more mapped on its own (a fixed
// mapping threshold), whose fresh pages each large copy faults in: that
// set-up stays for the rest of the process.
//
// The application library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/notifications/NotificationBenchmark"'

#include "app/wrapper/NotificationMatchers.h"
#include "bench/support/Arrivals.h"
#include "bench/support/BareRead.h"
#include "bench/support/DeviceFleet.h"
#include "bench/support/GoalTable.h"
#include "bench/support/Measure.h"
#include "bench/support/ResponderProcess.h"
#include "dravo/commands/Commands.h"
#include "platform/system/HeapRelease.h"
#include "protocol/Marshelm.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <semaphore.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace BenchSupport;
namespace Fw = Tavrenna::Ostrabel::Device;
namespace Protocol = Tavrenna::Ostrabel::Protocol;

namespace {

using BenchSupport::Arrivals;

GoalTable g_goals;

constexpr long NAME_BYTES = 1 << 20;
constexpr long NOTIFICATIONS = 16;
constexpr int ROUNDS = 7;
constexpr double GOAL_RATIO = 2.0;
constexpr double GOAL_MS_PER_MB = 50.0;
constexpr int MAPPING_THRESHOLD = 128 * 1024;

struct BenchCmd : Fw::Cmd {
};


// A code (or, for the alarms, a method) each: the application's ten
// registrations, and ten watches more on codes of other notifications.
struct Registration {
    const char* code;
    bool byMethod;
};
const Registration WATCHES[] = {
    {"ITP", false},      {"CLE", false},     {"PWR", false},     {"PWR", false},    {"SHU", false},
    {"SHU", false},      {"ADR", false},     {"NET+HOST", false}, {"status:notifyAlarms", true},
    {"ITP", false},      {"LMP+HRS", false}, {"FAN+SPD", false}, {"TMP+INL", false}, {"INP+SEL", false},
    {"LNS+ZOM", false},  {"VID+FMT", false}, {"NET+IPAD", false}, {"GAM+SEL", false}, {"MNU+VIS", false},
    {"status:notifyErrors", true},
};

// The host-name watch counts what it receives; the others never match a host
// name and never convert. False when a registration failed.
bool registerWatches(Tavrenna::DravoDevice::DravoDevice& device, const std::shared_ptr<Arrivals>& arrivals)
{
    for (const Registration& r : WATCHES) {
        const auto matcher =
            r.byMethod ? NotificationMatchers::methodMatcher(r.code) : NotificationMatchers::codeMatcher(r.code);
        std::shared_ptr<Fw::Cmd> watch;
        if (std::string(r.code) == "NET+HOST")
            watch = std::make_shared<Fw::WatchHostName>(
                "NET+HOST", false, [arrivals](const std::string&) { arrivals->arrived(); }, matcher);
        else
            watch = std::make_shared<Fw::WatchPower>("PWR", false, [](int) {}, matcher);
        if (!device.execAsync(watch, 30).get())
            return false;
    }
    return true;
}

void longNames(benchmark::State& state, bool largeBlocksMapped)
{
    if (largeBlocksMapped)
        mallopt(M_MMAP_THRESHOLD, MAPPING_THRESHOLD);
    ResponderProcess responder("127.0.0.75");
    auto devices = connectDevices(responder.address(), responder.port(), 1);
    if (!responder.ok() || devices.empty()) {
        state.SkipWithError("no responder");
        return;
    }
    ConnectedDevice& d = devices.front();
    auto arrivals = std::make_shared<Arrivals>();
    if (!registerWatches(*d.device, arrivals)) {
        state.SkipWithError("no watches");
        return;
    }
    auto protocol = Protocol::Marshelm::instance().getJsonProtocolHandler();
    Json::Value params(Json::objectValue);
    params["count"] = Json::Int64(NOTIFICATIONS);
    params["nameBytes"] = Json::Int64(NAME_BYTES);

    // CPU seconds of this process (all its threads) per notification.
    auto throughTheConnection = [&] {
        arrivals->target = arrivals->count.load() + NOTIFICATIONS;
        std::string request;
        const int id = protocol->buildJsonRequest(request, "bench:notify", params);
        const ProcessUsage before = ProcessUsage::now();
        auto answer = d.communicator->submitOutgoingRequest(request, id, std::make_shared<BenchCmd>(), {});
        sem_wait(&arrivals->reached);
        const double cpu = ProcessUsage::now().cpuSeconds - before.cpuSeconds;
        answer.wait();
        return cpu / NOTIFICATIONS;
    };
    // The same text as the responder sends, without its NUL.
    std::string text = "{\"jsonrpc\":\"2.0\",\"method\":\"control:notify\",\"params\":{\"code\":\"NET+HOST\",\"value\":\"";
    text.append(std::size_t(NAME_BYTES), 'n');
    text += "\"}}\n";
    // CPU seconds per parse, on a thread other than the main one, as the
    // connection parses on a thread of its own (each thread but the main one
    // takes its blocks from an allocator arena of its own).
    auto parseOnly = [&] {
        double seconds = 0.0;
        std::thread parser([&] {
            const double start = threadCpuSeconds();
            for (long i = 0; i < NOTIFICATIONS; ++i) {
                Json::Value message;
                benchmark::DoNotOptimize(bareRead(text, message));
            }
            seconds = threadCpuSeconds() - start;
        });
        parser.join();
        return seconds / NOTIFICATIONS;
    };
    throughTheConnection();
    parseOnly();

    std::vector<double> pathCpu, parseCpu;
    for (auto _ : state)
        alternateRounds(
            ROUNDS, [&] { pathCpu.push_back(throughTheConnection()); }, [&] { parseCpu.push_back(parseOnly()); });
    const double path = median(pathCpu);
    const double parse = median(parseCpu);
    state.counters["path_cpu_ms"] = path * 1000.0;
    state.counters["parse_cpu_ms"] = parse * 1000.0;
    const double mb = double(NAME_BYTES) / (1 << 20);
    if (largeBlocksMapped) {
        const std::string mapped = ", every block of 128 KiB or more mapped on its own";
        g_goals.info("long-notification", "CPU per 1 MB notification through the connection" + mapped,
                     path * 1000.0 / mb, "ms");
        g_goals.info("long-notification", "CPU per parse of the same text alone" + mapped, parse * 1000.0, "ms");
    } else {
        g_goals.add("long-notification",
                    "1 MB host name, 20 watches: CPU per notification through the connection / parsing alone",
                    parse > 0 ? path / parse : -1.0, "x", true, GOAL_RATIO);
        g_goals.add("long-notification", "CPU per MB of a 1 MB notification through the connection",
                    path * 1000.0 / mb, "ms", true, GOAL_MS_PER_MB);
        g_goals.info("long-notification", "CPU per parse of the same text alone", parse * 1000.0, "ms");
    }
    devices.clear();
    waitUntil([] { return false; }, 50);
}

// In this order: the second sets the allocator up for good.
BENCHMARK_CAPTURE(longNames, program, false)->Name("LongNotification/HostName1MB")->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(longNames, mapped, true)
    ->Name("LongNotification/HostName1MB/LargeBlocksMapped")
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    PlatformSystem::boundHeapArenas();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_goals.print();
    return 0;
}
