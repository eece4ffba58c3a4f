#pragma once

// What the benchmarks of a real projector list share whose fake projectors
// run in a peer process: the preferences (the connection time-out of 25 s the
// preferences have by default), a window of the event loop, the threads of
// this process, the rows by their state, and the main function that starts
// the peer before this process has any thread.

#include "app/devicelist/DeviceListModel.h"
#include "app/preferences/IPreferencesModel.h"
#include "bench/support/PeerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace BenchSupport {

class ListPreferences : public IPreferencesModel {
public:
    static constexpr int CONNECTION_TIMEOUT_S = 25;
    int getConnectionTimeout() override { return CONNECTION_TIMEOUT_S; }
    int getPowerOnDelay() override { return 0; }
    int getSimultaneousFileTransfers() override { return 4; }
    int getSerialCommandPort() override { return 3002; }
    void restoreDefaults() override {}
};

// Runs this thread's event loop for the time.
inline void runFor(int milliseconds)
{
    QEventLoop window;
    QTimer::singleShot(milliseconds, &window, &QEventLoop::quit);
    window.exec();
}

inline int threadsAlive()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

inline int rowsShowing(IDeviceListModel& model, const QString& health)
{
    int count = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        count += model.item(i, 0)->data(IDeviceListModel::role_HealthString).toString() == health;
    return count;
}

inline int connectedRows(IDeviceListModel& model)
{
    int up = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        up += model.item(i, 0)->data(IDeviceListModel::role_ReconnectionState).toInt() == DeviceListModel::Connected;
    return up;
}

// The main function: the peer (run(readyFd, commandFd)) first, before this
// process has any thread; then the benchmarks, with the peer's command pipe
// in *commandFd; then printGoals; then the peer ends.
inline int runWithPeer(int argc, char** argv, const std::function<int(int readyFd, int commandFd)>& run,
                       int* commandFd, const std::function<void()>& printGoals)
{
    PeerProcess peer;
    if (!peer.start(run))
        return 1;
    *commandFd = peer.commandFd();
    {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printGoals();
    }
    peer.stop();
    return 0;
}

} // namespace BenchSupport
