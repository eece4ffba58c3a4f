#pragma once

// Where installed programs live and how their executables are named.
//
// Stands for the Windows "Program Files" folder (C:/Program Files) and the
// ".exe" suffix of a program file: on Linux programs of other vendors are
// installed below /opt and their executables carry no suffix.

#include <QString>

namespace PlatformSystem {

// The folder, without a trailing slash.
QString programFilesFolder();

// The file name of the program called baseName on this platform.
QString executableFileName(const QString& baseName);

} // namespace PlatformSystem
