// A user command's whole road against the fake projector on loopback, each
// measured beside a baseline of the same run:
//  - one SetShutter through the device's asynchronous execute operation to
//    the projector and back to the success callback, against a bare blocking
//    socket sending the same request and reading its answer;
//  - the same command executed on 256 connected devices at once until every
//    success callback has run, against 256 bare sockets that each send the
//    request and read the answer.

#include "dravo/commands/Commands.h"
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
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
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using Tavrenna::DravoDevice::DravoDevice;
using Tavrenna::DravoDevice::DravoDeviceCommunicator;
namespace Fw = Tavrenna::Ostrabel::Device;

using BenchSupport::waitUntil;

namespace {

constexpr int FAN_OUT = 256;

void script(FakeProjector& projector)
{
    Json::Value closed(Json::objectValue);
    closed["value"] = 0;
    projector.on("control:set", "SHU", Reply::result(closed));
    projector.on("removeAllListeners", Reply::result(true));
}

// The request text a SetShutter sends.
std::string shutterRequest()
{
    Json::Value params(Json::objectValue);
    params["code"] = "SHU";
    params["value"] = true;
    std::string request;
    Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler()->buildJsonRequest(
        request, "control:set", params);
    return request;
}

struct Device {
    std::shared_ptr<DravoDeviceCommunicator> communicator;
    std::shared_ptr<DravoDevice> device;
};

std::vector<Device> connectDevices(FakeProjector& projector, int count)
{
    std::vector<Device> devices;
    for (int i = 0; i < count; ++i) {
        Device d;
        d.communicator = std::make_shared<DravoDeviceCommunicator>();
        d.communicator->establishConnection(projector.addressStd(), projector.port(), 10, 10000);
        d.device = std::make_shared<DravoDevice>(d.communicator);
        d.device->initialize();
        devices.push_back(std::move(d));
    }
    const bool connected = waitUntil(
        [&] {
            for (const Device& d : devices)
                if (!d.communicator->isConnected())
                    return false;
            return true;
        },
        30000);
    if (!connected)
        devices.clear();
    return devices;
}

void release(std::vector<Device>& devices)
{
    devices.clear();
    waitUntil([] { return false; }, 50);
}

int openSocket(const FakeProjector& projector)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(projector.port());
    ::inet_pton(AF_INET, projector.addressStd().c_str(), &address.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads up to the NUL that ends the answer.
bool readAnswer(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        if (std::memchr(buffer, '\0', size_t(n)))
            return true;
    }
}

// ---------------------------------------------------------------- the command

// SetShutter executed on each of count devices connected to one fake
// projector, until every success callback has run. The counts live on the
// heap, so that a callback still running after a failed iteration touches
// nothing of this function.
void deviceSetShutter(benchmark::State& state, int octet, int count)
{
    FakeProjector projector(octet);
    script(projector);
    auto devices = connectDevices(projector, count);
    if (devices.empty()) {
        state.SkipWithError("not every device connected");
        return;
    }
    struct Counts {
        std::atomic<int> done{0};
        std::atomic<int> failed{0};
    };
    const auto counts = std::make_shared<Counts>();
    const Fw::CmdResultCallbacks callbacks([counts](std::shared_ptr<Fw::Cmd>) { ++counts->done; },
                                           [counts](std::shared_ptr<Fw::Cmd>, const std::exception&) {
                                               ++counts->failed;
                                           });
    int expected = 0;
    for (auto _ : state) {
        for (Device& d : devices)
            d.device->execAsync(std::make_shared<Fw::SetShutter>(true), callbacks, 30);
        expected += count;
        while (counts->done.load() < expected && counts->failed.load() == 0)
            std::this_thread::yield();
        if (counts->failed.load() != 0) {
            state.SkipWithError("a command failed");
            break;
        }
    }
    release(devices);
}

// ---------------------------------------------------------------- one projector

void bareRoundTrip(benchmark::State& state)
{
    FakeProjector projector(132);
    script(projector);
    const int fd = openSocket(projector);
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    const std::string request = shutterRequest();
    for (auto _ : state) {
        ::send(fd, request.data(), request.size(), 0);
        if (!readAnswer(fd)) {
            state.SkipWithError("connection closed");
            break;
        }
    }
    ::close(fd);
}

// ---------------------------------------------------------------- 256 projectors

void bareRoundTripFanOut(benchmark::State& state)
{
    FakeProjector projector(134);
    script(projector);
    std::vector<int> sockets;
    for (int i = 0; i < FAN_OUT; ++i) {
        const int fd = openSocket(projector);
        if (fd < 0)
            break;
        sockets.push_back(fd);
    }
    if (sockets.size() != size_t(FAN_OUT)) {
        state.SkipWithError("not every socket connected");
    } else {
        const std::string request = shutterRequest();
        for (auto _ : state) {
            for (int fd : sockets)
                ::send(fd, request.data(), request.size(), 0);
            bool ok = true;
            for (int fd : sockets)
                ok = readAnswer(fd) && ok;
            if (!ok) {
                state.SkipWithError("connection closed");
                break;
            }
        }
    }
    for (int fd : sockets)
        ::close(fd);
}

BENCHMARK(bareRoundTrip)->Name("Bare/RoundTrip")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(deviceSetShutter, one, 131, 1)->Name("Device/SetShutter")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareRoundTripFanOut)->Name("Bare/RoundTrip256")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(deviceSetShutter, fanOut, 133, FAN_OUT)
    ->Name("Device/SetShutter256")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchSupport::RatioReporter reporter;
    if (!BenchSupport::runWithRatios(argc, argv, reporter))
        return 1;
    reporter.printRatio("one command", "Device/SetShutter", "Bare/RoundTrip");
    reporter.printRatio("256 projectors", "Device/SetShutter256", "Bare/RoundTrip256");
    return 0;
}
