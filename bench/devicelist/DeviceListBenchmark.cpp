// The projector list under load, against fake projectors that run in a peer
// process of their own (256 of them on 127.0.0.1-127.0.1.0, port 3003):
//  - DeviceList/DemoIdle: the demonstration list of 256 units, all up, left
//    idle; the CPU time of this whole process as a share of one core (goal
//    under 5 %). Baseline DeviceList/EmptyIdle: the same model without rows.
//  - DeviceList/Storm: 256 real rows, each projector sending 20 test-pattern
//    notifications a second (each carries its send time); the GUI thread's
//    busy share and the latency from the peer's socket to the model's
//    dataChanged (median and 99th percentile). Baseline
//    DeviceList/StormPerSignal: the same 256 wrappers and storm, each
//    notification delivered to the GUI thread as a queued call of its own
//    that writes the row, the form without the model's coalescing.
//  - the resident memory per row (wrapper, serial link and connection),
//    measured as the storm's 256 rows are added.
//  - DeviceList/LoadOversized and DeviceList/Load10000: a stored list whose
//    size says 10,000,000 with one row in it, and one of 10,000 rows; the
//    time from the start of the load to the rows in the model (goal under a
//    second), and the whole call (the connections start afterwards, in turn).
//  - DeviceList/Churn: 20 cycles of the 256 rows added, connected and
//    removed; per cycle the threads of the process, the device framework's
//    worker threads and the resident memory while the rows stand and 2 s
//    after their removal. Goals: the process's threads 2 s after the last
//    removal within 5 of those before the first rows, fewer than 300 worker
//    threads at any time, and the resident memory after the last removal
//    within 50 MB of that after the first.
// The figures end as GOAL lines that scripts/bench.sh gathers into its table.
//
// The fixed port needs a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/devicelist/DeviceListBenchmark"'
// BENCH_IDLE_SECONDS (default 30) and BENCH_STORM_SECONDS (default 10)
// shorten the windows for a quick look. BENCH_CHURN_CYCLES (default 20),
// BENCH_CHURN_ROWS (default 256) and BENCH_CHURN_PERIOD_SECONDS (default 0:
// each cycle right after the one before) shape the churn.

#include "app/devicelist/DeviceListModel.h"
#include "app/storage/AppGlobals.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "bench/support/BenchPreferences.h"
#include "bench/support/Measure.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/WaitUntil.h"
#include "platform/device/ReconnectableBaseDevice.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>


namespace {

constexpr int PROJECTORS = 256;
constexpr int NOTIFICATIONS_PER_SECOND = 20;
constexpr double IDLE_GOAL_PERCENT = 5.0;
// Send times travel as tenths of a millisecond of the monotonic clock, modulo this.
constexpr qint64 STAMP_MODULO = 1000000000;

QString addressOf(int index)
{
    return BenchSupport::fleetAddress(index);
}

int secondsFrom(const char* variable, int fallback)
{
    const int seconds = qEnvironmentVariableIntValue(variable);
    return seconds > 0 ? seconds : fallback;
}

qint64 stampNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (qint64(now.tv_sec) * 10000 + now.tv_nsec / 100000) % STAMP_MODULO;
}

double latencyMs(qint64 stamp)
{
    return double((stampNow() - stamp + STAMP_MODULO) % STAMP_MODULO) / 10.0;
}

double processCpuSeconds()
{
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    return double(self.ru_utime.tv_sec + self.ru_stime.tv_sec)
        + double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
}

void runFor(int milliseconds)
{
    QEventLoop window;
    QTimer::singleShot(milliseconds, &window, &QEventLoop::quit);
    window.exec();
}

// ---------------------------------------------------------------- the peer

