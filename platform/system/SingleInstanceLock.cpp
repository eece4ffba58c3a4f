// The single-instance lock file.

#include "platform/system/SingleInstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString lockFolder(const QString& name, QString* fileName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()) {
        *fileName = name + QStringLiteral(".lock");
        return runtime;
    }
    *fileName = QStringLiteral("%1-%2.lock").arg(name).arg(getuid());
    return QDir::tempPath();
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString& name)
{
    QString file;
    const QString folder = lockFolder(name, &file);
    m_fileName = QDir(folder).filePath(file);
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Held for the whole run: it never goes stale by age, only when the
    // process that holds it is gone.
    m_lock->setStaleLockTime(0);
}

bool SingleInstanceLock::tryLock()
{
    if (m_lock->isLocked())
        return true;
    // The lock file names the holding program; before the application
    // object exists Qt knows no name, so give it the executable's.
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName());
    return m_lock->tryLock(0);
}
