// Device connection against the fake projector on loopback, each measured
// beside a baseline of the same run:
//  - a request's round trip through the communicator (submit -> future
//    ready) against a bare blocking socket client sending the same bytes;
//  - notifications through framing, parsing and a watch listener against
//    parsing the same messages alone;
//  - 256 communicators connecting at once against one connecting alone, and
//    the resident memory each connection adds.

#include "dravo/connection/DravoDeviceCommunicator.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "platform/device/Exceptions.h"
#include "protocol/JsonRead.h"
#include "protocol/Marshelm.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using Tavrenna::DravoDevice::DravoDeviceCommunicator;
using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::Cmd;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;
namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

using BenchSupport::waitUntil;

namespace {

struct BenchCmd : Cmd {
};

std::shared_ptr<DravoDeviceCommunicator> connectTo(FakeProjector& projector)
{
    auto c = std::make_shared<DravoDeviceCommunicator>();
    c->establishConnection(projector.addressStd(), projector.port(), 5, 10000);
    return c;
}

std::shared_ptr<Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler> protocol()
{
    return Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
}

Json::Value getParams()
{
    Json::Value p;
    p["code"] = "PWR";
    return p;
}

// ---------------------------------------------------------------- round trip

void communicatorRoundTrip(benchmark::State& state)
{
    FakeProjector projector(61);
    projector.on("control:get", Reply::result(1));
    projector.on("removeAllListeners", Reply::result(true));
    auto c = connectTo(projector);
    if (!waitUntil([&] { return c->isConnected(); }, 5000)) {
        state.SkipWithError("no connection");
        return;
    }
    auto handler = protocol();
    const Json::Value params = getParams();
    for (auto _ : state) {
        std::string request;
        const int id = handler->buildJsonRequest(request, "control:get", params);
        auto future = c->submitOutgoingRequest(request, id, std::make_shared<BenchCmd>(), {});
        benchmark::DoNotOptimize(future.get());
    }
    c.reset();
    waitUntil([] { return false; }, 20);
}

// One blocking socket: write the request, read up to the answer's NUL.
void bareRoundTrip(benchmark::State& state)
{
    FakeProjector projector(62);
    projector.on("control:get", Reply::result(1));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(projector.port());
    ::inet_pton(AF_INET, projector.addressStd().c_str(), &address.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto handler = protocol();
    const Json::Value params = getParams();
    char buffer[4096];
    for (auto _ : state) {
        std::string request;
        handler->buildJsonRequest(request, "control:get", params);
        ::send(fd, request.data(), request.size(), 0);
        bool done = false;
        while (!done) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                state.SkipWithError("connection closed");
                break;
            }
            done = std::memchr(buffer, '\0', size_t(n)) != nullptr;
        }
        if (!done)
            break;
    }
    ::close(fd);
}

// ---------------------------------------------------------------- notifications

constexpr int NOTIFICATIONS_PER_BATCH = 500;

QByteArray notificationBatch(std::vector<std::string>* texts = nullptr)
{
    QByteArray batch;
    for (int i = 0; i < NOTIFICATIONS_PER_BATCH; ++i) {
        Json::Value m;
        m["jsonrpc"] = "2.0";
        m["method"] = "control:notify";
        m["params"]["code"] = "BEN+VALU";
        m["params"]["value"] = i;
        const QByteArray framed = FakeProjector::frame(m);
        if (texts)
            texts->push_back(framed.left(framed.size() - 1).toStdString());
        batch += framed;
    }
    return batch;
}

