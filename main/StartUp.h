#pragma once

// The steps of the program's start-up that main() runs in order: the crash
// reporter, the word of a second instance, the log and the files attached to
// crash reports; the version texts and the view with its fixed values.

#include <QDir>
#include <QString>

#include <memory>

class ProjectorPageProxy;
class QQuickView;

namespace StartUp {

extern const QString VERSION_MAJOR;
extern const QString VERSION_MINOR;
extern const QString VERSION_PATCH;
extern const QString VERSION_BUILD;
constexpr int VIEW_WIDTH = 1771;
constexpr int VIEW_HEIGHT = 950;
constexpr qint64 LOG_FILE_MAX_BYTES = 0x500000;
constexpr int OLD_LOG_FILES_KEPT = 2;

// "1.2.0.1"
QString crashReportVersion();
// "1.2.0 (1)"
QString longVersion();
// "1.2"
QString shortVersion();

// Installs the crash reporter with its reports in the crash folder.
bool installCrashReporter();

// What a second instance does before it ends: logs that another instance
// runs, to standard error only (the log files are the running instance's),
// and tells the operator in a message box in the scheme of the preferences.
void reportRunningInstance(int& argc, char** argv);

// Logs into "Command.log" in logDir (rotated at 5 MiB, two old files kept),
// to standard error and to the scene's log view; Qt's own messages (the
// scene's errors among them) go into the same log. A log file that cannot be
// opened is logged as an error line (standard error and the log view still
// work); the returned text says so for the operator, empty when all is well.
QString setUpLogging(const QDir& logDir);
// Stops handing Qt's messages to the log; before the logger goes.
void stopForwardingQtMessages();

// Makes the web page's guard known to the scene and starts the proxy that
// the web engine sends a projector page's requests through; after the
// application object, before the scene is loaded. The web pages are kept to
// their projectors while the returned proxy lives; the program ends it first
// as it closes.
std::unique_ptr<ProjectorPageProxy> guardWebPages();

// Gives the view of the scene its size, title, colour and the values the
// scene reads from its context; the scene itself is set after this.
void prepareView(QQuickView& view);

// Attaches the settings file without its login accounts (a copy beside it,
// kept up to date by the settings), then the log files, to future crash
// reports; false when the reporter is not installed or either fails (the
// logs are not attached when the settings could not be).
bool addCrashReportFiles();

} // namespace StartUp
