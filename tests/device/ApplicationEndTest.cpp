// A command handler still at work as the application object goes is waited
// for before the process tears down what handlers use (see exitchild/).

#include <QProcess>

#include <gtest/gtest.h>

TEST(ApplicationEnd, AHandlerAtWorkEndsBeforeTheProcessTearsDown)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(HANDLER_EXIT_CHILD), QStringList());
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "3: the handler was at work as the process tore down; 100 and up: no set-up";
}
