#pragma once

// Our own logging layer: a process-wide logger with levels, lines streamed the
// way Qt's debug stream builds them, and pluggable destinations (a rotating
// file, the debug output, a plain callback). Thread safe: lines may come from
// any thread.

#include <QDebug>
#include <QString>

#include <memory>
#include <string>

namespace QsLogging {

enum Level {
    TraceLevel = 0,
    DebugLevel = 1,
    InfoLevel = 2,
    WarnLevel = 3,
    ErrorLevel = 4,
    FatalLevel = 5,
    OffLevel = 6
};

// Upper-case name of a level as it appears in a log line ("TRACE", "INFO", ...).
QString levelName(Level level);

class Destination {
public:
    virtual ~Destination() = default;
    // Called with the formatted line ("<LEVEL> <local time> <message>");
    // the logger serialises calls. A line a destination logs itself from
    // inside write() is dropped.
    virtual void write(const QString& message, Level level) = 0;
    virtual bool isValid() = 0;
};
using DestinationPtr = std::shared_ptr<Destination>;

enum LogRotationOption { DisableLogRotation = 0, EnableLogRotation = 1 };

struct MaxSizeBytes {
    MaxSizeBytes() = default;
    explicit MaxSizeBytes(qint64 bytes) : size(bytes) {}
    qint64 size = 0;
};

struct MaxOldLogCount {
    MaxOldLogCount() = default;
    explicit MaxOldLogCount(int keep) : count(keep) {}
    int count = 0;
};

using LogFunction = void (*)(const QString& message, Level level);

class DestinationFactory {
public:
    // A file destination; with rotation on, the file is renamed to ".1" (and
    // ".1" to ".2" and so on, keeping oldLogsToKeep old files) once it would
    // grow past sizeInBytesToRotateAfter. The newest lines are always in
    // filePath itself.
    static DestinationPtr MakeFileDestination(const QString& filePath,
                                              LogRotationOption rotation = DisableLogRotation,
                                              const MaxSizeBytes& sizeInBytesToRotateAfter = MaxSizeBytes(),
                                              const MaxOldLogCount& oldLogsToKeep = MaxOldLogCount());
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(LogFunction function);
};

class Logger {
public:
    // The longest message a destination is handed, in UTF-16 code units,
    // before the note of its cut: a longer one is cut, whoever wrote it, so
    // that no line can hold up the log, fill its file or stall the log page.
    static constexpr int MAX_MESSAGE_LENGTH = 4096;

    static Logger& instance();
    // Deletes the logger and its destinations (closing the log file); a later
    // instance() makes a new one with the default level and no destinations.
    // Meant for program exit, once no other thread is writing lines.
    static void destroyInstance();

    void addDestination(DestinationPtr destination);
    void removeDestination(const DestinationPtr& destination);
    void setLoggingLevel(Level newLevel);
    Level loggingLevel() const;

    // Builds one line from the pieces streamed into it and hands it to the
    // logger when it goes out of scope.
    class Helper {
    public:
        explicit Helper(Level logLevel);
        ~Helper();
        Helper(const Helper&) = delete;
        Helper& operator=(const Helper&) = delete;
        QDebug& stream() { return m_debug; }

    private:
        Level m_level;
        QString m_buffer;
        QDebug m_debug;
    };

    ~Logger();

private:
    Logger();
    void enqueueWrite(const QString& message, Level level);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace QsLogging

// Standard strings stream like QStrings: quoted, as text values are.
inline QDebug operator<<(QDebug debug, const std::string& text)
{
    return debug << QString::fromStdString(text);
}

#define QLOG_AT_LEVEL(lvl)                                                     \
    if (QsLogging::Logger::instance().loggingLevel() > (lvl)) {                \
    } else                                                                     \
        QsLogging::Logger::Helper(lvl).stream()

#define QLOG_TRACE() QLOG_AT_LEVEL(QsLogging::TraceLevel)
#define QLOG_DEBUG() QLOG_AT_LEVEL(QsLogging::DebugLevel)
#define QLOG_INFO() QLOG_AT_LEVEL(QsLogging::InfoLevel)
#define QLOG_WARN() QLOG_AT_LEVEL(QsLogging::WarnLevel)
#define QLOG_ERROR() QLOG_AT_LEVEL(QsLogging::ErrorLevel)
#define QLOG_FATAL() QLOG_AT_LEVEL(QsLogging::FatalLevel)
