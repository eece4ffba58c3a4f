// The GUI thread of the projector list while much comes at once, with the
// fake projectors in a peer process of their own (256 of them on
// 127.0.58.0-127.0.58.255, port 3003; the first also on its serial port
// 3002, answering every command with 50,000 replies):
//  - Window/AddNetworkAnswering: "127.0.58" added as one entry, 256 rows
//    whose projectors all answer; the GUI thread's longest stall from the
//    add until every row is connected and a second after (goal at most
//    300 ms).
//  - Window/AddNetworkSilent: "127.0.59" added, where nothing answers;
//    until every row has had its attempt (goal at most 300 ms).
//  - Window/LoadNetworkSilent: the same 256 addresses as the stored list
//    loaded at login (goal at most 300 ms).
//  - of each of these three, the time in the call that adds the rows; their
//    connections start afterwards, in turn (goal at most 300 ms).
//  - Window/Load32Answering: the baseline, a stored list of 32 rows of
//    127.0.58 loaded, whose connections start the same way.
//  - Window/Add32Answering: 32 rows of 127.0.58 added one by one, each in a
//    turn of the GUI thread of its own (as discovery adds them); each such
//    add also saves the list.
//  - Window/SerialFlood/1, /5, /20: that many commands sent over the first
//    row's serial link, each after the count of the last one's dropped
//    replies has come; the GUI thread's longest stall (goal at most 100 ms)
//    and the CPU time per command, of the GUI thread and of the process.
// The figures end as GOAL lines that scripts/bench.sh gathers into its table.
//
// The fixed ports need a network namespace of its own, and the application
// library makes its folders below the home when it is loaded:
//   unshare -n sh -c 'ip link set lo up &&
//       tests/support/fresh-home.sh "$PWD/build/bench/window/WindowBenchmark"'

#include "app/devicelist/DeviceListModel.h"
#include "app/serial/SerialCommunicator.h"
#include "app/storage/AppGlobals.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "bench/support/BenchPreferences.h"
#include "bench/support/GoalTable.h"
#include "bench/support/ListWindows.h"
#include "bench/support/Measure.h"
#include "bench/support/NoPatterns.h"
#include "bench/support/PeerProcess.h"
#include "bench/support/ProjectorFleet.h"
#include "bench/support/StallMeter.h"
#include "bench/support/WaitUntil.h"
#include "tests/support/FakeProjector.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <string>

namespace {

constexpr int PROJECTORS = 256;
constexpr int FLOOD_REPLIES = 50000;
constexpr double ADD_STALL_GOAL_MS = 300.0;
// The call that adds the rows is itself a stall of the GUI thread.
constexpr double ADD_CALL_GOAL_MS = 300.0;
constexpr double FLOOD_STALL_GOAL_MS = 100.0;
const QString ANSWERING_NETWORK = QStringLiteral("127.0.58");
const QString SILENT_NETWORK = QStringLiteral("127.0.59");

QString answeringAddress(int index)
{
    return QStringLiteral("%1.%2").arg(ANSWERING_NETWORK).arg(index);
}

// ---------------------------------------------------------------- the peer

int runPeer(int argc, char** argv, int readyFd, int commandFd)
{
    QCoreApplication app(argc, argv);
    const auto projectors = BenchSupport::startFleet(PROJECTORS, answeringAddress);
    if (projectors.empty() || !projectors.front()->startSerial(3002))
        return 1;
    QByteArray flood;
    for (int i = 0; i < FLOOD_REPLIES; ++i)
        flood += "(PWR!" + QByteArray::number(i) + ")" + QByteArray(1, '\0');
    projectors.front()->onSerial([flood](const QByteArray&) { return flood; });
    if (!BenchSupport::reportReady(readyFd))
        return 1;
    char byte;
    while (::read(commandFd, &byte, 1) > 0) {
    }
    return 0;
}

// ---------------------------------------------------------------- the list

struct Figures {
    double stallMs = -1;
    double callMs = -1;
    double guiCpuMsPerCommand = -1;
    double cpuMsPerCommand = -1;
    double firstCommandCpuMs = -1;
    double lastCommandCpuMs = -1;
};
std::map<std::string, Figures> g_figures;

int rowsIn(const DeviceListModel& model, DeviceListModel::ReconnectionState state)
{
    int count = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        count += DeviceListModel::reconnectionState(model.item(i, 0)) == state;
    return count;
}

int rowsAttempted(const DeviceListModel& model)
{
    int count = 0;
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto wrapper = model.sharedCommandWrapper(model.item(i, 0));
        count += wrapper && wrapper->getConnectionState() != ConnectionStatus::NotConnected;
    }
    return count;
}

void runFor(int milliseconds)
{
    BenchSupport::waitUntil([] { return false; }, milliseconds);
}

