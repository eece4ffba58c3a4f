#include "platform/qslog/QsLog.h"

#include "platform/qslog/QsLogDestinations.h"
#include "platform/qslog/PrintableText.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace QsLogging {

namespace {

std::atomic<Logger*> g_instance{nullptr};
std::mutex g_instanceMutex;

// Set while this thread hands a line to the destinations. A destination that
// logs itself (a callback that writes a log line, say) would otherwise wait
// forever on the logger's own lock; such nested lines are dropped instead.
thread_local bool t_writing = false;

// The message as the destinations get it: at most MAX_MESSAGE_LENGTH code
// units of it (never the first half of a surrogate pair alone), and a note
// of the cut with the length of the whole; printable, so that a line is one
// line of plain text whoever wrote it.
QString boundedMessage(const QString& message)
{
    if (message.size() <= Logger::MAX_MESSAGE_LENGTH)
        return PrintableText::of(message);
    int kept = Logger::MAX_MESSAGE_LENGTH;
    if (message.at(kept - 1).isHighSurrogate())
        --kept;
    return PrintableText::of(message.left(kept))
           + QStringLiteral("\u2026 [log line cut: %1 characters in all]").arg(message.size());
}

QString formatLine(const QString& message, Level level)
{
    QString line;
    line.reserve(message.size() + 32);
    line += levelName(level).leftJustified(5, QLatin1Char(' '));
    line += QLatin1Char(' ');
    line += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    line += QLatin1Char(' ');
    line += message;
    return line;
}

} // namespace

QString levelName(Level level)
{
    switch (level) {
    case TraceLevel: return QStringLiteral("TRACE");
    case DebugLevel: return QStringLiteral("DEBUG");
    case InfoLevel: return QStringLiteral("INFO");
    case WarnLevel: return QStringLiteral("WARN");
    case ErrorLevel: return QStringLiteral("ERROR");
    case FatalLevel: return QStringLiteral("FATAL");
    case OffLevel: return QStringLiteral("OFF");
    }
    return QStringLiteral("UNKNOWN");
}

struct Logger::Private {
    std::mutex mutex;
    std::vector<DestinationPtr> destinations;
    std::atomic<int> level{InfoLevel};
};

Logger::Logger() : d(new Private) {}

Logger::~Logger()
{
    std::vector<DestinationPtr> gone;
    {
        // Waits for a write that is under way, then takes the destinations.
        std::lock_guard<std::mutex> lock(d->mutex);
        gone.swap(d->destinations);
    }
    // The destinations (and their files) go away here, outside the lock.
}

Logger& Logger::instance()
{
    Logger* logger = g_instance.load(std::memory_order_acquire);
    if (logger)
        return *logger;
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    logger = g_instance.load(std::memory_order_relaxed);
    if (!logger) {
        logger = new Logger;
        g_instance.store(logger, std::memory_order_release);
    }
    return *logger;
}

void Logger::destroyInstance()
{
    Logger* logger = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        logger = g_instance.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete logger;
}

void Logger::addDestination(DestinationPtr destination)
{
    if (!destination)
        return;
    std::lock_guard<std::mutex> lock(d->mutex);
    d->destinations.push_back(std::move(destination));
}

void Logger::removeDestination(const DestinationPtr& destination)
{
    DestinationPtr keep = destination; // released outside the lock
    std::lock_guard<std::mutex> lock(d->mutex);
    d->destinations.erase(std::remove(d->destinations.begin(), d->destinations.end(), destination),
                          d->destinations.end());
}

void Logger::setLoggingLevel(Level newLevel)
{
    d->level.store(newLevel, std::memory_order_relaxed);
}

Level Logger::loggingLevel() const
{
    return static_cast<Level>(d->level.load(std::memory_order_relaxed));
}

