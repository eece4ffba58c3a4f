// The log viewer's bridge: one instance on the GUI thread whichever thread
// logs first, lines delivered with their level, the newest lines of the run
// kept for a page made later, and the same instance for the scene, which
// never deletes it.

#include "app/logviewer/LogViewerController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

TEST(LogViewerController, FirstCallsFromManyPoolThreadsMakeOneInstanceOnTheGuiThread)
{
    // The pool threads insert into one shared set, so each insert takes the lock.
    std::mutex mutex;
    std::set<LogViewerController*> seen;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // Eight tasks on up to eight threads race to fetch the instance.
    for (int i = 0; i < 8; ++i) {
        pool.start([&] {
            LogViewerController* instance = LogViewerController::getInstance();
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(instance);
        });
    }
    pool.waitForDone();

    // Every call returned the same pointer, and the object lives on the application's main thread
    // even when a pool thread made it.
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(*seen.begin(), LogViewerController::getInstance());
    EXPECT_EQ(QCoreApplication::instance()->thread(), (*seen.begin())->thread());
}

TEST(LogViewerController, LineLoggedOnAnotherThreadReachesTheGuiThreadWithItsLevel)
{
    // A QsLog functor destination routes each log line into logMessageReceiver; it is removed
    // after the wait so later tests do not receive each line twice.
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&LogViewerController::logMessageReceiver);
    QsLogging::Logger::instance().addDestination(destination);

    QString received;
    int receivedLevel = -1;
    QThread* receivedOn = nullptr;
    QObject receiver;
    QObject::connect(LogViewerController::getInstance(), &LogViewerController::messageAppended, &receiver,
                     [&](const QString& message, int level) {
                         // Other log lines may arrive as well, so only the test's own line is
                         // recorded.
                         if (!message.contains(QStringLiteral("lamp hours high")))
                             return;
                         received = message;
                         receivedLevel = level;
                         receivedOn = QThread::currentThread();
                     });

    QThreadPool pool;
    pool.start([] { QLOG_WARN() << "lamp hours high"; });
    pool.waitForDone();
    // qWaitFor runs the event loop, so the queued delivery to the GUI thread can happen, with 5000
    // ms as the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedLevel != -1; }, 5000));
    QsLogging::Logger::instance().removeDestination(destination);

    // A warning arrives as level 3.
    EXPECT_EQ(3, receivedLevel);
    EXPECT_TRUE(received.contains(QStringLiteral("lamp hours high")));
    EXPECT_EQ(QCoreApplication::instance()->thread(), receivedOn);
}

// A page made after lines were written starts with them (the newest, within
// the page's bound, oldest first), and gets every later line once, through
// the signal.
TEST(LogViewerController, APageMadeLaterGetsTheEarlierLinesThenEachNewOne)
{
    LogViewerController* viewer = LogViewerController::getInstance();
    const int bound = viewer->property("maximumLines").toInt();
    ASSERT_GT(bound, 0);
    // The test writes ten lines more than the bound, so the oldest ten have to be dropped.
    const int written = bound + 10;
    QThreadPool pool;
    // Even i are logged at InfoLevel and odd i at WarnLevel.
    pool.start([written] {
        for (int i = 0; i < written; ++i)
            LogViewerController::logMessageReceiver(QStringLiteral("earlier %1").arg(i),
                                                    i % 2 ? QsLogging::WarnLevel : QsLogging::InfoLevel);
    });
    pool.waitForDone();

    // Some lines may still wait for the GUI thread: they come with the rest.
    QSignalSpy later(viewer, &LogViewerController::messageAppended);
    QVariantList earlier;
    // earlierLines is called through the meta-object, the way a scene would reach it.
    ASSERT_TRUE(QMetaObject::invokeMethod(viewer, "earlierLines", Q_RETURN_ARG(QVariantList, earlier)));
    ASSERT_EQ(earlier.size(), bound);
    const QVariantMap first = earlier.front().toMap();
    EXPECT_EQ(first.value("message").toString(), QStringLiteral("earlier 10"));
    EXPECT_EQ(first.value("level").toInt(), 2);
    const QVariantMap last = earlier.back().toMap();
    EXPECT_EQ(last.value("message").toString(), QStringLiteral("earlier %1").arg(written - 1));
    EXPECT_EQ(last.value("level").toInt(), 3);

    later.clear();
    // An ErrorLevel line, expected to arrive as 4.
    LogViewerController::logMessageReceiver(QStringLiteral("afterwards"), QsLogging::ErrorLevel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.size() >= 1; }, 5000));
    // processEvents lets any further queued line arrive before the count is checked, so a repeat
    // of an earlier line would show up.
    QCoreApplication::processEvents();
    ASSERT_EQ(later.size(), 1) << "no earlier line comes again";
    EXPECT_EQ(later.front().at(0).toString(), QStringLiteral("afterwards"));
    EXPECT_EQ(later.front().at(1).toInt(), 4);
}

TEST(LogViewerController, SceneGetsTheSameInstanceAndDoesNotDeleteIt)
{
    LogViewerController* early = LogViewerController::getInstance();
    // The QPointer turns null if the object is deleted, which shows whether the engine deleted it.
    QPointer<LogViewerController> guard(early);
    {
        QQmlEngine engine;
        // Registered through singletonProvider, the scene's LogViewerController has to be the same
        // object that getInstance returns.
        qmlRegisterSingletonType<LogViewerController>("com.tavrenna.LogViewerController", 1, 0,
                                                      "LogViewerController",
                                                      &LogViewerController::singletonProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "import com.tavrenna.LogViewerController 1.0\n"
                          "QtObject { property QtObject viewer: LogViewerController }\n",
                          QUrl());
        // root is declared after engine, so it is destroyed first, before the engine goes at the
        // end of the block.
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(early, root->property("viewer").value<QObject*>());
    }
    // After the engine is gone, the instance still exists.
    EXPECT_FALSE(guard.isNull());
}