// Adds rows with add and measures the GUI thread until done() and a second after.
template <typename Add, typename Done>
void addRows(benchmark::State& state, const char* name, Add add, Done done)
{
    BenchSupport::BenchPreferences preferences;
    BenchSupport::NoPatterns patterns;
    for (auto _ : state) {
        {
            DeviceListModel model(&preferences, &patterns);
            BenchSupport::StallMeter meter;
            const auto start = std::chrono::steady_clock::now();
            meter.start();
            add(model);
            g_figures[name].callMs = BenchSupport::secondsSince(start) * 1e3;
            const bool finished = BenchSupport::waitUntil([&] { return done(model); }, 60000);
            const double allThereMs = BenchSupport::secondsSince(start) * 1e3;
            runFor(1000);
            g_figures[name].stallMs = meter.stop();
            state.SetIterationTime(BenchSupport::secondsSince(start));
            state.counters["longest_stall_ms"] = g_figures[name].stallMs;
            state.counters["stall_ended_at_ms"] = meter.longestEndedAtMs();
            state.counters["all_there_at_ms"] = allThereMs;
            state.counters["call_ms"] = g_figures[name].callMs;
            if (!finished)
                state.SkipWithError("the rows did not get there");
        }
        runFor(500);
    }
}

void addNetworkAnswering(benchmark::State& state)
{
    addRows(state, "Window/AddNetworkAnswering", [](DeviceListModel& model) { model.addEntry(ANSWERING_NETWORK); },
            [](const DeviceListModel& model) { return rowsIn(model, DeviceListModel::Connected) == PROJECTORS; });
}

void addNetworkSilent(benchmark::State& state)
{
    addRows(state, "Window/AddNetworkSilent", [](DeviceListModel& model) { model.addEntry(SILENT_NETWORK); },
            [](const DeviceListModel& model) { return rowsAttempted(model) == PROJECTORS; });
}

// Stores the list of these addresses, to be loaded as at login.
template <typename Address>
void storeList(int rows, Address address)
{
    const AppSettings::Lock lock = settings.lock();
    settings.remove(QStringLiteral("projectors"));
    settings.beginWriteArray(QStringLiteral("projectors"), rows);
    for (int i = 0; i < rows; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("ipAddress"), address(i));
    }
    settings.endArray();
    settings.save();
}

void load32Answering(benchmark::State& state)
{
    storeList(32, answeringAddress);
    addRows(state, "Window/Load32Answering", [](DeviceListModel& model) { model.loadDeviceList(); },
            [](const DeviceListModel& model) { return rowsIn(model, DeviceListModel::Connected) == 32; });
}

void loadNetworkSilent(benchmark::State& state)
{
    storeList(PROJECTORS, [](int i) { return QStringLiteral("%1.%2").arg(SILENT_NETWORK).arg(i); });
    addRows(state, "Window/LoadNetworkSilent", [](DeviceListModel& model) { model.loadDeviceList(); },
            [](const DeviceListModel& model) { return rowsAttempted(model) == PROJECTORS; });
}

void add32Answering(benchmark::State& state)
{
    addRows(
        state, "Window/Add32Answering",
        [](DeviceListModel& model) {
            for (int i = 0; i < 32; ++i)
                QMetaObject::invokeMethod(
                    &model, [&model, i] { model.addEntry(answeringAddress(i), true); }, Qt::QueuedConnection);
        },
        [](const DeviceListModel& model) { return rowsIn(model, DeviceListModel::Connected) == 32; });
}

void serialFlood(benchmark::State& state)
{
    const int commands = int(state.range(0));
    const std::string name = "Window/SerialFlood/" + std::to_string(commands);
    BenchSupport::BenchPreferences preferences;
    BenchSupport::NoPatterns patterns;
    const QRegularExpression droppedNote(QStringLiteral("^Serial communication error: \\d+ more replies"));
    for (auto _ : state) {
        DeviceListModel model(&preferences, &patterns);
        model.addEntry(answeringAddress(0));
        auto* link = qobject_cast<SerialCommunicator*>(
            model.item(0, 0)->data(IDeviceListModel::role_SerialCommunicator).value<QObject*>());
        link->establishConnection(0, 10000);
        if (!BenchSupport::waitUntil([&] { return model.getSerialConnectionSuccessCount() == 1; }, 10000)) {
            state.SkipWithError("the serial link did not open");
            break;
        }
        // The GUI thread sleeps in its event loop until the count of the
        // command's dropped replies comes, so that its CPU time is the
        // flood's alone.
        QEventLoop untilCounted;
        QObject::connect(&model, &DeviceListModel::serialResponse, [&](QString, QString response, bool) {
            if (droppedNote.match(response).hasMatch())
                untilCounted.quit();
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] { untilCounted.exit(1); });
        BenchSupport::StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        const double guiBefore = BenchSupport::threadCpuSeconds();
        const double processBefore = BenchSupport::ProcessUsage::now().cpuSeconds;
        double lastCommandStart = processBefore;
        double firstMs = -1;
        meter.start();
        bool answered = true;
        for (int command = 1; command <= commands && answered; ++command) {
            lastCommandStart = BenchSupport::ProcessUsage::now().cpuSeconds;
            link->sendData(QStringLiteral("hello"));
            limit.start(60000);
            answered = untilCounted.exec() == 0;
            if (command == 1)
                firstMs = (BenchSupport::ProcessUsage::now().cpuSeconds - lastCommandStart) * 1e3;
        }
        Figures& figures = g_figures[name];
        figures.stallMs = meter.stop();
        figures.guiCpuMsPerCommand = (BenchSupport::threadCpuSeconds() - guiBefore) * 1e3 / commands;
        figures.cpuMsPerCommand = (BenchSupport::ProcessUsage::now().cpuSeconds - processBefore) * 1e3 / commands;
        figures.firstCommandCpuMs = firstMs;
        figures.lastCommandCpuMs = (BenchSupport::ProcessUsage::now().cpuSeconds - lastCommandStart) * 1e3;
        state.SetIterationTime(BenchSupport::secondsSince(start));
        state.counters["longest_stall_ms"] = figures.stallMs;
        state.counters["gui_cpu_ms_per_command"] = figures.guiCpuMsPerCommand;
        state.counters["cpu_ms_per_command"] = figures.cpuMsPerCommand;
        if (!answered)
            state.SkipWithError("a command's dropped replies were not counted");
        link->disconnectClientFromHost();
        runFor(300);
    }
}

