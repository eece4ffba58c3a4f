// A user command's whole road, against the minimal responder in a process of
// its own (bench/responder), each side beside a baseline of the same run that
// sends the same request bytes to the same responder:
//  (a) one GetPower through the framework's asynchronous execute operation to
//      the responder and back to the success callback, against a bare blocking
//      socket's round trip; with the process's context switches and CPU time
//      per command;
//  (b) the same command on 256 connected devices until every success callback
//      has run, against the slowest of 256 bare round trips sent at once; and
//      the time the 256 execute calls alone take; beside them, for scale, the
//      same fan-out by 256 bare threads with a blocking socket each;
//  (e) what a finished command leaves behind: time-outs still scheduled, and
//      type names computed per command.
// Figures are medians of rounds that alternate which side runs first; both
// sides block in the kernel while they wait.

#include "bench/support/BareClient.h"
#include "bench/support/DeviceFleet.h"
#include "bench/support/GoalTable.h"
#include "bench/support/Measure.h"
#include "bench/support/ResponderProcess.h"
#include "dravo/commands/Commands.h"
#include "platform/device/ReconnectableBaseDevice.h"
#include "platform/device/TypeName.h"
#include "protocol/Marshelm.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/epoll.h>
#include <sys/socket.h>

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace BenchSupport;
namespace Dv = Tavrenna::DravoDevice;
namespace Fw = Tavrenna::Ostrabel::Device;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FAN_OUT = 256;
GoalTable g_goals;

// The request bytes a GetPower sends (ids differ; length and form do not).
std::string getPowerRequest()
{
    Json::Value params(Json::objectValue);
    params["code"] = "PWR";
    std::string request;
    Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler()->buildJsonRequest(
        request, "control:get", params);
    return request;
}

// Success callbacks counted, and a semaphore the waiting thread blocks on
// until the count reaches its target.
struct Completions {
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::atomic<long> target{0};
    sem_t reached;

    Completions() { sem_init(&reached, 0, 0); }
    ~Completions() { sem_destroy(&reached); }

    Fw::CmdResultCallbacks callbacks(const std::shared_ptr<Completions>& self)
    {
        return Fw::CmdResultCallbacks([self](std::shared_ptr<Fw::Cmd>) { self->count(); },
                                      [self](std::shared_ptr<Fw::Cmd>, const std::exception&) {
                                          ++self->failed;
                                          self->count();
                                      });
    }
    void count()
    {
        if (++done == target.load())
            sem_post(&reached);
    }
    // Blocks until `more` further callbacks have run.
    void expect(long more) { target = done.load() + more; }
    void wait() { sem_wait(&reached); }
};

// ---------------------------------------------------------------- (a) and (e)