void Logger::enqueueWrite(const QString& message, Level level)
{
    if (t_writing)
        return;
    t_writing = true;
    {
        const QString bounded = boundedMessage(message);
        std::lock_guard<std::mutex> lock(d->mutex);
        // The time is taken under the lock so the lines of every destination
        // stay in time order. Without a destination there is nothing to format.
        const QString line = d->destinations.empty() ? QString() : formatLine(bounded, level);
        for (const DestinationPtr& destination : d->destinations) {
            try {
                destination->write(line, level);
            } catch (...) {
                // A failing destination must not take the writer (or the
                // other destinations) down with it.
            }
        }
    }
    t_writing = false;
}

Logger::Helper::Helper(Level logLevel) : m_level(logLevel), m_debug(&m_buffer) {}

Logger::Helper::~Helper()
{
    // The debug stream puts a blank after every piece; the last one is not
    // part of the message.
    QString message = m_buffer;
    if (m_debug.autoInsertSpaces() && message.endsWith(QLatin1Char(' ')))
        message.chop(1);
    Logger::instance().enqueueWrite(message, m_level);
}

// ---------------------------------------------------------------------------
// Destinations

FileDestination::FileDestination(const QString& filePath, bool rotate, qint64 maxSizeBytes, int oldLogsToKeep)
    : m_path(filePath),
      m_rotate(rotate && maxSizeBytes > 0),
      m_maxSize(maxSizeBytes),
      m_keep(std::max(0, oldLogsToKeep))
{
    open();
}

bool FileDestination::open()
{
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_size = 0;
        return false;
    }
    m_size = m_file.size();
    return true;
}

QString FileDestination::oldName(int index) const
{
    return m_path + QLatin1Char('.') + QString::number(index);
}

void FileDestination::rotate()
{
    m_file.close();
    if (m_keep == 0) {
        QFile::remove(m_path);
    } else {
        QFile::remove(oldName(m_keep));
        for (int i = m_keep - 1; i >= 1; --i) {
            if (QFile::exists(oldName(i)))
                QFile::rename(oldName(i), oldName(i + 1));
        }
        QFile::rename(m_path, oldName(1));
    }
    // Should a rename fail, the plain file is reopened and appended to, so
    // no line is lost.
    open();
}

void FileDestination::write(const QString& message, Level)
{
    if (!m_file.isOpen())
        return;
    QByteArray bytes = message.toUtf8();
    bytes.append('\n');
    if (m_rotate && m_size > 0 && m_size + bytes.size() > m_maxSize) {
        rotate();
        if (!m_file.isOpen())
            return;
    }
    const qint64 written = m_file.write(bytes);
    m_file.flush();
    if (written > 0)
        m_size += written;
}

bool FileDestination::isValid()
{
    return m_file.isOpen();
}

void DebugOutputDestination::write(const QString& message, Level)
{
    // Straight to standard error: going through qDebug() could come back
    // into this logger if a message handler forwards to it.
    const QByteArray bytes = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

bool DebugOutputDestination::isValid()
{
    return true;
}

FunctorDestination::FunctorDestination(LogFunction function) : m_function(function) {}

void FunctorDestination::write(const QString& message, Level level)
{
    if (m_function)
        m_function(message, level);
}

bool FunctorDestination::isValid()
{
    return m_function != nullptr;
}

DestinationPtr DestinationFactory::MakeFileDestination(const QString& filePath, LogRotationOption rotation,
                                                       const MaxSizeBytes& sizeInBytesToRotateAfter,
                                                       const MaxOldLogCount& oldLogsToKeep)
{
    return std::make_shared<FileDestination>(filePath, rotation == EnableLogRotation,
                                             sizeInBytesToRotateAfter.size, oldLogsToKeep.count);
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination()
{
    return std::make_shared<DebugOutputDestination>();
}

DestinationPtr DestinationFactory::MakeFunctorDestination(LogFunction function)
{
    return std::make_shared<FunctorDestination>(function);
}

} // namespace QsLogging
