// The crash reporter's signal handlers and the buffers they work from.

#include "platform/crash/CrashReporter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// These are the signals the handler takes over. g_previous keeps, at the same index, the action
// each one had before, so install's rollback and uninstall can restore them.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int SIGNAL_COUNT = sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]);
constexpr std::size_t PATH_SIZE = 4096;
constexpr std::size_t TEXT_SIZE = 256;
constexpr int MAX_FILES = 16;
constexpr int MAX_FRAMES = 128;

// One addFile registration, held in fixed arrays so the handler reads it without allocating.
struct RegisteredFile {
    char folder[PATH_SIZE];
    // The file's name, or for a pattern the ending every name must have.
    char name[TEXT_SIZE];
    // The name of a file's copy in the report.
    char reportName[TEXT_SIZE];
    // True when registered as "*ending": every matching file in folder is then copied under its
    // own name.
    bool pattern;
    char description[TEXT_SIZE];
};

char g_reportFolder[PATH_SIZE];
char g_appName[TEXT_SIZE];
char g_appVersion[TEXT_SIZE];
RegisteredFile g_files[MAX_FILES];
int g_fileCount = 0;

struct sigaction g_previous[SIGNAL_COUNT];
std::atomic<bool> g_installed{false};
// Set by the first thread to enter the handler and never cleared, so at most one report is written
// per process.
std::atomic<bool> g_handling{false};

// Room for the handler on a stack of its own, so that a stack overflow can
// still be reported (on the thread that installed the reporter).
alignas(16) char g_alternateStack[64 * 1024];
// All copies and folder listings share these buffers. Only the one thread that gets past
// g_handling uses them, so they need no lock.
char g_copyBuffer[64 * 1024];
char g_listBuffer[16 * 1024];