void oneCommand(benchmark::State& state)
{
    constexpr int ROUNDS = 15;
    constexpr int COMMANDS = 1000;
    ResponderProcess responder("127.0.0.71");
    auto devices = connectDevices(responder.address(), responder.port(), 1);
    BareClient bare(responder.address(), responder.port());
    if (!responder.ok() || devices.empty() || !bare.ok()) {
        state.SkipWithError("no responder");
        return;
    }
    const std::string request = getPowerRequest();
    auto completions = std::make_shared<Completions>();
    const Fw::CmdResultCallbacks callbacks = completions->callbacks(completions);
    Fw::AbstractDevice& device = *devices.front().device;

    Fw::CmdFuture last;
    auto deviceSide = [&](int n) {
        for (int i = 0; i < n; ++i) {
            completions->expect(1);
            last = device.execAsync(std::make_shared<Dv::GetPower>(), callbacks, 30);
            completions->wait();
        }
    };
    auto bareSide = [&](int n) {
        for (int i = 0; i < n; ++i)
            bare.roundTrip(request);
    };
    deviceSide(200);
    bareSide(200);

    std::vector<double> deviceUs, bareUs, switches, bareSwitches, cpuUs, involuntary;
    const auto measured = [&](bool deviceTurn) {
        const ProcessUsage before = ProcessUsage::now();
        const auto start = Clock::now();
        if (deviceTurn)
            deviceSide(COMMANDS);
        else
            bareSide(COMMANDS);
        const double seconds = secondsSince(start);
        const ProcessUsage after = ProcessUsage::now();
        const double perSwitch = double(after.switches - before.switches) / COMMANDS;
        if (deviceTurn) {
            deviceUs.push_back(seconds * 1e6 / COMMANDS);
            switches.push_back(perSwitch);
            involuntary.push_back(double(after.involuntary - before.involuntary) / COMMANDS);
            cpuUs.push_back((after.cpuSeconds - before.cpuSeconds) * 1e6 / COMMANDS);
        } else {
            bareUs.push_back(seconds * 1e6 / COMMANDS);
            bareSwitches.push_back(perSwitch);
        }
    };
    for (auto _ : state)
        alternateRounds(ROUNDS, [&] { measured(true); }, [&] { measured(false); });
    if (completions->failed.load() != 0)
        state.SkipWithError("a command failed");

    // (e) What finished commands leave: a batch of the same class, then counts.
    const std::size_t namesBefore = Fw::typeNameComputations();
    const std::size_t scheduledBefore = Fw::ReconnectableBaseDevice::scheduledTimeOuts();
    deviceSide(COMMANDS);
    last.wait(); // the last execution has finished, not only called back
    const double namesPerCommand = double(Fw::typeNameComputations() - namesBefore) / COMMANDS;
    const double scheduledPerCommand =
        (double(Fw::ReconnectableBaseDevice::scheduledTimeOuts()) - double(scheduledBefore)) / COMMANDS;

    const double ratio = median(deviceUs) / median(bareUs);
    state.counters["device_us"] = median(deviceUs);
    state.counters["bare_us"] = median(bareUs);
    state.counters["ratio"] = ratio;
    state.counters["switches"] = median(switches);
    g_goals.add("a", "one GetPower / bare round trip (median of 15 rounds)", ratio, "x", true, 3.0);
    g_goals.add("a", "context switches per command", median(switches), "", true, 6.0);
    g_goals.info("a", "one GetPower through execAsync", median(deviceUs), "us");
    g_goals.info("a", "bare round trip", median(bareUs), "us");
    g_goals.info("a", "of these, involuntary (preemptions)", median(involuntary), "");
    g_goals.info("a", "context switches per bare round trip", median(bareSwitches), "");
    g_goals.info("a", "CPU per command (all threads)", median(cpuUs), "us");
    g_goals.add("e", "time-outs still scheduled per finished command", scheduledPerCommand, "", true, 0.0);
    g_goals.add("e", "type names computed per command (class seen before)", namesPerCommand, "", true, 0.0);
    devices.clear();
    waitUntil([] { return false; }, 50);
}

// ---------------------------------------------------------------- (b)

// Sends the request on every socket at once; the slowest single round trip
// (from its own send to its own answer) in seconds.
double bareFanOut(std::vector<std::unique_ptr<BareClient>>& clients, const std::string& request, int poller)
{
    std::map<int, Clock::time_point> sent;
    for (auto& client : clients) {
        sent[client->fd()] = Clock::now();
        client->send(request);
    }
    double slowest = 0.0;
    std::size_t answered = 0;
    epoll_event ready[FAN_OUT];
    std::map<int, std::string> partial;
    while (answered < clients.size()) {
        const int n = ::epoll_wait(poller, ready, FAN_OUT, 10000);
        if (n <= 0)
            return -1.0;
        for (int i = 0; i < n; ++i) {
            const int fd = ready[i].data.fd;
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got <= 0)
                continue;
            std::string& buffer = partial[fd];
            buffer.append(chunk, std::size_t(got));
            if (buffer.find('\0') != std::string::npos) {
                buffer.clear();
                const double rtt = std::chrono::duration<double>(Clock::now() - sent[fd]).count();
                slowest = std::max(slowest, rtt);
                ++answered;
            }
        }
    }
    return slowest;
}

// The same fan-out by the plainest client built the way the device side is,
// a thread per connection: 256 threads, each with a blocking socket of its
// own, are let go at once; each sends and blocks until its answer. No JSON,
// no framework: what one thread and one sleep per connection cost on this
// machine.
class ThreadPerSocketFanOut {
public:
    ThreadPerSocketFanOut(const std::string& address, unsigned short port, const std::string& request)
        : m_request(request)
    {
        sem_init(&m_done, 0, 0);
        for (int i = 0; i < FAN_OUT; ++i) {
            auto side = std::make_unique<Side>(address, port);
            if (!side->client.ok())
                return;
            m_sides.push_back(std::move(side));
        }
        for (auto& side : m_sides)
            side->thread = std::thread([this, s = side.get()] { run(*s); });
    }
    ~ThreadPerSocketFanOut()
    {
        m_stop = true;
        for (auto& side : m_sides)
            sem_post(&side->go);
        for (auto& side : m_sides)
            side->thread.join();
        sem_destroy(&m_done);
    }
    bool ok() const { return m_sides.size() == std::size_t(FAN_OUT); }
    // From letting the threads go to the last answer, in seconds.
    double once()
    {
        const auto start = Clock::now();
        for (auto& side : m_sides)
            sem_post(&side->go);
        for (std::size_t i = 0; i < m_sides.size(); ++i)
            sem_wait(&m_done);
        return secondsSince(start);
    }

private:
    struct Side {
        Side(const std::string& address, unsigned short port) : client(address, port) { sem_init(&go, 0, 0); }
        ~Side() { sem_destroy(&go); }
        BareClient client;
        sem_t go;
        std::thread thread;
    };
    void run(Side& side)
    {
        for (;;) {
            sem_wait(&side.go);
            if (m_stop)
                return;
            side.client.roundTrip(m_request);
            sem_post(&m_done);
        }
    }

