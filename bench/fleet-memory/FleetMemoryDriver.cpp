// The program as main() makes it (the log, the application object, the UI
// controller, the scene in its window), logged in with 256 projectors in its
// list, against FleetUnderFirePeer's fleet, with an operator action every
// 20 s. Prints the resident set and its parts once a minute (see
// MemorySample):
//
//   FleetMemoryDriver MINUTES
//
//   minute 0 rss 123456 kB threads 30 | malloc arena ... | maps heap ... | qml ...
//   ...
//
// and ends, in the program's orderly way, after MINUTES. Run it under a heap
// profiler to see what grows, or alone for the figures.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/ui/UIController.h"
#include "bench/fleet-memory/MemorySample.h"
#include "bench/fleet-memory/QmlHeapReport.h"
#include "bench/support/ProjectorFleet.h"
#include "main/CatchExceptionsApplication.h"
#include "main/ProjectorPageProxy.h"
#include "main/StartUp.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/HeapRelease.h"

#include <QFile>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtWebEngine/qtwebengineglobal.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The list holds one row per fleet address, BenchSupport::fleetAddress(0) through
// fleetAddress(255), and checkOnly searches the same range.
constexpr int PROJECTORS = 256;
// The upgrade action checks only fleet indexes 96 up to but not including 128 (96 + 32), so the
// upgrade goes to 32 projectors rather than the whole list.
constexpr int FIRST_INSTALLING = 96;
constexpr int INSTALLING = 32;
// With ten actions in the list, one full round takes 10 × 20 s = 200 s.
constexpr int ACTION_PERIOD_MS = 20000;

// Maps each row back to its fleet index by comparing its address with all 256 fleet addresses,
// which costs rows × 256 string comparisons per call. A row whose address is not in the fleet gets
// index -1, and chosen(-1) decides its state.
void checkOnly(DeviceListModel* model, const std::function<bool(int index)>& chosen)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString address = model->item(row, 0)->data(IDeviceListModel::role_IPAddress).toString();
        int index = -1;
        for (int i = 0; i < PROJECTORS; ++i) {
            if (BenchSupport::fleetAddress(i) == address)
                index = i;
        }
        // Every row is written, checked or unchecked, so no check left by an earlier action
        // carries over into the next one.
        model->setData(model->index(row, 0), chosen(index) ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-numeric argument. Because the quit test only runs on a minute tick, 0
    // or a negative count still runs one minute before quitting.
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    PlatformSystem::boundHeapArenas();
    PlatformSystem::HeapRelease heapRelease;
    // QtWebEngine::initialize has to run before the application object is constructed, which is
    // why it comes before app.emplace.
    QtWebEngine::initialize();
    const QString logProblem = StartUp::setUpLogging(package.getLogDir());
    QmlHeapReport::install();
    // Held in an optional so that app.reset() can destroy it at a chosen point in the shutdown
    // sequence, after the UI controller and the task pool are gone, instead of at the end of
    // scope.
    std::optional<CatchExceptionsApplication> app;
    app.emplace(argc, argv);
    UIController::getInstance();
    const auto pageProxy = StartUp::guardWebPages();
    if (!logProblem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(logProblem));

    auto view = std::make_unique<QQuickView>();
    StartUp::prepareView(*view);
    view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    view->show();
    UIController::getInstance()->login(QStringLiteral("zorp"), QStringLiteral("zorp"));
    DeviceListModel* model = UIController::getInstance()->getDeviceListModel();
    DeviceListController* controller = UIController::getInstance()->getDeviceListController();
    // The model and the controller are fetched only after login and checked for null, because the
    // actions below dereference both without checking.
    if (!model || !controller) {
        std::fprintf(stderr, "no projector list after the login\n");
        return 1;
    }
    for (int i = 0; i < PROJECTORS; ++i)
        model->addEntry(BenchSupport::fleetAddress(i), true, PROJECTORS);

    QTemporaryDir folder;
    const QString upgradeFile = folder.filePath(QStringLiteral("upgrade.zip"));
    {
        QFile out(upgradeFile);
        // Writes a 64 KiB file filled with 'u', returning 1 on a failed or short write. The file
        // lives in the temporary folder, which is removed when main returns.
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(64 * 1024, 'u')) != 64 * 1024)
            return 1;
    }
    const auto all = [](int) { return true; };
    // What the operator does, one every ACTION_PERIOD_MS, round and round.
    const std::vector<std::function<void()>> actions = {
        [&] { checkOnly(model, all); controller->setPower(true); },
        [&] { checkOnly(model, all); controller->setShutter(true); },
        [&] { checkOnly(model, all); controller->setTestPattern(3); },
        [&] { checkOnly(model, all); controller->showID(); },
        [&] {
            checkOnly(model, [](int i) { return i >= FIRST_INSTALLING && i < FIRST_INSTALLING + INSTALLING; });
            controller->upgrade(QUrl::fromLocalFile(upgradeFile).toString());
        },
        [&] { checkOnly(model, all); controller->setTime(); },
        [&] { checkOnly(model, all); controller->setShutter(false); },
        [&] { controller->reconnect(BenchSupport::fleetAddress(0)); },
        [&] { checkOnly(model, all); controller->setColourEnable(5); },
        [&] { checkOnly(model, all); controller->setPower(false); },
    };
    size_t next = 0;
    QTimer operatorClock;
    QObject::connect(&operatorClock, &QTimer::timeout, [&] {
        QLOG_INFO() << "Operator action" << int(next % actions.size());
        // next only grows, and the modulo picks the action: tick 1 runs action 0, and tick 11 runs
        // action 0 again.
        actions[next++ % actions.size()]();
    });
    operatorClock.start(ACTION_PERIOD_MS);

    int minute = 0;
    const auto report = [&] {
        std::printf("minute %d %s\n", minute, qPrintable(MemorySample::take().line()));
        std::fflush(stdout);
    };
    // The minute-0 sample is taken before the event loop starts, giving a baseline for the later
    // lines.
    report();
    QTimer minuteClock;
    QObject::connect(&minuteClock, &QTimer::timeout, [&] {
        ++minute;
        report();
        if (minute >= minutes)
            app->quit();
    });
    minuteClock.start(60000);
    app->exec();

    // Stopping the operator timer first keeps any action from firing while the view, the
    // controller and the task pool are being torn down in the order that follows.
    operatorClock.stop();
    TaskSleep::announceClosing();
    view.reset();
    UIController::destroyInstance();
    TaskPool::waitForDone();
    app.reset();
    StartUp::stopForwardingQtMessages();
    QsLogging::Logger::destroyInstance();
    return 0;
}