// Copies text with its NUL, or returns false without writing when it does not fit. Callers that
// accept cutting pass a substring of at most size - 1 characters.
bool copyText(char* target, std::size_t size, const std::string& text)
{
    if (text.size() + 1 > size)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

// --- Only async-signal-safe work below this line, up to the end of the
// --- handler: fixed buffers, system calls, no allocation.

// Appends text to a NUL-terminated buffer; cuts it off at the end.
void append(char* buffer, std::size_t size, const char* text)
{
    // buffer must already hold a NUL-terminated text. One byte is kept for the terminator, so a
    // full buffer keeps whatever fit.
    std::size_t used = std::strlen(buffer);
    while (*text && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

// Writes value in decimal, padded with zeros to minDigits. For example, 7 with minDigits 2 is
// collected as digits 7, 0 in reverse and appended as "07".
void appendNumber(char* buffer, std::size_t size, unsigned long long value, int minDigits = 1)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && count < 23);
    while (count < minDigits && count < 23)
        digits[count++] = '0';
    char text[24];
    for (int i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\0';
    append(buffer, size, text);
}

// Leading zero nibbles are skipped but the last nibble is always written, so 0 gives "0x0" and
// 0x1a0 gives "0x1a0". The 19 bytes hold "0x", sixteen digits and the NUL.
void appendHex(char* buffer, std::size_t size, unsigned long long value)
{
    char text[19] = "0x";
    int pos = 2;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xf;
        if (digit || started || shift == 0) {
            text[pos++] = "0123456789abcdef"[digit];
            started = true;
        }
    }
    text[pos] = '\0';
    append(buffer, size, text);
}

// "YYYY-MM-DD_hh-mm-ss" of a time in seconds since the epoch, in UTC; the
// library's calendar functions may take locks, so the date is worked out here.
void appendUtcStamp(char* buffer, std::size_t size, long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates toward zero, so a negative time is moved to the day before. For example,
    // -1 second gives days -1 and rest 86399, written as 23-59-59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date.
    days += 719468;
    // The day count is split into whole eras of 146097 days plus a day within the era. For a
    // negative count, the numerator is lowered first so the division rounds down.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The year in this count starts in March. monthIndex 0 to 9 gives months 3 to 12, while 10 and
    // 11 give months 1 and 2, which belong to the next calendar year; hence the added 1 to year
    // below.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    appendNumber(buffer, size, static_cast<unsigned long long>(year), 4);
    append(buffer, size, "-");
    appendNumber(buffer, size, static_cast<unsigned long long>(month), 2);
    append(buffer, size, "-");
    appendNumber(buffer, size, static_cast<unsigned long long>(day), 2);
    append(buffer, size, "_");
    appendNumber(buffer, size, static_cast<unsigned long long>(rest / 3600), 2);
    append(buffer, size, "-");
    appendNumber(buffer, size, static_cast<unsigned long long>(rest % 3600 / 60), 2);
    append(buffer, size, "-");
    appendNumber(buffer, size, static_cast<unsigned long long>(rest % 60), 2);
}

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        // A write interrupted by a signal is retried. Any other error stops the write, and the
        // rest of the data is not written.
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

void joinPath(char* target, const char* folder, const char* name)
{
    target[0] = '\0';
    append(target, PATH_SIZE, folder);
    append(target, PATH_SIZE, "/");
    append(target, PATH_SIZE, name);
}

void copyFile(const char* source, const char* reportDir, const char* name)
{
    // A source that cannot be opened leaves no file in the report. The copy is created with
    // owner-only permissions and truncated if it already exists.
    const int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char target[PATH_SIZE];
    joinPath(target, reportDir, name);
    const int out = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
        for (;;) {
            const ssize_t got = read(in, g_copyBuffer, sizeof(g_copyBuffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            writeAll(out, g_copyBuffer, static_cast<std::size_t>(got));
        }
        close(out);
    }
    close(in);
}

bool endsWith(const char* text, const char* ending)
{
    const std::size_t textLength = std::strlen(text);
    const std::size_t endingLength = std::strlen(ending);
    return textLength >= endingLength && std::strcmp(text + textLength - endingLength, ending) == 0;
}

// The record layout that the getdents64 system call fills in. d_name really runs to the end of the
// record, and d_reclen gives the distance to the next record.
struct LinuxDirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Names an attached file in the report's description (fd; none when -1).
void writeAttached(int fd, const char* name, const char* description)
{
    if (fd < 0)
        return;
    writeText(fd, "Attached: ");
    writeText(fd, name);
    writeText(fd, " (");
    writeText(fd, description);
    writeText(fd, ")\n");
}

// Copies every regular file of the folder whose name ends in the pattern's
// ending (the folder is read with the raw system call; the C library's folder
// reading allocates), and names each in the description infoFd.
void copyMatchingFiles(const RegisteredFile& file, const char* reportDir, int infoFd)
{
    const int dir = open(file.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    for (;;) {
        // Each call fills the buffer with whole records and returns their total size. Both 0 (end
        // of the folder) and a negative value (error) end the loop.
        const long got = syscall(SYS_getdents64, dir, g_listBuffer, sizeof(g_listBuffer));
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(g_listBuffer + offset);
            offset += entry->d_reclen;
            if (!endsWith(entry->d_name, file.name))
                continue;
            bool regular = entry->d_type == DT_REG;
            // When the file system does not report the type, fstatat is asked instead. It follows
            // symbolic links, so a link to a regular file is copied too.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info;
                regular = fstatat(dir, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
            }
            if (!regular)
                continue;
            char source[PATH_SIZE];
            joinPath(source, file.folder, entry->d_name);
            copyFile(source, reportDir, entry->d_name);
            writeAttached(infoFd, entry->d_name, file.description);
        }
    }
    close(dir);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
    }
}

void writeReport(int signal, const siginfo_t* info)
{
    char reportDir[PATH_SIZE] = "";
    append(reportDir, sizeof(reportDir), g_reportFolder);
    append(reportDir, sizeof(reportDir), "/");
    // The report folder is named by the UTC time and the process number, so reports of different
    // runs land in different folders.
    appendUtcStamp(reportDir, sizeof(reportDir), static_cast<long long>(time(nullptr)));
    append(reportDir, sizeof(reportDir), "_");
    appendNumber(reportDir, sizeof(reportDir), static_cast<unsigned long long>(getpid()));
    // The parent folder is created again in case it was removed since install, and a failure there
    // is ignored. Only a report folder that can neither be made nor already exists stops the
    // report.
    mkdir(g_reportFolder, 0700);
    if (mkdir(reportDir, 0700) != 0 && errno != EEXIST)
        return;

    char path[PATH_SIZE];
    joinPath(path, reportDir, "crash.txt");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char text[1024] = "Application: ";
        append(text, sizeof(text), g_appName);
        append(text, sizeof(text), "\nVersion: ");
        append(text, sizeof(text), g_appVersion);
        append(text, sizeof(text), "\nSignal: ");
        appendNumber(text, sizeof(text), static_cast<unsigned long long>(signal));
        append(text, sizeof(text), " ");
        append(text, sizeof(text), signalName(signal));
        // The fault address is written for every signal except SIGABRT, which is not raised by a
        // faulting access.
        if (info && signal != SIGABRT) {
            append(text, sizeof(text), "\nAddress: ");
            appendHex(text, sizeof(text), reinterpret_cast<unsigned long long>(info->si_addr));
        }
        append(text, sizeof(text), "\nProcess: ");
        appendNumber(text, sizeof(text), static_cast<unsigned long long>(getpid()));
        append(text, sizeof(text), "\nThread: ");
        appendNumber(text, sizeof(text), static_cast<unsigned long long>(syscall(SYS_gettid)));
        append(text, sizeof(text), "\n");
        writeText(fd, text);
    }
    // The attached files are named as they are copied, below.
    const int infoFd = fd;

    joinPath(path, reportDir, "stacktrace.txt");
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        void* frames[MAX_FRAMES];
        const int count = backtrace(frames, MAX_FRAMES);
        writeText(fd, "Stack of the crashing thread, innermost call first:\n");
        // backtrace_symbols_fd writes the symbol lines straight to the file, whereas
        // backtrace_symbols would allocate the array it returns.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }

    // Registered files are copied in the order they were added. A single file goes in under its
    // reportName, and a pattern's matches go in under their own names.
    for (int i = 0; i < g_fileCount; ++i) {
        const RegisteredFile& file = g_files[i];
        if (file.pattern) {
            copyMatchingFiles(file, reportDir, infoFd);
        } else {
            char source[PATH_SIZE];
            joinPath(source, file.folder, file.name);
            copyFile(source, reportDir, file.reportName);
            writeAttached(infoFd, file.reportName, file.description);
        }
    }
    if (infoFd >= 0)
        close(infoFd);
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    // One report per process: a second thread that crashes meanwhile waits
    // for the first to end the process.
    if (g_handling.exchange(true)) {
        // pause returns after each caught signal, hence the loop. The thread stays here until the
        // first thread ends the process.
        for (;;)
            pause();
    }
    const int savedErrno = errno;
    writeReport(signal, info);
    errno = savedErrno;

    // End the process the way the signal would have: with the default
    // action, raised again once this handler returns (a fault repeats).
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // An si_code at or below zero marks a signal sent by kill, raise or abort rather than by a
    // fault, and such a signal does not repeat on return. It is therefore raised again; it stays
    // blocked while the handler runs and is delivered with the default action once the handler
    // returns.
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

} // namespace

