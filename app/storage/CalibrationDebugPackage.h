#pragma once

// The application folder and the folders inside it: logs, crash reports and
// test-pattern thumbnails. The library's global `package` is made at load
// time with the default folder; the folder can be moved later.

#include <QDir>
#include <QString>

class CalibrationDebugPackage {
public:
    // Takes DEFAULT_APPLICATION_DIR as the application folder, then keeps only
    // the five newest crash-report folders.
    CalibrationDebugPackage();

    QString getBelvaneDir() const;
    QString getDefaultBelvaneDir() const;
    QDir getLogDir() const;
    QDir getCrashDir() const;
    QDir getTestPatternThumbnailsDir() const;

    // Makes dir (with its parents) the application folder and creates the
    // three sub-folders; the settings file of the previous folder is copied
    // into it unless it has one. A folder that cannot be created changes
    // nothing. Records the folder as "BelvaneDir" in the user's native
    // settings store.
    void setBelvaneDir(const QString& dir);
    // Replaces the log folder only.
    void setLogDir(const QDir& dir);

private:
    // Keeps the first `keep` entries of dir's listing (filters, sort) and
    // removes the others, from the last one on; an entry that cannot be
    // removed is skipped and the next one taken in its place. The first entry
    // is never removed.
    void cleanUpDir(QDir& dir, QDir::Filters filters, QDir::SortFlags sort, int keep);

    QString m_belvaneDir;
    QDir m_thumbnailsDir;
    QDir m_logDir;
    QDir m_crashDir;
};