// The 256 fake projectors until the parent's pipe closes; a byte 's' starts
// the storm, 'x' ends it.
int runPeer(int argc, char** argv, int readyFd, int commandFd)
{
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(PROJECTORS);
    if (projectors.empty())
        return 1;
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    std::atomic<bool> storming{false};
    std::atomic<bool> ending{false};
    std::thread storm([&] {
        const auto period = std::chrono::microseconds(1000000 / NOTIFICATIONS_PER_SECOND);
        auto next = std::chrono::steady_clock::now();
        while (!ending) {
            if (storming) {
                for (auto& projector : projectors) {
                    Json::Value params;
                    params["code"] = "ITP";
                    params["value"] = Json::Int64(stampNow());
                    projector->notify("control:notify", params);
                }
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    char byte;
    while (::read(commandFd, &byte, 1) > 0) {
        if (byte == 's')
            storming = true;
        else if (byte == 'x')
            storming = false;
    }
    ending = true;
    storm.join();
    return 0;
}

int g_peerCommands = -1;

void tellPeer(char command)
{
    BenchSupport::tellPeer(g_peerCommands, command);
}

// ---------------------------------------------------------------- collaborators

// Every pattern is known; its description is its number (the send time).
class StampPatterns : public ITestPatternModel {
public:
    TestPatternDetails getDetails(int patternID) override
    {
        return {QString::number(patternID), QUrl(QStringLiteral("file:///thumbs/p.png"))};
    }
    bool hasPattern(int) override { return true; }
    void updateTestPatternList(QString, std::vector<PropertiesItem>) override {}
};

struct Figures {
    double loadShownMs = -1;
    double loadTotalMs = -1;
    double cpuPercent = -1;
    double guiBusyPercent = -1;
    double medianMs = -1;
    double p99Ms = -1;
    double samples = 0;
    double bytesPerRow = -1;
    // The churn: threads of the process before the first rows and 2 s after
    // the last removal, the most worker threads seen, resident memory after
    // the first and the last removal.
    double threadsBefore = -1;
    double threadsAfter = -1;
    double mostWorkers = -1;
    double rssAfterFirst = -1;
    double rssAfterLast = -1;
    double cycles = 0;
};
std::map<std::string, Figures> g_figures;

bool allConnected(IDeviceListModel& model, int expected)
{
    int up = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        up += model.item(i, 0)->data(IDeviceListModel::role_ReconnectionState).toInt() == DeviceListModel::Connected;
    return up == expected;
}

// ---------------------------------------------------------------- idle

void idle(benchmark::State& state, const char* name, bool demo)
{
    BenchSupport::BenchPreferences preferences;
    StampPatterns patterns;
    for (auto _ : state) {
        DeviceListModel model(&preferences, &patterns);
        if (demo) {
            model.addFakes();
            BenchSupport::waitUntil([&] { return allConnected(model, PROJECTORS - 1); }, 20000);
            model.reconnect(QStringLiteral("255.255.255.199"));
            if (!BenchSupport::waitUntil([&] { return allConnected(model, PROJECTORS); }, 20000)) {
                state.SkipWithError("not every demonstration unit came up");
                break;
            }
            runFor(500);
        }
        const int seconds = secondsFrom("BENCH_IDLE_SECONDS", 30);
        const double before = processCpuSeconds();
        runFor(seconds * 1000);
        const double cpu = processCpuSeconds() - before;
        state.SetIterationTime(cpu);
        Figures& figures = g_figures[name];
        figures.cpuPercent = 100.0 * cpu / seconds;
        state.counters["cpu_percent_of_one_core"] = figures.cpuPercent;
    }
    BenchSupport::waitUntil([] { return false; }, 200);
}

void emptyIdle(benchmark::State& state) { idle(state, "DeviceList/EmptyIdle", false); }
void demoIdle(benchmark::State& state) { idle(state, "DeviceList/DemoIdle", true); }

// ---------------------------------------------------------------- storm

struct Latencies {
    std::vector<double> ms;
    bool recording = false;
    void add(qint64 stamp)
    {
        if (recording)
            ms.push_back(latencyMs(stamp));
    }
};

// Runs the storm window and fills the figures of name.
void measureStorm(benchmark::State& state, const char* name, Latencies& latencies)
{
    runFor(1000); // watches registered, first values in
    tellPeer('s');
    runFor(500);
    latencies.recording = true;
    const int seconds = secondsFrom("BENCH_STORM_SECONDS", 10);
    const double guiBefore = BenchSupport::threadCpuSeconds();
    runFor(seconds * 1000);
    const double gui = BenchSupport::threadCpuSeconds() - guiBefore;
    latencies.recording = false;
    tellPeer('x');
    runFor(300);

    Figures& figures = g_figures[name];
    figures.guiBusyPercent = 100.0 * gui / seconds;
    std::vector<double>& ms = latencies.ms;
    std::sort(ms.begin(), ms.end());
    figures.samples = double(ms.size());
    if (!ms.empty()) {
        figures.medianMs = ms[ms.size() / 2];
        figures.p99Ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    state.SetIterationTime(gui);
    state.counters["gui_busy_percent"] = figures.guiBusyPercent;
    state.counters["latency_median_ms"] = figures.medianMs;
    state.counters["latency_p99_ms"] = figures.p99Ms;
    state.counters["updates"] = figures.samples;
}

void storm(benchmark::State& state)
{
    BenchSupport::BenchPreferences preferences;
    StampPatterns patterns;
    for (auto _ : state) {
        const double rssBefore = BenchSupport::residentBytes();
        {
            DeviceListModel model(&preferences, &patterns);
            for (int i = 0; i < PROJECTORS; ++i)
                model.addEntry(addressOf(i), true);
            if (!BenchSupport::waitUntil([&] { return allConnected(model, PROJECTORS); }, 60000)) {
                state.SkipWithError("not every projector connected");
                break;
            }
            runFor(1000);
            g_figures["DeviceList/Storm"].bytesPerRow = (BenchSupport::residentBytes() - rssBefore) / PROJECTORS;

            Latencies latencies;
            QObject::connect(&model, &QAbstractItemModel::dataChanged,
                             [&](const QModelIndex& from, const QModelIndex&, const QVector<int>& roles) {
                                 if (roles.contains(IDeviceListModel::role_TestPatternDescription))
                                     latencies.add(
                                         from.data(IDeviceListModel::role_TestPatternDescription).toLongLong());
                             });
            measureStorm(state, "DeviceList/Storm", latencies);
        }
        BenchSupport::waitUntil([] { return false; }, 500);
    }
}

void stormPerSignal(benchmark::State& state)
{
    StampPatterns patterns;
    for (auto _ : state) {
        QThread heartbeat;
        heartbeat.start();
        QStandardItemModel rows;
        std::vector<std::unique_ptr<DravoCommandWrapper>> wrappers;
        Latencies latencies;
        int connected = 0;
        QObject receiver;
        for (int i = 0; i < PROJECTORS; ++i) {
            auto wrapper = std::make_unique<DravoCommandWrapper>(nullptr, &heartbeat);
            wrapper->setUrl(addressOf(i));
            auto* item = new QStandardItem(addressOf(i));
            rows.appendRow(item);
            QObject::connect(wrapper.get(), &DravoCommandWrapper::connectionStateChanged, &receiver,
                             [&](QString, ConnectionStatus::StatusEnum s) { connected += s == ConnectionStatus::Connected; },
                             Qt::QueuedConnection);
            // One queued call per notification: find the row, write it.
            QObject::connect(wrapper.get(), &DravoCommandWrapper::testPatternChanged, &receiver,
                             [&rows, &patterns, &latencies](QString address, int pattern) {
                                 const auto hits = rows.findItems(address, Qt::MatchExactly, 0);
                                 if (hits.size() != 1)
                                     return;
                                 const auto details = patterns.getDetails(pattern);
                                 hits.first()->setData(details.description, IDeviceListModel::role_TestPatternDescription);
                                 hits.first()->setData(details.filePath.toString(),
                                                       IDeviceListModel::role_TestPatternFileName);
                                 latencies.add(pattern);
                             },
                             Qt::QueuedConnection);
            wrapper->establishConnection(10);
            wrappers.push_back(std::move(wrapper));
        }
        if (!BenchSupport::waitUntil([&] { return connected == PROJECTORS; }, 60000)) {
            state.SkipWithError("not every projector connected");
            break;
        }
        measureStorm(state, "DeviceList/StormPerSignal", latencies);
        wrappers.clear();
        heartbeat.quit();
        heartbeat.wait();
        BenchSupport::waitUntil([] { return false; }, 500);
    }
}

// ---------------------------------------------------------------- rows that come and go

// The threads of this process, and of them the device framework's workers.
struct Threads {
    int all = 0;
    int workers = 0;

    static Threads now()
    {
        Threads threads;
        for (const QString& task :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ++threads.all;
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "DeviceWorker")
                ++threads.workers;
        }
        return threads;
    }
};

void churn(benchmark::State& state)
{
    using Tavrenna::Ostrabel::Device::ReconnectableBaseDevice;
    BenchSupport::BenchPreferences preferences;
    StampPatterns patterns;
    const int cycles = secondsFrom("BENCH_CHURN_CYCLES", 20);
    const int rows = std::min(secondsFrom("BENCH_CHURN_ROWS", PROJECTORS), PROJECTORS);
    const int periodMs = 1000 * qEnvironmentVariableIntValue("BENCH_CHURN_PERIOD_SECONDS");
    Figures& figures = g_figures["DeviceList/Churn"];
    for (auto _ : state) {
        DeviceListModel model(&preferences, &patterns);
        runFor(500);
        figures.threadsBefore = Threads::now().all;
        int mostWorkers = 0;
        // Seen every 100 ms while a cycle runs.
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout,
                         [&] { mostWorkers = std::max(mostWorkers, Threads::now().workers); });
        sample.start(100);
        std::printf("churn: %d rows a cycle; before the first: %d threads, %.1f MB resident\n", rows,
                    int(figures.threadsBefore), BenchSupport::residentBytes() / 1048576.0);
        std::printf("churn: cycle  threads-up  workers-up  devices-up  MB-up  threads-after  workers-after  "
                    "devices-after  MB-after\n");
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer period;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            period.start();
            for (int i = 0; i < rows; ++i)
                model.addEntry(addressOf(i), true);
            if (!BenchSupport::waitUntil([&] { return allConnected(model, rows); }, 60000)) {
                state.SkipWithError("not every projector connected");
                break;
            }
            runFor(1000); // watches registered, first values in
            const Threads up = Threads::now();
            const std::size_t devicesUp = ReconnectableBaseDevice::liveDevices();
            const double rssUp = BenchSupport::residentBytes();
            for (int i = 0; i < model.rowCount(); ++i)
                model.setData(model.item(i, 0)->index(), Qt::Checked, Qt::CheckStateRole);
            model.removeCheckedEntries(true);
            runFor(2000);
            const Threads after = Threads::now();
            const double rssAfter = BenchSupport::residentBytes();
            mostWorkers = std::max({mostWorkers, up.workers, after.workers});
            if (cycle == 1)
                figures.rssAfterFirst = rssAfter;
            figures.rssAfterLast = rssAfter;
            figures.threadsAfter = after.all;
            figures.cycles = cycle;
            std::printf("churn: %5d  %10d  %10d  %10zu  %5.1f  %13d  %13d  %13zu  %8.1f\n", cycle, up.all,
                        up.workers, devicesUp, rssUp / 1048576.0, after.all, after.workers,
                        ReconnectableBaseDevice::liveDevices(), rssAfter / 1048576.0);
            std::fflush(stdout);
            if (periodMs > period.elapsed())
                runFor(int(periodMs - period.elapsed()));
        }
        figures.mostWorkers = mostWorkers;
        state.SetIterationTime(double(whole.elapsed()) / 1000.0);
        state.counters["threads_before"] = figures.threadsBefore;
        state.counters["threads_after_last"] = figures.threadsAfter;
        state.counters["most_workers"] = figures.mostWorkers;
        state.counters["rss_growth_MB"] = (figures.rssAfterLast - figures.rssAfterFirst) / 1048576.0;
    }
    BenchSupport::waitUntil([] { return false; }, 500);
}

// ---------------------------------------------------------------- loading the stored list

// Writes the stored list as a hand might: rows entries (demonstration
// addresses first, never-contacted loopback ones after) and the size given.
void writeStoredList(int rows, int statedSize)
{
    const AppSettings::Lock lock = settings.lock();
    settings.remove(QStringLiteral("projectors"));
    for (int i = 0; i < rows; ++i) {
        const QString address = i < PROJECTORS ? QStringLiteral("255.255.255.%1").arg(i)
                                               : QStringLiteral("127.33.%1.%2").arg(i / 250 + 1).arg(i % 250 + 1);
        settings.setValue(QStringLiteral("projectors/%1/ipAddress").arg(i + 1), address);
        settings.setValue(QStringLiteral("projectors/%1/name").arg(i + 1), QStringLiteral("Hall %1").arg(i + 1));
    }
    settings.setValue(QStringLiteral("projectors/size"), statedSize);
    settings.save();
}

void loadStored(benchmark::State& state, const char* name, int rows, int statedSize)
{
    BenchSupport::BenchPreferences preferences;
    StampPatterns patterns;
    for (auto _ : state) {
        writeStoredList(rows, statedSize);
        DeviceListModel model(&preferences, &patterns);
        QElapsedTimer timer;
        double shownMs = -1;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] {
            if (shownMs < 0)
                shownMs = double(timer.nsecsElapsed()) / 1e6;
        });
        timer.start();
        model.loadDeviceList();
        const double totalMs = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(shownMs / 1000.0);
        Figures& figures = g_figures[name];
        figures.loadShownMs = shownMs;
        figures.loadTotalMs = totalMs;
        state.counters["rows"] = model.rowCount();
        state.counters["total_ms"] = totalMs;
    }
    BenchSupport::waitUntil([] { return false; }, 200);
}

