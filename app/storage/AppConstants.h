#pragma once

// The path and file-name constants that every part of the application (and
// the GUI program) shares. They are defined in AppGlobals.cpp, before the
// globals that are built from them.

#include <QString>

extern const QString ORGANISATION_NAME;
extern const QString PRODUCT_NAME;
// The application folder at every start: the program data folder of the
// platform, then the organisation and the product.
extern const QString DEFAULT_APPLICATION_DIR;
extern const QString LOG_DIR_NAME;
extern const QString CRASH_DIR_NAME;
extern const QString THUMBNAILS_DIR_NAME;
// Folder of the user guide, relative to the working directory.
extern const QString DOCUMENTATION_DIR_NAME;
extern const QString SETTINGS_FILE_NAME;
// The settings section of the login accounts, which never leave this machine.
extern const QString LOGIN_SETTINGS_SECTION;
// The copy of the settings file without the login accounts, beside it, that
// crash reports take in.
extern const QString SETTINGS_REPORT_COPY_NAME;
extern const QString COMMAND_LOG_FILE_NAME;
extern const QString SERIAL_COMMANDS_FILE_NAME;
extern const QString LOG_REPORT_PREFIX;
// The maker's separate tool.
extern const QString LANTREL_DIR_NAME;
extern const QString LANTREL_EXECUTABLE_NAME;
extern const QString LANTREL_EXECUTABLE_PATH;
// The licence texts: the maker's own agreement is shown under this label.
extern const QString MAKER_NAME;
extern const QString MAKER_EULA_LABEL;
