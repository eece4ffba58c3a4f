/*
 * Lays out the application folder. The constructor adopts the default folder through
 * setBelvaneDir, which derives the log, crash and thumbnail folders from it, and then trims old
 * crash reports.
 */
#include "app/storage/CalibrationDebugPackage.h"

#include "app/storage/AppConstants.h"

#include <QFile>
#include <QSettings>

namespace {

constexpr int CRASH_REPORTS_KEPT = 5;

} // namespace

CalibrationDebugPackage::CalibrationDebugPackage()
{
    // This must run before the cleanup, because cleanUpDir reads the m_crashDir that setBelvaneDir
    // sets.
    setBelvaneDir(DEFAULT_APPLICATION_DIR);
    // Symbolic links are left alone: removing through one would delete the
    // contents of a folder elsewhere.
    cleanUpDir(m_crashDir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time, CRASH_REPORTS_KEPT);
}

QString CalibrationDebugPackage::getBelvaneDir() const
{
    return m_belvaneDir;
}

QString CalibrationDebugPackage::getDefaultBelvaneDir() const
{
    return DEFAULT_APPLICATION_DIR;
}

QDir CalibrationDebugPackage::getLogDir() const
{
    return m_logDir;
}

QDir CalibrationDebugPackage::getCrashDir() const
{
    return m_crashDir;
}

QDir CalibrationDebugPackage::getTestPatternThumbnailsDir() const
{
    return m_thumbnailsDir;
}

void CalibrationDebugPackage::setBelvaneDir(const QString& dir)
{
    const QDir target(dir);
    // An existing folder is used as it is. If a missing one cannot be created, every member keeps
    // its previous value.
    if (!target.exists() && !QDir().mkpath(target.absolutePath()))
        return;

    // The settings go with the folder unless the new one has its own. At the
    // first call the previous folder is the empty path, the working directory.
    QFile::copy(QDir(m_belvaneDir).filePath(SETTINGS_FILE_NAME), target.filePath(SETTINGS_FILE_NAME));

    // Stored as an absolute path, so a relative dir is resolved against the working directory now
    // and does not follow later changes of it.
    m_belvaneDir = target.absolutePath();
    m_logDir = QDir(QDir(m_belvaneDir).filePath(LOG_DIR_NAME));

    {
        // Scoped so the store is destroyed, and its change written out, before the folders are
        // made.
        QSettings nativeStore(ORGANISATION_NAME, PRODUCT_NAME);
        nativeStore.setValue(QStringLiteral("BelvaneDir"), m_belvaneDir);
    }

    m_thumbnailsDir = QDir(QDir(m_belvaneDir).filePath(THUMBNAILS_DIR_NAME));
    m_thumbnailsDir.mkpath(m_thumbnailsDir.absolutePath());
    m_crashDir = QDir(QDir(m_belvaneDir).filePath(CRASH_DIR_NAME));
    m_crashDir.mkpath(m_crashDir.absolutePath());
    m_logDir.mkpath(m_logDir.absolutePath());
}

void CalibrationDebugPackage::setLogDir(const QDir& dir)
{
    m_logDir = dir;
}

void CalibrationDebugPackage::cleanUpDir(QDir& dir, QDir::Filters filters, QDir::SortFlags sort, int keep)
{
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(filters, sort);
    if (entries.size() <= keep)
        return;

    const int toRemove = entries.size() - keep;
    int removed = 0;
    // QDir::Time lists newest first, so counting down from the end removes the oldest. With 7
    // entries and keep 5, indices 6 and 5 go; if 6 fails, 5 and then 4 are taken.
    for (int i = entries.size() - 1; i > 0 && removed < toRemove; --i) {
        if (QDir(entries.at(i).absoluteFilePath()).removeRecursively())
            ++removed;
    }
}
