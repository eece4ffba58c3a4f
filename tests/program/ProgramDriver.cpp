// Starting and driving the real program on the test's X server.

#include "ProgramDriver.h"

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"
#include "platform/system/ChildEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// A regular expression for xdotool's title search: the dots are escaped so "1.2" matches
// literally, and the anchors reject any title that only contains this one.
const QString ProgramDriver::MAIN_TITLE = QStringLiteral("^Tavrenna Belvane 1\\.2$");

ProgramDriver::ProgramDriver()
{
    m_process.setProgram(QStringLiteral(BELVANE_MAIN_PATH));
    // Nothing of the test process's own web engine.
    m_process.setProcessEnvironment(PlatformSystem::childEnvironment());
    // The program's error output goes to the test's own standard error, and its standard output is
    // thrown away; a caller that must read standard error switches to SeparateChannels before
    // start().
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

ProgramDriver::~ProgramDriver()
{
    // Kills a program the test left running, for example after a failed assertion, so it does not
    // outlive the driver.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void ProgramDriver::recordConnections(const QString& file)
{
    // Builds the environment afresh from the child environment, so it replaces the one the
    // constructor set; it must come before start(), which is when the environment is used.
    QProcessEnvironment environment = PlatformSystem::childEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CONNECT_RECORDER_PATH));
    environment.insert(QStringLiteral("BELVANE_CONNECT_LOG"), file);
    m_process.setProcessEnvironment(environment);
}

void ProgramDriver::start()
{
    m_process.start();
    m_process.waitForStarted(10000);
}

QString ProgramDriver::logPath()
{
    // The path comes from the package's log folder, not from the process, so every driver in a
    // test reads the same file; tests therefore compare counts or earlier contents.
    return package.getLogDir().absoluteFilePath(COMMAND_LOG_FILE_NAME);
}

QByteArray ProgramDriver::log()
{
    QFile file(logPath());
    // Empty while the file cannot be opened, so waitForLog() just keeps polling until the program
    // has written it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ProgramDriver::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // done() is checked before any sleep, so a condition already true returns at once; the timeout
    // is checked only between polls, so a wait can run one 50 ms sleep past timeoutMs.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool ProgramDriver::waitForLog(const QString& fragment, int timeoutMs)
{
    // Rereads the whole log on each poll and looks for the fragment's UTF-8 bytes.
    return waitFor([&] { return log().contains(fragment.toUtf8()); }, timeoutMs);
}

QString ProgramDriver::xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

unsigned long ProgramDriver::findWindow(const QString& titlePattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // xdotool prints one window ID per line when several visible windows match; the first is
        // taken.
        const QString found = xdotool({"search", "--onlyvisible", "--name", titlePattern});
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first().toULong();
        QThread::msleep(100);
    }
    return 0;
}

void ProgramDriver::focus(unsigned long window)
{
    xdotool({"windowfocus", "--sync", QString::number(window)});
    QThread::msleep(200);
}

void ProgramDriver::click(const QPoint& at, int button)
{
    // --sync waits until the pointer has arrived before the click; button 1 is the left button and
    // 3 the right one, which the row menu uses.
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)});
}

void ProgramDriver::type(const QString& text)
{
    xdotool({"type", "--delay", "20", text});
}

void ProgramDriver::key(const QString& keys)
{
    xdotool({"key", keys});
}

void ProgramDriver::requestClose(unsigned long window)
{
    // Opens its own X connection and sends WM_PROTOCOLS with WM_DELETE_WINDOW, the message a
    // window manager's close button sends; without a display it does nothing.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // Sends the queued event before the connection is closed.
    XFlush(display);
    XCloseDisplay(display);
}

void ProgramDriver::settle()
{
    QThread::msleep(700);
}

bool ProgramDriver::screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    return !screen.isNull() && screen.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name));
}

double ProgramDriver::meanLuminance(unsigned long window)
{
    // X=…, Y=…, WIDTH=…, HEIGHT=… a line each.
    QHash<QString, int> geometry;
    // "--shell" prints lines such as X=10; a key that is missing reads as 0 through value().
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", QString::number(window)}).split('\n'))
        geometry.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
    const QImage seen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, geometry.value("X"), geometry.value("Y"), geometry.value("WIDTH"),
                                         geometry.value("HEIGHT"))
                            .toImage();
    // -1 also keeps the division below from dividing by zero.
    if (seen.isNull() || seen.width() * seen.height() == 0)
        return -1;
    double sum = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QColor c = seen.pixelColor(x, y);
            // Rec. 709 weights applied to the channels as stored: white gives 1, pure green
            // 0.7152.
            sum += 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        }
    }
    return sum / (seen.width() * seen.height());
}

void ProgramDriver::logInAsDefaultAccount(unsigned long window)
{
    focus(window);
    type("zorp");
    key("Tab");
    type("zorp");
    key("Return");
}

void ProgramDriver::closeAndExpectAnOrderlyEnd(unsigned long window)
{
    requestClose(window);
    // If the program has not ended within 30 s, the assertion returns early, the exit checks are
    // skipped, and the destructor kills the program.
    ASSERT_TRUE(m_process.waitForFinished(30000)) << "the program did not end after its window closed";
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
}

QStringList ProgramDriver::storedAddresses()
{
    QSettings stored(QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME), QSettings::IniFormat);
    QStringList addresses;
    // Gives 0 when no list is stored, so the result is empty.
    const int size = stored.beginReadArray("projectors");
    for (int i = 0; i < size; ++i) {
        stored.setArrayIndex(i);
        addresses << stored.value("ipAddress").toString();
    }
    stored.endArray();
    return addresses;
}

void ProgramDriver::storeList(const QStringList& addresses, bool checked)
{
    QSettings stored(QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME), QSettings::IniFormat);
    // Clears the old array first, so entries of a longer earlier list do not survive past the new
    // size.
    stored.remove("projectors");
    stored.beginWriteArray("projectors", addresses.size());
    for (int i = 0; i < addresses.size(); ++i) {
        stored.setArrayIndex(i);
        stored.setValue("ipAddress", addresses[i]);
        stored.setValue("name", QString());
        stored.setValue("id", 0);
        stored.setValue("checked", checked);
    }
    stored.endArray();
}

bool ProgramDriver::mountNamespacesWork()
{
    QProcess probe;
    // Runs "true" in a new mount namespace; only a normal exit with 0 within 10 s counts as
    // working.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}
