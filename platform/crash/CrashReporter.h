#pragma once

// Crash reports for the GUI program. Stands for the Windows crash reporter:
// on Linux, install() sets handlers for the fatal signals (segmentation fault,
// bus error, illegal instruction, floating-point error, abort). When one
// arrives, the handler writes a folder named for the time of the crash (UTC)
// below the report folder, holding
//   - "crash.txt": the application, its version, the signal and the process,
//   - "stacktrace.txt": the stack of the crashing thread,
//   - copies of every file registered with addFile() (a pattern "dir/*.ext"
//     copies every file of dir whose name ends in ".ext"; a file may be
//     copied under another name),
// and then lets the signal end the process as it would have without handler.
//
// The handler only makes system calls and uses buffers prepared here ahead
// of time: nothing in it allocates memory or takes a lock.
//
// install, addFile and uninstall are called from the program's first thread
// before (or after) any other thread runs; results are 0 for success.

#include <string>

class CrashReporter {
public:
    struct InstallInfo {
        std::string appName;
        std::string appVersion;
        // Reports are written below this folder; it must exist or be creatable.
        std::string reportFolder;
    };

    // Non-zero when the folder is empty or too long, or a handler could not
    // be set. Installing again replaces the earlier settings (files stay).
    static int install(const InstallInfo& info);

    // Registers a file, or a pattern whose last component is "*" followed by
    // a name ending, to be copied into every report. A file's copy takes the
    // file's name, or nameInReport when one is given (a bare name; not for a
    // pattern). Non-zero when the reporter is not installed, the path or name
    // is too long or not allowed, or the list is full.
    static int addFile(const std::string& pathOrPattern, const std::string& description,
                       const std::string& nameInReport = std::string());

    // Puts back the handlers that were there before install and forgets the
    // registered files.
    static int uninstall();

    static bool isInstalled();

    // Crashes the process on purpose (an invalid memory write), so that the
    // reporting can be tried out. The argument is kept for callers that pass
    // one and is otherwise unused.
    [[noreturn]] static void forceCrash(int reason = 1);
};
