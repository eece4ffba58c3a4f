// One shutter command to 256 checked projectors through the device list
// controller, against fake projectors on 127.0.0.1-127.0.1.0 (port 3003)
// that run in a peer process of their own and confirm each command with a
// shutter notification before their answer:
//  - Controller/ShutterTo256: from the scene's call until the last toast,
//    and (reported beside it) until every projector's confirmation has
//    reached its row;
//    and, as a figure beside it, the same 256 hand-overs made straight to the
//    wrappers (the command path's own share);
//  - Baseline/SlowestSingleRoundTrip: the same request to each projector
//    alone over a bare blocking socket, one after another; the slowest of
//    the 256 round trips.
// Goal: time until the last toast at most 1.5 times the slowest single
// round trip. Every run checks the outcome: 256 sent, none rejected.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/controller/ControllerBenchmark"'

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/status/StatusColour.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "bench/support/NoPatterns.h"
#include "bench/support/BenchPreferences.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QStandardItem>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

namespace {

using BenchSupport::NoPatterns;

constexpr int PROJECTORS = 256;
constexpr double GOAL_RATIO = 1.5;

QString addressOf(int index)
{
    return BenchSupport::fleetAddress(index);
}

Json::Value shutterClosedNotification()
{
    Json::Value message;
    message["jsonrpc"] = "2.0";
    message["method"] = "control:notify";
    message["params"]["code"] = "SHU";
    message["params"]["value"] = true;
    return message;
}

// ---------------------------------------------------------------- the peer

int runPeer(int argc, char** argv, int readyFd, int stopFd)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    for (auto& projector : projectors)
        projector->on("control:set", "SHU",
                      Reply::result(true).withNotificationsBefore({shutterClosedNotification()}, true));
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(stopFd, &byte, 1) > 0) {
    }
    return 0;
}

// ---------------------------------------------------------------- the list


struct Figures {
    double toastMs = 0;
    double confirmedMs = 0;
    double slowestRoundTripMs = 0;
    double directMs = 0;
    bool toastRun = false;
    bool baselineRun = false;
} g_figures;

void shutterTo256(benchmark::State& state)
{
    for (auto _ : state) {
        BenchSupport::BenchPreferences preferences;
        NoPatterns patterns;
        DeviceListModel model(&preferences, &patterns);
        QStringList toasts;
        QObject::connect(&model, &DeviceListModel::showMessageToUser, [&](QString text, int) { toasts << text; });
        DeviceListController controller(&preferences, &model);
        for (int i = 0; i < PROJECTORS; ++i)
            model.addEntry(addressOf(i), true, PROJECTORS);
        int confirmed = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            model.setData(model.index(row, 0), Qt::Checked, Qt::CheckStateRole);
            auto wrapper = model.sharedCommandWrapper(model.item(row, 0));
            QObject::connect(wrapper.get(), &DravoCommandWrapper::shutterChanged, &model,
                             [&](QString, bool closed, bool, bool) { confirmed += closed ? 1 : 0; });
        }
        const bool connected = BenchSupport::waitUntil(
            [&] {
                for (int row = 0; row < model.rowCount(); ++row) {
                    if (!model.sharedCommandWrapper(model.item(row, 0))->isConnected())
                        return false;
                }
                return true;
            },
            60000);
        if (!connected || model.rowCount() != PROJECTORS) {
            state.SkipWithError("not every projector connected");
            break;
        }
        // The fakes tell no power state: the rows are on as far as the list knows.
        for (int row = 0; row < model.rowCount(); ++row)
            model.item(row, 0)->setData(StatusColour::Ok, IDeviceListModel::role_PowerColour);
        BenchSupport::waitUntil([] { return false; }, 200);
        toasts.clear();

        QElapsedTimer clock;
        clock.start();
        controller.setShutter(true);
        const qint64 toastNs = clock.nsecsElapsed();
        const bool all = BenchSupport::waitUntil([&] { return confirmed >= PROJECTORS; }, 60000);
        const qint64 confirmedNs = clock.nsecsElapsed();
        if (toasts != QStringList{"Shutter Command Sent To 256 Projectors"} || !all) {
            state.SkipWithError("not every projector took the command");
            break;
        }
        // The same 256 hand-overs straight to the wrappers, without the
        // walk: the part of the time that is the command path's own.
        std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
        for (int row = 0; row < model.rowCount(); ++row)
            wrappers.push_back(model.sharedCommandWrapper(model.item(row, 0)));
        confirmed = 0;
        clock.restart();
        for (const auto& wrapper : wrappers)
            wrapper->setShutter(true);
        g_figures.directMs = double(clock.nsecsElapsed()) / 1e6;
        BenchSupport::waitUntil([&] { return confirmed >= PROJECTORS; }, 60000);

        state.SetIterationTime(double(toastNs) / 1e9);
        g_figures.toastMs = double(toastNs) / 1e6;
        g_figures.confirmedMs = double(confirmedNs) / 1e6;
        g_figures.toastRun = true;
        state.counters["until_all_confirmed_ms"] = g_figures.confirmedMs;
        state.counters["wrappers_alone_ms"] = g_figures.directMs;
    }
    BenchSupport::waitUntil([] { return false; }, 500);
}

