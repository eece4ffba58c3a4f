#pragma once

// Whether a program runs on this computer, by the file name of its
// executable.
//
// Stands for the Windows process list (the process identifiers and a
// snapshot entry per process with its executable file name): on Linux each
// process is a numbered folder of /proc, its executable is the target of
// /proc/<pid>/exe and, where that link cannot be read (another user's process
// without the right to follow it, or a process whose file has gone), the
// first argument of /proc/<pid>/cmdline. The short name in "comm" is not
// used: it is cut at 15 characters.

#include <QString>

namespace PlatformSystem {

// True when a running process has exactly this executable file name (the
// last part of its path; case-sensitive, whole name).
bool isProcessRunning(const QString& executableFileName);

} // namespace PlatformSystem
