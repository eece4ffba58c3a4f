// The program the user starts: crash reports, one instance per user, the
// log, the application object, the UI controller and the view with the
// scene; at the end an orderly shut-down.

#include "app/status/ToastType.h"
#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "app/ui/UIController.h"
#include "main/CatchExceptionsApplication.h"
#include "main/ListFrameMark.h"
#include "main/ProjectorPageProxy.h"
#include "main/StartUp.h"
#include "platform/crash/CrashReporter.h"
#include "platform/qslog/QsLog.h"
#include "platform/system/HeapRelease.h"
#include "platform/system/SingleInstanceLock.h"

#include <QIcon>
#include <QQuickView>
#include <QtWebEngine/qtwebengineglobal.h>

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    // Large blocks are left to the allocator, which keeps them in its heaps
    // once one has been freed: mapping each on its own would fault in fresh
    // pages for every long message. What a burst leaves in the heaps goes
    // back with the heap release.
    PlatformSystem::boundHeapArenas();
    PlatformSystem::HeapRelease heapRelease;

    // The web engine (OpenGL contexts shared across the application) is set
    // up before the application object exists, as Qt requires.
    QtWebEngine::initialize();

    if (!StartUp::installCrashReporter()) {
        QLOG_WARN() << "Crash reporting setup failed!";
    }

    SingleInstanceLock instanceLock(PRODUCT_NAME);
    if (!instanceLock.tryLock()) {
        StartUp::reportRunningInstance(argc, argv);
        return -1;
    }

    const QString logProblem = StartUp::setUpLogging(package.getLogDir());

    // Destroyed by hand before the log and the crash reports go (see below).
    std::optional<CatchExceptionsApplication> app;
    app.emplace(argc, argv);
    UIController::getInstance();
    auto pageProxy = StartUp::guardWebPages();
    if (!logProblem.isEmpty())
        UIController::getInstance()->notifyOperator(logProblem, ToastType::Error);

    if (!StartUp::addCrashReportFiles()) {
        QLOG_WARN() << "Crash reporting application data inclusion failed!";
    }

    auto view = std::make_unique<QQuickView>();
    StartUp::prepareView(*view);
    auto listFrameMark = std::make_unique<ListFrameMark>(view.get());
    view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    app->setWindowIcon(QIcon(QStringLiteral(":/images/icons/belvane_logo.png")));
    view->show();
    QLOG_INFO() << "{--------------------------- Belvane Launched ---------------------------}";
    // The close begins as the window closes, not once the event loop has
    // served what was queued before it: an answer that comes meanwhile (an
    // upload path, a finished installer) starts nothing more.
    const auto beginClosing = [] {
        if (!TaskSleep::applicationClosing())
            QLOG_INFO() << "Belvane closing";
        TaskSleep::announceClosing();
    };
    QObject::connect(&*app, &QGuiApplication::lastWindowClosed, &*app, beginClosing);

    app->exec();
    // The window has closed (or the application was told to quit): from here
    // on no walk sends a command, no queue starts a transfer and every pause
    // ends.
    beginClosing();

    // Every transfer queue (the test-pattern thumbnails' too, which lives as
    // long as the process) has been told to stop above, its transfers are
    // aborted and every pause ends, so that no projector can hold the close.
    // The scene goes first (it binds to the library's objects). Then the
    // library's objects (the projector list is saved before its rows go),
    // then the tasks still on the pools. Then the application object: as it
    // goes, the transfers' network thread and the thread of every projector
    // connection still under way end, so that no thread is left running
    // while the process tears down what they use. Only then the log (they
    // may write their last lines) and the crash reports (a fault up to here
    // is still reported). The web page's proxy, which has refused
    // everything and dropped its connections since the closing began, ends
    // once the scene with the web engine's view has gone.
    listFrameMark.reset();
    view.reset();
    pageProxy.reset();
    UIController::destroyInstance();
    TaskPool::waitForDone();
    app.reset();
    QLOG_INFO() << "Belvane closed";
    StartUp::stopForwardingQtMessages();
    QsLogging::Logger::destroyInstance();
    CrashReporter::uninstall();
    return 0;
}
