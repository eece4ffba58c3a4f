// The log viewer's bridge: one instance on the GUI thread whichever thread
// logs first, lines delivered with their level, and the same instance for the
// scene, which never deletes it.

#include "app/logviewer/LogViewerController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

TEST(LogViewerController, FirstCallsFromManyPoolThreadsMakeOneInstanceOnTheGuiThread)
{
    std::mutex mutex;
    std::set<LogViewerController*> seen;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int i = 0; i < 8; ++i) {
        pool.start([&] {
            LogViewerController* instance = LogViewerController::getInstance();
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(instance);
        });
    }
    pool.waitForDone();

    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(*seen.begin(), LogViewerController::getInstance());
    EXPECT_EQ(QCoreApplication::instance()->thread(), (*seen.begin())->thread());
}

TEST(LogViewerController, LineLoggedOnAnotherThreadReachesTheGuiThreadWithItsLevel)
{
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&LogViewerController::logMessageReceiver);
    QsLogging::Logger::instance().addDestination(destination);

    QString received;
    int receivedLevel = -1;
    QThread* receivedOn = nullptr;
    QObject receiver;
    QObject::connect(LogViewerController::getInstance(), &LogViewerController::messageAppended, &receiver,
                     [&](const QString& message, int level) {
                         if (!message.contains(QStringLiteral("lamp hours high")))
                             return;
                         received = message;
                         receivedLevel = level;
                         receivedOn = QThread::currentThread();
                     });

    QThreadPool pool;
    pool.start([] { QLOG_WARN() << "lamp hours high"; });
    pool.waitForDone();
    EXPECT_TRUE(QTest::qWaitFor([&] { return receivedLevel != -1; }, 5000));
    QsLogging::Logger::instance().removeDestination(destination);

    EXPECT_EQ(3, receivedLevel);
    EXPECT_TRUE(received.contains(QStringLiteral("lamp hours high")));
    EXPECT_EQ(QCoreApplication::instance()->thread(), receivedOn);
}

TEST(LogViewerController, SceneGetsTheSameInstanceAndDoesNotDeleteIt)
{
    LogViewerController* early = LogViewerController::getInstance();
    QPointer<LogViewerController> guard(early);
    {
        QQmlEngine engine;
        qmlRegisterSingletonType<LogViewerController>("com.tavrenna.LogViewerController", 1, 0,
                                                      "LogViewerController",
                                                      &LogViewerController::singletonProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\n"
                          "import com.tavrenna.LogViewerController 1.0\n"
                          "QtObject { property QtObject viewer: LogViewerController }\n",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        EXPECT_EQ(early, root->property("viewer").value<QObject*>());
    }
    EXPECT_FALSE(guard.isNull());
}
