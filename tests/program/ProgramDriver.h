#pragma once

// Runs the real program on the test's X server and drives it as a user
// would: X key events into its focused window, the window manager's close
// request, screenshots of the screen; its log is read from the application
// folder of the test's home.

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class ProgramDriver {
public:
    // The title of the program's main window, as findWindow() takes it.
    static const QString MAIN_TITLE;

    ProgramDriver();
    ~ProgramDriver();

    // Runs the program, and whatever it starts, with the connection
    // recorder preloaded, appending to file (see ConnectRecorder.cpp).
    void recordConnections(const QString& file);
    void start();
    QProcess& process() { return m_process; }

    static QString logPath();
    static QByteArray log();
    // Waits until done() holds, looking every 50 ms; false after timeoutMs.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs);
    // Waits until the log holds fragment; false after timeoutMs.
    static bool waitForLog(const QString& fragment, int timeoutMs = 20000);

    // The first window whose title matches the pattern (a regular
    // expression); 0 when none shows within timeoutMs.
    static unsigned long findWindow(const QString& titlePattern, int timeoutMs = 20000);
    static QString xdotool(const QStringList& arguments);
    // Gives the window the input focus and types text into it / presses keys.
    static void focus(unsigned long window);
    // Moves the pointer to a place on the screen and presses a button there.
    static void click(const QPoint& at, int button = 1);
    static void type(const QString& text);
    static void key(const QString& keys);
    // Asks the window to close, as a window manager's close button does.
    static void requestClose(unsigned long window);
    // Gives the scene time to draw what it logged (for screenshots).
    static void settle();
    // Saves the whole screen as a PNG below the screenshot folder.
    static bool screenshot(const QString& name);
    // The mean relative luminance (0 black ... 1 white) of what the window
    // shows on the screen; -1 when it cannot be seen.
    static double meanLuminance(unsigned long window);

    // Types the default account's name and password into the login page.
    static void logInAsDefaultAccount(unsigned long window);
    // Closes the window and expects the program to end by itself, with 0.
    void closeAndExpectAnOrderlyEnd(unsigned long window);
    // The addresses of the projectors the settings file holds.
    static QStringList storedAddresses();
    // Makes the settings file's list of projectors these addresses, each
    // without a name or ID, checked or not.
    static void storeList(const QStringList& addresses, bool checked = false);
    // True when this user may run the program in a mount namespace of its
    // own ("unshare -m").
    static bool mountNamespacesWork();

private:
    QProcess m_process;
};