    const std::string m_request;
    std::vector<std::unique_ptr<Side>> m_sides;
    std::atomic<bool> m_stop{false};
    sem_t m_done;
};

void fanOut(benchmark::State& state)
{
    constexpr int ROUNDS = 15;
    ResponderProcess responder("127.0.0.72");
    auto devices = connectDevices(responder.address(), responder.port(), FAN_OUT);
    std::vector<std::unique_ptr<BareClient>> clients;
    const int poller = ::epoll_create1(0);
    for (int i = 0; i < FAN_OUT; ++i) {
        clients.push_back(std::make_unique<BareClient>(responder.address(), responder.port()));
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = clients.back()->fd();
        ::epoll_ctl(poller, EPOLL_CTL_ADD, clients.back()->fd(), &event);
    }
    if (!responder.ok() || devices.size() != std::size_t(FAN_OUT) || !clients.back()->ok()) {
        state.SkipWithError("not every device or socket connected");
        return;
    }
    const std::string request = getPowerRequest();
    ThreadPerSocketFanOut threaded(responder.address(), responder.port(), request);
    if (!threaded.ok()) {
        state.SkipWithError("not every socket of the thread-per-socket client connected");
        return;
    }
    auto completions = std::make_shared<Completions>();
    const Fw::CmdResultCallbacks callbacks = completions->callbacks(completions);

    std::vector<double> issueMs, totalMs, issueSwitches, issuePreempted, threadedMs;
    auto deviceSide = [&] {
        completions->expect(FAN_OUT);
        const ThreadSwitches before = ThreadSwitches::now();
        const auto start = Clock::now();
        for (ConnectedDevice& d : devices)
            d.device->execAsync(std::make_shared<Dv::GetPower>(), callbacks, 30);
        const double issued = secondsSince(start);
        const ThreadSwitches after = ThreadSwitches::now();
        issueSwitches.push_back(double(after.voluntary - before.voluntary));
        issuePreempted.push_back(double(after.involuntary - before.involuntary));
        completions->wait();
        return std::make_pair(issued, secondsSince(start));
    };
    deviceSide();
    bareFanOut(clients, request, poller);

    std::vector<double> bareMs;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            for (int side = 0; side < 2; ++side) {
                if ((side == 0) == (round % 2 == 0)) {
                    const auto [issued, total] = deviceSide();
                    issueMs.push_back(issued * 1e3);
                    totalMs.push_back(total * 1e3);
                } else {
                    bareMs.push_back(bareFanOut(clients, request, poller) * 1e3);
                }
            }
            threadedMs.push_back(threaded.once() * 1e3);
        }
    }
    ::close(poller);
    if (completions->failed.load() != 0)
        state.SkipWithError("a command failed");
    const double ratio = median(totalMs) / median(bareMs);
    state.counters["device_ms"] = median(totalMs);
    state.counters["bare_slowest_ms"] = median(bareMs);
    state.counters["issue_ms"] = median(issueMs);
    g_goals.add("b", "256 GetPower, all callbacks / slowest bare round trip", ratio, "x", true, 3.0);
    g_goals.add("b", "issuing 256 execAsync calls", median(issueMs), "ms", true, 1.0);
    g_goals.info("b", "256 GetPower until the last callback", median(totalMs), "ms");
    g_goals.info("b", "slowest of 256 bare round trips sent at once", median(bareMs), "ms");
    g_goals.info("b", "256 threads, one blocking socket each, until the last answer", median(threadedMs), "ms");
    g_goals.info("b", "the same / slowest bare round trip", median(threadedMs) / median(bareMs), "x");
    g_goals.info("b", "issuing thread: blocked while issuing (voluntary switches)", median(issueSwitches), "");
    g_goals.info("b", "issuing thread: preempted while issuing (involuntary)", median(issuePreempted), "");
    devices.clear();
    waitUntil([] { return false; }, 100);
}

BENCHMARK(oneCommand)->Name("Goal_a_e/OneCommand")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fanOut)->Name("Goal_b/FanOut256")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_goals.print();
    return 0;
}