int CrashReporter::install(const InstallInfo& info)
{
    // The folder is limited to PATH_SIZE - 64 bytes, leaving room for the time stamp and process
    // number that writeReport appends. An empty or longer folder gives 1.
    if (info.reportFolder.empty() || !copyText(g_reportFolder, PATH_SIZE - 64, info.reportFolder))
        return 1;
    copyText(g_appName, TEXT_SIZE, info.appName.substr(0, TEXT_SIZE - 1));
    copyText(g_appVersion, TEXT_SIZE, info.appVersion.substr(0, TEXT_SIZE - 1));
    mkdir(g_reportFolder, 0700);
    // A second install only replaces the folder and names set above. The handlers, alternate stack
    // and saved actions from the first install stay.
    if (g_installed.load())
        return 0;

    // The first backtrace loads the unwinder; the handler must not be the one
    // to do that.
    void* warmUp[4];
    backtrace(warmUp, 4);

    stack_t alternate;
    std::memset(&alternate, 0, sizeof(alternate));
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof(g_alternateStack);
    sigaltstack(&alternate, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on the alternate stack where one is set. The empty mask blocks
    // no other signal while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        // Should any signal fail, those already taken get back their saved actions and 2 is
        // returned, leaving the reporter uninstalled.
        if (sigaction(FATAL_SIGNALS[i], &action, &g_previous[i]) != 0) {
            for (int j = 0; j < i; ++j)
                sigaction(FATAL_SIGNALS[j], &g_previous[j], nullptr);
            return 2;
        }
    }
    g_installed.store(true);
    return 0;
}

int CrashReporter::addFile(const std::string& pathOrPattern, const std::string& description,
                           const std::string& nameInReport)
{
    if (!g_installed.load() || g_fileCount >= MAX_FILES)
        return 1;
    const std::size_t slash = pathOrPattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : pathOrPattern.substr(0, slash);
    std::string name = slash == std::string::npos ? pathOrPattern : pathOrPattern.substr(slash + 1);
    // A leading star makes a pattern. The ending after it (".log" in the example) must be
    // non-empty and hold no further star, or 2 is returned.
    const bool pattern = !name.empty() && name[0] == '*';
    if (pattern)
        name.erase(0, 1);
    if (name.empty() || name.find('*') != std::string::npos)
        return 2;
    // The copy's name stays inside the report's folder.
    const std::string reportName = nameInReport.empty() ? name : nameInReport;
    // A pattern's copies keep their own names, so a pattern cannot take nameInReport.
    if ((pattern && !nameInReport.empty()) || reportName.find('/') != std::string::npos || reportName == "."
        || reportName == "..")
        return 2;

    RegisteredFile& file = g_files[g_fileCount];
    // A part too long for its array returns 3 before the count grows, so the next call reuses the
    // slot. Only the description is cut to fit.
    if (!copyText(file.folder, PATH_SIZE, folder.empty() ? std::string("/") : folder)
        || !copyText(file.name, TEXT_SIZE, name) || !copyText(file.reportName, TEXT_SIZE, reportName))
        return 3;
    file.pattern = pattern;
    copyText(file.description, TEXT_SIZE, description.substr(0, TEXT_SIZE - 1));
    ++g_fileCount;
    return 0;
}

int CrashReporter::uninstall()
{
    if (!g_installed.exchange(false))
        return 1;
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        sigaction(FATAL_SIGNALS[i], &g_previous[i], nullptr);
    // Registered files are forgotten, but the folder and names stay until the next install.
    g_fileCount = 0;
    return 0;
}

bool CrashReporter::isInstalled()
{
    return g_installed.load();
}

void CrashReporter::forceCrash(int)
{
    volatile int* invalid = nullptr;
    *invalid = 1;
    // Should the write not fault, end the same way.
    raise(SIGSEGV);
    std::abort();
}
