// A power command to one idle projector while 64 others upgrade, on a
// machine with few processors: Qt's global thread pool holds 2 threads, as
// on a 2-core machine. The fake projectors run in a peer process of their own
// on 127.0.0.1-65 (port 3003, and 80 for the uploads); the first 64 take the
// upload and then run installers that never finish, the 65th is idle and
// writes the moment each power command reaches it to a pipe (the monotonic
// clock is the same in both processes).
//  - Baseline/PowerOnIdle: from the controller's call until the idle
//    projector has the command, with no upgrade running;
//  - Upgrading/PowerOnIdleWhile64Upgrade: the same while the 64 installers
//    are being followed.
// Goal: the median while upgrading within 50 ms of the median without.
//
// The fixed ports need a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/upgrading/UpgradingFleetBenchmark"'

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/status/UpgradeStatus.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "bench/support/NoPatterns.h"
#include "bench/support/BenchPreferences.h"
#include "bench/support/FleetAnswers.h"
#include "bench/support/GoalTable.h"
#include "bench/support/Measure.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/RatioReporter.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using Belvane::Testing::Reply;

namespace {

using BenchSupport::NoPatterns;

constexpr int UPGRADING = 64;
constexpr int IDLE_INDEX = UPGRADING; // the last of the fleet
constexpr int PROJECTORS = UPGRADING + 1;
constexpr int GLOBAL_POOL_THREADS = 2;
constexpr int ROUNDS = 20;
constexpr double GOAL_MS = 50.0;
// A command that has not arrived after this long counts as never sent.
constexpr int ARRIVAL_TIMEOUT_MS = 10000;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- the peer

int runPeer(int argc, char** argv, int readyFd, int stopFd, int arrivalFd)
{
    QCoreApplication app(argc, argv);
    auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    for (int i = 0; i < UPGRADING; ++i) {
        auto& projector = *projectors[i];
        if (!BenchSupport::startWebServer(projector))
            return 1;
        BenchSupport::installForever(projector);
    }
    projectors[IDLE_INDEX]->on("control:set", "PWR", Reply::resultOf([arrivalFd](const Json::Value&) {
        const std::int64_t at = nowNs();
        if (::write(arrivalFd, &at, sizeof at) != sizeof at)
            std::perror("peer: arrival");
        return Json::Value(true);
    }));
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(stopFd, &byte, 1) > 0) {
    }
    return 0;
}

// ---------------------------------------------------------------- the list


int g_arrivalFd = -1;

// The list, its controller and the connected fleet; made on first use, kept
// for the run so that the upgrades started once keep running.
struct Fleet {
    BenchSupport::BenchPreferences preferences;
    NoPatterns patterns;
    DeviceListModel model{&preferences, &patterns};
    DeviceListController controller{&preferences, &model};
    QTemporaryDir folder;
    bool ready = false;
    bool upgrading = false;

    Fleet()
    {
        for (int i = 0; i < PROJECTORS; ++i)
            model.addEntry(BenchSupport::fleetAddress(i), true, PROJECTORS);
        ready = model.rowCount() == PROJECTORS
             && BenchSupport::waitUntil(
                    [&] {
                        for (int row = 0; row < model.rowCount(); ++row) {
                            if (!wrapper(row)->isConnected())
                                return false;
                        }
                        return true;
                    },
                    60000);
    }

    std::shared_ptr<DravoCommandWrapper> wrapper(int row) { return model.sharedCommandWrapper(model.item(row, 0)); }

    int rowOf(int index)
    {
        const QString address = BenchSupport::fleetAddress(index);
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.item(row, 0)->data(IDeviceListModel::role_IPAddress).toString() == address)
                return row;
        }
        return -1;
    }

    void checkOnly(const std::vector<int>& indices)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            model.setData(model.index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
        for (int index : indices)
            model.setData(model.index(rowOf(index), 0), Qt::Checked, Qt::CheckStateRole);
    }

    // Uploads to the first UPGRADING projectors and waits until every
    // installer is being followed.
    bool startUpgrades()
    {
        const QString file = folder.filePath("upgrade.zip");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(64 * 1024, 'u')) != 64 * 1024)
            return false;
        out.close();
        std::vector<int> indices;
        for (int i = 0; i < UPGRADING; ++i)
            indices.push_back(i);
        checkOnly(indices);
        controller.upgrade(QUrl::fromLocalFile(file).toString());
        upgrading = BenchSupport::waitUntil(
            [&] {
                for (int i = 0; i < UPGRADING; ++i) {
                    if (wrapper(rowOf(i))->getUpgradeStatus() != UpgradeStatus::UpgradeInProgress)
                        return false;
                }
                return true;
            },
            60000);
        // The monitors have begun to poll their installers.
        BenchSupport::waitUntil([] { return false; }, 500);
        return upgrading;
    }

    // One power command to the idle projector: the milliseconds until it got
    // there, or < 0 when it never did.
    double powerOnIdle()
    {
        checkOnly({IDLE_INDEX});
        const std::int64_t sent = nowNs();
        controller.setPower(true);
        pollfd arrival{g_arrivalFd, POLLIN, 0};
        const bool arrived = BenchSupport::waitUntil([&] { return ::poll(&arrival, 1, 0) > 0; }, ARRIVAL_TIMEOUT_MS);
        std::int64_t at = 0;
        if (!arrived || ::read(g_arrivalFd, &at, sizeof at) != sizeof at)
            return -1;
        // The walk has ended before the next one starts.
        BenchSupport::waitUntil([&] { return controller.getPowerWalkTotal() == 0; }, ARRIVAL_TIMEOUT_MS);
        return double(at - sent) / 1e6;
    }
};