void loadOversized(benchmark::State& state) { loadStored(state, "DeviceList/LoadOversized", 1, 10000000); }
void load10000(benchmark::State& state) { loadStored(state, "DeviceList/Load10000", 10000, 10000); }

BENCHMARK(emptyIdle)->Name("DeviceList/EmptyIdle")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(demoIdle)->Name("DeviceList/DemoIdle")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(stormPerSignal)
    ->Name("DeviceList/StormPerSignal")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(storm)->Name("DeviceList/Storm")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(loadOversized)
    ->Name("DeviceList/LoadOversized")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(load10000)->Name("DeviceList/Load10000")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(churn)->Name("DeviceList/Churn")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- goals

void goal(const char* id, const std::string& what, double figure, const char* unit, const std::string& bound,
          const char* verdict)
{
    char text[64];
    if (figure < 0)
        std::snprintf(text, sizeof text, "not measured");
    else
        std::snprintf(text, sizeof text, "%.2f %s", figure, unit);
    std::printf("GOAL\t%s\t%s\t%s\t%s\t%s\n", id, what.c_str(), text, bound.c_str(), verdict);
}

void printGoals()
{
    const Figures& demo = g_figures["DeviceList/DemoIdle"];
    const Figures& empty = g_figures["DeviceList/EmptyIdle"];
    const Figures& storm = g_figures["DeviceList/Storm"];
    const Figures& perSignal = g_figures["DeviceList/StormPerSignal"];
    const bool idleMet = demo.cpuPercent >= 0 && demo.cpuPercent < IDLE_GOAL_PERCENT;
    goal("list-idle", "256 demonstration units idle: CPU of the process, % of one core", demo.cpuPercent, "%",
         "< 5 %", demo.cpuPercent < 0 ? "misses" : idleMet ? "meets" : "misses");
    goal("list-idle", "baseline: the same model without rows", empty.cpuPercent, "%", "-", "info");
    const bool busyMet = storm.guiBusyPercent >= 0 && perSignal.guiBusyPercent >= 0
                         && storm.guiBusyPercent <= perSignal.guiBusyPercent;
    goal("list-storm", "256 x 20 notifications/s: GUI thread busy, %", storm.guiBusyPercent, "%",
         "<= per-signal baseline", storm.guiBusyPercent < 0 ? "misses" : busyMet ? "meets" : "misses");
    goal("list-storm", "socket to model signal, median", storm.medianMs, "ms", "-", "info");
    goal("list-storm", "socket to model signal, 99th percentile", storm.p99Ms, "ms", "-", "info");
    goal("list-storm", "row updates the GUI thread applied", storm.samples, "", "-", "info");
    goal("list-storm", "baseline, one queued call per notification: GUI thread busy, %", perSignal.guiBusyPercent, "%",
         "-", "info");
    goal("list-storm", "baseline: median", perSignal.medianMs, "ms", "-", "info");
    goal("list-storm", "baseline: 99th percentile", perSignal.p99Ms, "ms", "-", "info");
    goal("list-memory", "resident memory per connected row", storm.bytesPerRow / 1024.0, "KiB", "-", "info");
    for (const auto& load : {std::make_pair("DeviceList/LoadOversized", "stored size 10,000,000 with one row"),
                             std::make_pair("DeviceList/Load10000", "10,000 stored rows")}) {
        const Figures& figures = g_figures[load.first];
        const bool met = figures.loadShownMs >= 0 && figures.loadShownMs < 1000.0;
        goal("list-load", std::string(load.second) + ": rows in the list after", figures.loadShownMs, "ms",
             "< 1000 ms", met ? "meets" : "misses");
        goal("list-load", std::string(load.second) + ": the whole call to load", figures.loadTotalMs, "ms", "-",
             "info");
    }
    const Figures& churn = g_figures["DeviceList/Churn"];
    const std::string cycles = std::to_string(int(churn.cycles)) + " cycles of rows added and removed";
    // Growths are shown as 0 where the figure went down.
    const double threadsLeft =
        churn.threadsAfter < 0 ? -1 : std::max(0.0, churn.threadsAfter - churn.threadsBefore);
    goal("list-churn", cycles + ": threads 2 s after the last removal, over those before", threadsLeft, "", "<= 5",
         threadsLeft < 0 ? "misses" : threadsLeft <= 5 ? "meets" : "misses");
    goal("list-churn", "threads before the first rows", churn.threadsBefore, "", "-", "info");
    goal("list-churn", cycles + ": the most device worker threads", churn.mostWorkers, "", "< 300",
         churn.mostWorkers < 0 ? "misses" : churn.mostWorkers < 300 ? "meets" : "misses");
    const double growth =
        churn.rssAfterFirst < 0 ? -1 : std::max(0.0, (churn.rssAfterLast - churn.rssAfterFirst) / 1048576.0);
    goal("list-churn", cycles + ": resident memory after the last removal, over the first", growth, "MB", "<= 50 MB",
         growth < 0 ? "misses" : growth <= 50 ? "meets" : "misses");
    goal("list-churn", "resident memory 2 s after the first removal", churn.rssAfterFirst / 1048576.0, "MB", "-",
         "info");
}

} // namespace

int main(int argc, char** argv)
{
    // The peer first, before this process has any thread.
    BenchSupport::PeerProcess peer;
    if (!peer.start([&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); }))
        return 1;
    g_peerCommands = peer.commandFd();
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printGoals();
    }
    peer.stop();
    return status;
}
