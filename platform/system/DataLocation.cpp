/*
 * Finds the folder for data shared between runs: $BELVANE_DATA_HOME, else $XDG_DATA_HOME, else
 * ~/.local/share, each cleaned.
 */
#include "platform/system/DataLocation.h"

#include <QDir>
#include <QtGlobal>

namespace PlatformSystem {

namespace {

// An environment value that names an absolute folder, cleaned; empty otherwise.
QString absoluteFolderFromEnvironment(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    // An empty or relative value counts as unset, so "data" falls through to the next choice.
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return QString();
    // cleanPath drops a trailing slash and folds "..": "/srv/x/../y/" becomes "/srv/y".
    return QDir::cleanPath(value);
}

} // namespace

QString programDataFolder()
{
    QString folder = absoluteFolderFromEnvironment("BELVANE_DATA_HOME");
    if (folder.isEmpty())
        folder = absoluteFolderFromEnvironment("XDG_DATA_HOME");
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/share"));
    return folder;
}

} // namespace PlatformSystem