Fleet* g_fleet = nullptr;

struct Figures {
    std::vector<double> baseline;
    std::vector<double> upgrading;
    bool upgradingNeverArrived = false;
} g_figures;

bool fleetReady(benchmark::State& state)
{
    if (!g_fleet)
        g_fleet = new Fleet; // ends with the process, after the goals are printed
    if (!g_fleet->ready)
        state.SkipWithError("not every projector connected");
    return g_fleet->ready;
}

void baselinePowerOnIdle(benchmark::State& state)
{
    if (!fleetReady(state))
        return;
    for (auto _ : state) {
        const double ms = g_fleet->powerOnIdle();
        if (ms < 0) {
            state.SkipWithError("the power command never arrived");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        g_figures.baseline.push_back(ms);
    }
}

void powerOnIdleWhileUpgrading(benchmark::State& state)
{
    if (!fleetReady(state))
        return;
    if (!g_fleet->upgrading && !g_fleet->startUpgrades()) {
        state.SkipWithError("the upgrades did not start");
        return;
    }
    for (auto _ : state) {
        const double ms = g_fleet->powerOnIdle();
        if (ms < 0) {
            g_figures.upgradingNeverArrived = true;
            state.SkipWithError("the power command never arrived");
            return;
        }
        state.SetIterationTime(ms / 1e3);
        g_figures.upgrading.push_back(ms);
    }
}

BENCHMARK(baselinePowerOnIdle)
    ->Name("Baseline/PowerOnIdle")
    ->Iterations(ROUNDS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(powerOnIdleWhileUpgrading)
    ->Name("Upgrading/PowerOnIdleWhile64Upgrade")
    ->Iterations(ROUNDS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printSummary()
{
    if (g_figures.baseline.empty())
        return;
    const double baseline = BenchSupport::median(g_figures.baseline);
    BenchSupport::GoalTable goals;
    const std::string what = "power on to an idle projector while " + std::to_string(UPGRADING)
                           + " installers run, global pool of " + std::to_string(GLOBAL_POOL_THREADS)
                           + ": median - median without upgrades";
    if (g_figures.upgrading.empty()) {
        if (g_figures.upgradingNeverArrived) {
            std::printf("power on to an idle projector while upgrading: never arrived (%d s)\n",
                        ARRIVAL_TIMEOUT_MS / 1000);
            goals.add("upgrading", what, ARRIVAL_TIMEOUT_MS, "ms", true, GOAL_MS);
            goals.print();
        }
        return;
    }
    const double upgrading = BenchSupport::median(g_figures.upgrading);
    const double slowest = *std::max_element(g_figures.upgrading.begin(), g_figures.upgrading.end());
    std::printf("power on to an idle projector: median %.3f ms without upgrades, %.3f ms while %d upgrade "
                "(slowest %.3f ms)\n",
                baseline, upgrading, UPGRADING, slowest);
    // A command no slower while upgrading counts as no difference: the table
    // takes a figure below zero for one that could not be measured.
    goals.add("upgrading", what, std::max(0.0, upgrading - baseline), "ms", true, GOAL_MS);
    goals.info("upgrading", "the same, median while upgrading", upgrading, "ms");
    goals.info("upgrading", "the same, median without upgrades", baseline, "ms");
    goals.info("upgrading", "the same, slowest of " + std::to_string(ROUNDS) + " while upgrading", slowest, "ms");
    goals.print();
}

} // namespace

int main(int argc, char** argv)
{
    int arrival[2];
    if (::pipe(arrival) != 0)
        return 1;
    // The peer first, before this process has any thread.
    BenchSupport::PeerProcess peer;
    if (!peer.start([&](int readyFd, int commandFd) {
            ::close(arrival[0]);
            return runPeer(argc, argv, readyFd, commandFd, arrival[1]);
        }))
        return 1;
    ::close(arrival[1]);
    g_arrivalFd = arrival[0];
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        // As on a machine with two processors.
        QThreadPool::globalInstance()->setMaxThreadCount(GLOBAL_POOL_THREADS);
        BenchSupport::RatioReporter reporter;
        const bool ok = BenchSupport::runWithRatios(argc, argv, reporter);
        reporter.printRatio("power on to an idle projector", "Upgrading/PowerOnIdleWhile64Upgrade",
                            "Baseline/PowerOnIdle", "while upgrading / without");
        printSummary();
        status = ok ? 0 : 1;
        // The upgrades never end: the process ends without waiting for them.
        std::fflush(stdout);
        peer.stop();
        ::_exit(status);
    }
    return status;
}
