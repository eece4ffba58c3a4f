// Everything the library makes at load time, in one translation unit so that
// the order holds: the constants (parts before the values made of them), then
// package, then settings.

#include "app/storage/AppConstants.h"
#include "app/storage/AppGlobals.h"

#include "platform/system/DataLocation.h"
#include "platform/system/ProgramLocation.h"

#include <QDir>

// Globals of one translation unit are initialised in the order they are defined, so each constant
// must stay below the ones it is built from: ORGANISATION_NAME and PRODUCT_NAME feed
// DEFAULT_APPLICATION_DIR, which is the program data folder followed by both names.
const QString ORGANISATION_NAME = QStringLiteral("Tavrenna Group");
const QString PRODUCT_NAME = QStringLiteral("Belvane");
const QString DEFAULT_APPLICATION_DIR =
    PlatformSystem::programDataFolder() + QLatin1Char('/') + ORGANISATION_NAME + QLatin1Char('/') + PRODUCT_NAME;
const QString LOG_DIR_NAME = QStringLiteral("Logs");
const QString CRASH_DIR_NAME = QStringLiteral("Crash");
const QString THUMBNAILS_DIR_NAME = QStringLiteral("TestPatternThumbnails");
const QString DOCUMENTATION_DIR_NAME = QStringLiteral("Documentation");
const QString SETTINGS_FILE_NAME = QStringLiteral("Belvane.ini");
const QString LOGIN_SETTINGS_SECTION = QStringLiteral("Login");
const QString SETTINGS_REPORT_COPY_NAME = QStringLiteral("Belvane.ini.for-reports");
const QString COMMAND_LOG_FILE_NAME = QStringLiteral("Command.log");
const QString SERIAL_COMMANDS_FILE_NAME = QStringLiteral("SerialCommands.csv");
const QString LOG_REPORT_PREFIX = QStringLiteral("Belvane_LogReport_");
const QString LANTREL_DIR_NAME = QStringLiteral("Lantrel");
const QString LANTREL_EXECUTABLE_NAME = PlatformSystem::executableFileName(QStringLiteral("LantrelMain"));
// Built from LANTREL_DIR_NAME and LANTREL_EXECUTABLE_NAME above, and placed under the program
// files folder rather than the program data one.
const QString LANTREL_EXECUTABLE_PATH = PlatformSystem::programFilesFolder() + QLatin1Char('/') + ORGANISATION_NAME
    + QLatin1Char('/') + LANTREL_DIR_NAME + QLatin1Char('/') + LANTREL_EXECUTABLE_NAME;
const QString MAKER_NAME = QStringLiteral("Tavrenna");
const QString MAKER_EULA_LABEL = QStringLiteral("Tavrenna\u2122 EULA");

// Its constructor reads DEFAULT_APPLICATION_DIR and the folder names, so it must be defined after
// them.
CalibrationDebugPackage package;

// Made last because its path is SETTINGS_FILE_NAME inside the folder that package settled on,
// where package may just have copied the file.
AppSettings settings(QDir(package.getBelvaneDir()).filePath(SETTINGS_FILE_NAME));
