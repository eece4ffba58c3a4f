#include "platform/system/ProcessList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PlatformSystem {

namespace {

// The file name of a process's executable, or an empty text when the process
// is gone or tells nothing.
QString executableNameOf(const QString& processFolder)
{
    const QString target = QFile::symLinkTarget(processFolder + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        QString name = QFileInfo(target).fileName();
        // The link of a process whose program file was replaced or removed
        // ends in " (deleted)".
        const QString deleted = QStringLiteral(" (deleted)");
        if (name.endsWith(deleted))
            name.chop(deleted.size());
        return name;
    }
    QFile cmdline(processFolder + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray arguments = cmdline.readAll();
    const QByteArray first = arguments.left(arguments.indexOf('\0'));
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

} // namespace

bool isProcessRunning(const QString& executableFileName)
{
    if (executableFileName.isEmpty())
        return false;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qulonglong pid = entry.toULongLong(&numeric);
        if (!numeric || pid == 0)
            continue;
        if (executableNameOf(proc.filePath(entry)) == executableFileName)
            return true;
    }
    return false;
}

} // namespace PlatformSystem