// ---------------------------------------------------------------- the baseline

// One control:set SHU round trip over a bare socket; < 0 when it failed.
double roundTripMs(const QString& address)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), DravoCommandWrapper::JSON_RPC_PORT);
    if (!socket.waitForConnected(5000))
        return -1;
    const QByteArray request =
        QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"control:set","params":{"code":"SHU","value":true}})") + '\0';
    QElapsedTimer clock;
    clock.start();
    socket.write(request);
    QByteArray received;
    while (!received.contains("\"result\"") || !received.endsWith('\0')) {
        if (!socket.waitForReadyRead(5000))
            return -1;
        received += socket.readAll();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    socket.disconnectFromHost();
    return ms;
}

void slowestSingleRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        double slowest = 0;
        for (int i = 0; i < PROJECTORS; ++i) {
            const double ms = roundTripMs(addressOf(i));
            if (ms < 0) {
                state.SkipWithError("a projector did not answer");
                return;
            }
            slowest = std::max(slowest, ms);
        }
        state.SetIterationTime(slowest / 1e3);
        g_figures.slowestRoundTripMs = slowest;
        g_figures.baselineRun = true;
    }
}

BENCHMARK(shutterTo256)->Name("Controller/ShutterTo256")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(slowestSingleRoundTrip)
    ->Name("Baseline/SlowestSingleRoundTrip")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printSummary()
{
    if (!g_figures.toastRun || !g_figures.baselineRun || g_figures.slowestRoundTripMs <= 0)
        return;
    const double ratio = g_figures.toastMs / g_figures.slowestRoundTripMs;
    std::printf("shutter to %d projectors: last toast after %.2f ms, every confirmation after %.2f ms; "
                "slowest single round trip %.3f ms\n",
                PROJECTORS, g_figures.toastMs, g_figures.confirmedMs, g_figures.slowestRoundTripMs);
    std::printf("the same 256 hand-overs straight to the wrappers: %.2f ms\n", g_figures.directMs);
    std::printf("time until the last toast / slowest single round trip = %.2f (goal <= %.1f: %s)\n", ratio, GOAL_RATIO,
                ratio <= GOAL_RATIO ? "met" : "missed");
    std::printf("time until every confirmation / slowest single round trip = %.2f\n",
                g_figures.confirmedMs / g_figures.slowestRoundTripMs);
    std::printf("GOAL\tcontroller\tshutter to %d projectors: last toast / slowest single round trip\t%.2fx\t<= %.1fx\t%s\n",
                PROJECTORS, ratio, GOAL_RATIO, ratio <= GOAL_RATIO ? "meets" : "misses");
}

} // namespace

int main(int argc, char** argv)
{
    // The peer first, before this process has any thread.
    BenchSupport::PeerProcess peer;
    if (!peer.start([&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); }))
        return 1;
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        BenchSupport::RatioReporter reporter;
        const bool ok = BenchSupport::runWithRatios(argc, argv, reporter);
        printSummary();
        status = ok ? 0 : 1;
    }
    peer.stop();
    return status;
}
