#pragma once

// A run of the application library from start to login, in a process of its
// own: the test binary runs itself with --stored-list-probe in a home the
// test prepared (a settings file or none). The child makes the UI controller
// as the program does, logs in, lets the toasts kept for after the login
// through, reports the rows, the toasts and the log lines, and then closes
// the controller (which saves the list).

#include <QString>
#include <QStringList>

#include <vector>

namespace StoredListProbe {

constexpr const char* ARGUMENT = "--stored-list-probe";

// The child's side; returns the process's exit code.
int run();

struct Toast {
    QString text;
    int type;
};

struct Report {
    bool finished = false;
    int rows = -1;
    std::vector<Toast> toasts;
    // Lines logged at warning level or above, the toasts' own lines left out.
    QStringList problemLines;
};

// The test's side: starts the probe with HOME and the XDG folders below home.
Report start(const QString& home);

// The application folder below a home.
QString appDirBelow(const QString& home);

} // namespace StoredListProbe