void communicatorNotifications(benchmark::State& state)
{
    FakeProjector projector(63);
    projector.on("removeAllListeners", Reply::result(true));
    auto c = connectTo(projector);
    if (!waitUntil([&] { return c->isConnected(); }, 5000)) {
        state.SkipWithError("no connection");
        return;
    }
    c->watchConversionHandlers()->addHandler(
        "BEN+VALU", [](std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& m) {
            const Json::Value msg = dynamic_cast<const DravoWatchCandidateMsg&>(m).getMsg();
            const Json::Value& value = JsonRead::member(JsonRead::member(msg, "params"), "value");
            if (!JsonRead::isConvertibleToInt(value))
                throw Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException("bad value");
            if (auto target = std::dynamic_pointer_cast<WatchCmd<int>>(watch))
                target->notify(JsonRead::asInt(value));
        });
    std::atomic<long> received{0};
    c->registeredWatches()->add(std::make_shared<WatchCmd<int>>(
        "BEN+VALU", false, [&received](int) { ++received; },
        [](const IWatchCandidateMsg& m) { return dynamic_cast<const DravoWatchCandidateMsg&>(m).getCode() == "BEN+VALU"; }));

    const QByteArray batch = notificationBatch();
    long expected = 0;
    for (auto _ : state) {
        projector.sendRaw(batch);
        expected += NOTIFICATIONS_PER_BATCH;
        while (received.load() < expected)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * NOTIFICATIONS_PER_BATCH);
    c.reset();
    waitUntil([] { return false; }, 20);
}

void parseOnlyNotifications(benchmark::State& state)
{
    std::vector<std::string> texts;
    notificationBatch(&texts);
    auto handler = protocol();
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(handler->parseResponseString(text));
    }
    state.SetItemsProcessed(state.iterations() * NOTIFICATIONS_PER_BATCH);
}

// ---------------------------------------------------------------- many connections

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double g_residentPerConnection = 0.0;

// Connects `count` communicators at once; the manual time is from the first
// establishConnection until every one is connected.
void connectMany(benchmark::State& state)
{
    const int count = int(state.range(0));
    FakeProjector projector(64);
    projector.on("removeAllListeners", Reply::result(true));
    for (auto _ : state) {
        waitUntil([] { return false; }, 50);
        const long before = residentBytes();
        std::vector<std::shared_ptr<DravoDeviceCommunicator>> communicators;
        communicators.reserve(size_t(count));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            communicators.push_back(connectTo(projector));
        const bool all = waitUntil(
            [&] {
                for (const auto& c : communicators)
                    if (!c->isConnected())
                        return false;
                return true;
            },
            30000);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!all) {
            state.SkipWithError("not every communicator connected");
            break;
        }
        const double perConnection = double(residentBytes() - before) / count;
        state.counters["rss_per_connection_KiB"] = perConnection / 1024.0;
        if (count > 1)
            g_residentPerConnection = perConnection;
        communicators.clear();
        waitUntil([&] { return projector.openConnections() == 0; }, 10000);
    }
}

BENCHMARK(communicatorRoundTrip)->Name("Communicator/RoundTrip")->MinTime(0.5)->UseRealTime();
BENCHMARK(bareRoundTrip)->Name("Bare/RoundTrip")->MinTime(0.5)->UseRealTime();
BENCHMARK(communicatorNotifications)->Name("Communicator/Notifications")->MinTime(0.5)->UseRealTime();
BENCHMARK(parseOnlyNotifications)->Name("ParseOnly/Notifications")->MinTime(0.5)->UseRealTime();
BENCHMARK(connectMany)->Name("Connect/256")->Arg(256)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(connectMany)->Name("Connect/1")->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::RatioReporter reporter;
    if (!BenchSupport::runWithRatios(argc, argv, reporter))
        return 1;
    reporter.printRatio("request round trip", "Communicator/RoundTrip", "Bare/RoundTrip", "communicator/bare socket");
    reporter.printRatio("notification handling", "Communicator/Notifications", "ParseOnly/Notifications",
                        "framing+parsing+listener / parsing alone");
    reporter.printRatio("connecting", "Connect/256", "Connect/1", "256 at once / one alone");
    if (g_residentPerConnection > 0.0)
        std::printf("resident memory per connection: %.1f KiB\n", g_residentPerConnection / 1024.0);
    return 0;
}
