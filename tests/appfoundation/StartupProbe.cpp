/*
 * Runs the startup probe from both ends. run() executes in the child process and prints one
 * tab-separated key and value per line to stdout. start() launches the test binary again with the
 * probe argument and parses those lines back into a Report. The line format is the only link
 * between the two functions, so a value written under the key "error" or "log" would be read back
 * as a captured log line, not as a value.
 */
#include "StartupProbe.h"

#include "app/preferences/PreferencesModel.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/HomeEnvironment.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cstdio>

namespace StartupProbe {

int run()
{
    QTextStream out(stdout);
    // The capture is created before the preferences model, so messages logged while the model is
    // built are among the lines printed below.
    LogCapture capture;
    PreferencesModel preferences;
    out << "belvaneDir\t" << package.getBelvaneDir() << '\n';
    {
        // The settings file name is read while the lock is held, and the inner scope releases the
        // lock before the timeout is read.
        AppSettings::Lock guard = settings.lock();
        out << "settingsFile\t" << settings.fileName() << '\n';
    }
    out << "connectionTimeout\t" << preferences.getConnectionTimeout() << '\n';
    for (const LogCapture::Line& line : capture.lines()) {
        const char* kind = line.level == QsLogging::ErrorLevel ? "error" : "log";
        // Newlines become spaces because start() splits the output at every newline and would
        // otherwise break one message into several lines.
        out << kind << '\t' << QString(line.text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    }
    out.flush();
    return 0;
}

Report start(const QString& home, const QString& workingDir)
{
    QProcess probe;
    probe.setProcessEnvironment(environmentWithHome(home));
    probe.setWorkingDirectory(workingDir);
    probe.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ARGUMENT)});

    Report report;
    // The probe counts as finished only if the child ended within 30 seconds, was not killed, and
    // exited with code 0. Its output is parsed in every case.
    report.finished = probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Lines without a tab are skipped, including the empty piece after the final newline.
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QString key = line.left(tab);
        // Only the first tab separates key from value, so a value may itself contain tabs.
        const QString value = line.mid(tab + 1);
        if (key == QLatin1String("error"))
            report.errorLines << value;
        else if (key == QLatin1String("log"))
            report.infoLines << value;
        else
            report.values.insert(key, value);
    }
    return report;
}

} // namespace StartupProbe