BENCHMARK(load32Answering)->Name("Window/Load32Answering")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(add32Answering)->Name("Window/Add32Answering")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(addNetworkAnswering)
    ->Name("Window/AddNetworkAnswering")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(addNetworkSilent)
    ->Name("Window/AddNetworkSilent")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(loadNetworkSilent)
    ->Name("Window/LoadNetworkSilent")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(serialFlood)
    ->Name("Window/SerialFlood")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printGoals()
{
    BenchSupport::GoalTable goals;
    const auto figure = [](const std::string& name) { return g_figures.count(name) ? g_figures[name] : Figures{}; };
    goals.add("add-network-stall", "256 rows added as one network, all answering: GUI thread's longest stall",
              figure("Window/AddNetworkAnswering").stallMs, "ms", true, ADD_STALL_GOAL_MS);
    goals.add("add-network-stall", "256 rows added as one network, none answering: GUI thread's longest stall",
              figure("Window/AddNetworkSilent").stallMs, "ms", true, ADD_STALL_GOAL_MS);
    goals.add("add-network-stall", "256 stored rows loaded at login, none answering: GUI thread's longest stall",
              figure("Window/LoadNetworkSilent").stallMs, "ms", true, ADD_STALL_GOAL_MS);
    goals.add("add-network-call", "256 rows added as one network, all answering: time in the call",
              figure("Window/AddNetworkAnswering").callMs, "ms", true, ADD_CALL_GOAL_MS);
    goals.add("add-network-call", "256 rows added as one network, none answering: time in the call",
              figure("Window/AddNetworkSilent").callMs, "ms", true, ADD_CALL_GOAL_MS);
    goals.add("add-network-call", "256 stored rows loaded at login, none answering: time in the call",
              figure("Window/LoadNetworkSilent").callMs, "ms", true, ADD_CALL_GOAL_MS);
    goals.info("add-network-stall", "baseline: 32 stored rows loaded at once, all answering",
               figure("Window/Load32Answering").stallMs, "ms");
    goals.info("add-network-stall", "32 rows added one by one, each saving the list", figure("Window/Add32Answering").stallMs,
               "ms");
    for (const int commands : {1, 5, 20}) {
        const std::string name = "Window/SerialFlood/" + std::to_string(commands);
        const std::string what = std::to_string(commands) + (commands == 1 ? " command" : " commands")
                                 + " answered with 50,000 replies each";
        goals.add("serial-flood-stall", what + ": GUI thread's longest stall", figure(name).stallMs, "ms", true,
                  FLOOD_STALL_GOAL_MS);
        goals.info("serial-flood-cpu", what + ": GUI thread's CPU per command", figure(name).guiCpuMsPerCommand, "ms");
        goals.info("serial-flood-cpu", what + ": process CPU per command", figure(name).cpuMsPerCommand, "ms");
    }
    const Figures twenty = figure("Window/SerialFlood/20");
    goals.info("serial-flood-cpu", "20 commands: process CPU of the first command", twenty.firstCommandCpuMs, "ms");
    goals.info("serial-flood-cpu", "20 commands: process CPU of the last command", twenty.lastCommandCpuMs, "ms");
    goals.print();
}

} // namespace

int main(int argc, char** argv)
{
    // The benchmarks send the peer nothing: its commands pipe is not used.
    int peerCommands = -1;
    return BenchSupport::runWithPeer(
        argc, argv, [&](int readyFd, int commandFd) { return runPeer(argc, argv, readyFd, commandFd); },
        &peerCommands, printGoals);
}
