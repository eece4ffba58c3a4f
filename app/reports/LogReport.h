#pragma once

// The zipped log report a user sends to support: every file of the log folder
// and its sub-folders under its bare name, the settings file, and the files of
// each crash-report folder under "CrashReport_<folder time>/<name>". Every
// settings file among them (a name ending in ".ini") goes in without its
// login accounts.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QString>

class LogReport {
public:
    struct Sources {
        QDir logDir;
        QString settingsFile;
        QDir crashDir;
        // False leaves the crash folder out (it holds nothing).
        bool includeCrashReports = true;
    };

    // "Belvane_LogReport_" + the time as "yyyy-MMM-dd_hh-mm-ss" + ".zip".
    static QString fileName(const QDateTime& time);

    // Writes the report to archivePath (replacing a file there). True when
    // the archive was written, at least one file went into it and every file
    // that was to go in did; each failed file has its own error line. A file
    // at archivePath that cannot be made the owner's alone is not written
    // (or not kept); refusal then says why, for the operator.
    static bool write(const QString& archivePath, const Sources& sources, QString* refusal = nullptr);

    // True when dir exists and holds no entry at all.
    static bool isDirEmpty(const QDir& dir);
};
