// A pool task that pauses in a loop (as the transfer queues and the monitors
// do) while the application object goes: the application must still end.
// The ending runs in a child process, this binary started with
// TaskPauseAtExitTest::CHILD_FLAG.

#include "TaskPauseAtExitTest.h"

#include "app/tasks/TaskSleep.h"
#include "app/transfer/DownloadManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

int TaskPauseAtExitTest::runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Any object with a quit signal will do; it outlives the task.
    auto* owner = new DownloadManager;
    for (int i = 0; i < 4; ++i) {
        QtConcurrent::run([owner] {
            while (!TaskSleep::applicationClosing())
                TaskSleep::wait(owner, &DownloadManager::quitSleepEventLoop, 5);
        });
    }
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    return app.exec();
}

TEST(TaskPauseAtExit, TheApplicationEndsWhileTasksPause)
{
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {TaskPauseAtExitTest::CHILD_FLAG});
        ASSERT_TRUE(child.waitForStarted(5000));
        const bool ended = child.waitForFinished(15000);
        if (!ended)
            child.kill();
        ASSERT_TRUE(ended) << "the application hangs in its wait for the pool";
        EXPECT_EQ(QProcess::NormalExit, child.exitStatus());
        EXPECT_EQ(0, child.exitCode());
    }
}
