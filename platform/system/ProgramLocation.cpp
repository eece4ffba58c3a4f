/*
 * Fixed Linux answers: installed programs lie below /opt and executable names have no suffix.
 */
#include "platform/system/ProgramLocation.h"

namespace PlatformSystem {

QString programFilesFolder()
{
    return QStringLiteral("/opt");
}

QString executableFileName(const QString& baseName)
{
    return baseName;
}

} // namespace PlatformSystem
