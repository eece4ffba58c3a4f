#pragma once

// A start of the program as the library sees it, in a process of its own: the
// test binary runs itself with --start-probe, in a home and working directory
// the test chose. The child loads the library (which makes its folders and
// opens the settings file), makes the preferences model as the UI controller
// does and reports what it found and what it logged.

#include <QMap>
#include <QString>
#include <QStringList>

namespace StartupProbe {

constexpr const char* ARGUMENT = "--start-probe";

// The child's side; returns the process's exit code.
int run();

struct Report {
    bool finished = false;
    QMap<QString, QString> values; // belvaneDir, settingsFile, connectionTimeout ...
    QStringList errorLines;
    QStringList infoLines;
};

// The test's side: starts the probe with HOME and the XDG folders below home
// and workingDir as its working directory, and waits for its report.
Report start(const QString& home, const QString& workingDir);

} // namespace StartupProbe
