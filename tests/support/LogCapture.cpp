/*
 * Collects log lines into one process-wide list guarded by a mutex. The list is fed by a functor
 * destination that the constructor adds to the QsLog logger and the destructor removes. The list
 * is cleared at both ends of a capture's life. Each query copies the list under the lock before
 * filtering, so queries can run while other threads still log.
 */
#include "tests/support/LogCapture.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::vector<LogCapture::Line> g_lines;

void collect(const QString& message, QsLogging::Level level)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back({message, level});
}

} // namespace

LogCapture::LogCapture(QsLogging::Level level)
    : m_destination(QsLogging::DestinationFactory::MakeFunctorDestination(&collect))
    , m_previousLevel(QsLogging::Logger::instance().loggingLevel())
{
    // Clearing before the destination is added keeps lines left from an earlier capture out of
    // this one.
    clear();
    QsLogging::Logger::instance().addDestination(m_destination);
    QsLogging::Logger::instance().setLoggingLevel(level);
}

LogCapture::~LogCapture()
{
    QsLogging::Logger::instance().removeDestination(m_destination);
    // The level is restored after the destination is removed, so the capture's level never applies
    // to lines it no longer collects.
    QsLogging::Logger::instance().setLoggingLevel(m_previousLevel);
    clear();
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::vector<QString> LogCapture::containing(const QString& fragment) const
{
    std::vector<QString> found;
    for (const Line& line : lines()) {
        if (line.text.contains(fragment))
            found.push_back(line.text);
    }
    return found;
}

std::vector<QString> LogCapture::containing(const QString& fragment, QsLogging::Level level) const
{
    std::vector<QString> found;
    for (const Line& line : lines()) {
        if (line.level == level && line.text.contains(fragment))
            found.push_back(line.text);
    }
    return found;
}

std::vector<QString> LogCapture::atLevel(QsLogging::Level level) const
{
    // An empty fragment is contained in every text, so this returns all lines at the level.
    return containing(QString(), level);
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}
