// The real program under Xvfb: login through the scene (a refused password
// first), the window's size and title, the demonstration projectors in the
// list and the list kept from one run to the next, closing it, and the
// second instance.

#include "ProgramDriver.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "main/ListFrameMark.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString LAUNCHED = QStringLiteral("Belvane Launched");

TEST(Program, refusesAWrongPasswordThenLogsInThroughTheScene)
{
    ProgramDriver program;
    program.start();
    ASSERT_TRUE(ProgramDriver::waitForLog(LAUNCHED));
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);

    // The view's size, and no smaller.
    const QString geometry = ProgramDriver::xdotool({"getwindowgeometry", QString::number(window)});
    EXPECT_TRUE(geometry.contains("1771x950")) << geometry.toStdString();
    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(window), "WM_NORMAL_HINTS"});
    xprop.waitForFinished(10000);
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("minimum size: 1771 by 950"));

    // The user name field has the focus when the scene opens.
    ProgramDriver::focus(window);
    ProgramDriver::type("zorp");
    ProgramDriver::key("Tab");
    ProgramDriver::type("n0tThePassw0rd");
    ProgramDriver::key("Return");
    ASSERT_TRUE(ProgramDriver::waitForLog("Login refused"));
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("login-refused.png"));
    EXPECT_FALSE(ProgramDriver::log().contains("Signed in"));

    // The password field is cleared and keeps the focus.
    ProgramDriver::type("zorp");
    ProgramDriver::key("Return");
    ASSERT_TRUE(ProgramDriver::waitForLog("Signed in"));
    ProgramDriver::settle();
    EXPECT_TRUE(ProgramDriver::screenshot("logged-in.png"));

    ProgramDriver::requestClose(window);
    ASSERT_TRUE(program.process().waitForFinished(20000));
    EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process().exitCode(), 0);
    const QByteArray log = ProgramDriver::log();
    EXPECT_TRUE(log.contains("Belvane closed"));
    EXPECT_FALSE(log.contains("n0tThePassw0rd"));
    // The scene's pages loaded without a QML error or warning.
    EXPECT_FALSE(log.contains("qrc:/qml/")) << log.constData();
}

TEST(Program, demonstrationProjectorsFillTheListWhichIsKeptForTheNextRun)
{
    const QString empty = ListFrameMark::lineFor(0);
    const QString full = ListFrameMark::lineFor(256);
    {
        ProgramDriver program;
        program.start();
        ASSERT_TRUE(ProgramDriver::waitForLog(LAUNCHED));
        const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
        ASSERT_NE(window, 0u);
        ProgramDriver::logInAsDefaultAccount(window);
        ASSERT_TRUE(ProgramDriver::waitForLog(empty));

        // The list's "Demonstration mode" button, through its mnemonic.
        ProgramDriver::key("alt+d");
        ASSERT_TRUE(ProgramDriver::waitForLog(full));
        ProgramDriver::settle();
        EXPECT_TRUE(ProgramDriver::screenshot("demonstration-list.png"));

        program.closeAndExpectAnOrderlyEnd(window);
        const QByteArray log = ProgramDriver::log();
        EXPECT_TRUE(log.contains("Belvane closed"));
        EXPECT_FALSE(log.contains("qrc:/qml/")) << log.constData();
    }
    const QStringList stored = ProgramDriver::storedAddresses();
    ASSERT_EQ(stored.size(), 256);
    EXPECT_EQ(stored.first(), "255.255.255.0");
    EXPECT_EQ(stored.last(), "255.255.255.255");

    // The next run shows the stored list as soon as the user is logged in.
    ProgramDriver program;
    program.start();
    const unsigned long window = ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE);
    ASSERT_NE(window, 0u);
    ProgramDriver::logInAsDefaultAccount(window);
    ASSERT_TRUE(ProgramDriver::waitForLog("Signed in"));
    QElapsedTimer waited;
    waited.start();
    while (ProgramDriver::log().count(full.toUtf8()) < 2 && waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_EQ(ProgramDriver::log().count(full.toUtf8()), 2);
    EXPECT_EQ(ProgramDriver::log().count(empty.toUtf8()), 1);
    program.closeAndExpectAnOrderlyEnd(window);
    EXPECT_EQ(ProgramDriver::storedAddresses().size(), 256);
}

TEST(Program, secondInstanceShowsTheMessageExitsAndWritesNoLog)
{
    ProgramDriver first;
    first.start();
    ASSERT_TRUE(ProgramDriver::waitForLog(LAUNCHED));
    const QByteArray before = ProgramDriver::log();
    const QDateTime modified = QFileInfo(ProgramDriver::logPath()).lastModified();

    ProgramDriver second;
    second.process().setProcessChannelMode(QProcess::SeparateChannels);
    second.start();
    const unsigned long message = ProgramDriver::findWindow(QStringLiteral("^Belvane$"));
    ASSERT_NE(message, 0u);
    // The message follows the scheme of the preferences: dark by default.
    ProgramDriver::settle();
    EXPECT_LT(ProgramDriver::meanLuminance(message), 0.3);
    ProgramDriver::screenshot(QStringLiteral("second-instance.png"));
    ProgramDriver::focus(message);
    ProgramDriver::key("Return");
    ASSERT_TRUE(second.process().waitForFinished(20000));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 255); // -1
    // Logged, to standard error only.
    EXPECT_TRUE(second.process().readAllStandardError().contains("Another instance of Belvane is already running."));

    EXPECT_EQ(ProgramDriver::log(), before);
    EXPECT_EQ(QFileInfo(ProgramDriver::logPath()).lastModified(), modified);
    // The first instance goes on running.
    EXPECT_EQ(first.process().state(), QProcess::Running);

    // Once it is gone, even without a chance to clean up, the next start
    // is not held back by the lock it left.
    first.process().kill();
    ASSERT_TRUE(first.process().waitForFinished(20000));
    ProgramDriver third;
    third.start();
    ASSERT_NE(ProgramDriver::findWindow(ProgramDriver::MAIN_TITLE), 0u);
    EXPECT_EQ(ProgramDriver::log().count("Belvane Launched"), 2);
}

} // namespace
