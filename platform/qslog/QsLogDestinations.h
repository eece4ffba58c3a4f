#pragma once

// The destinations behind DestinationFactory. Callers use the factory; this
// header is for the logging layer itself and its tests.

#include "platform/qslog/QsLog.h"

#include <QFile>

namespace QsLogging {

// Appends UTF-8 lines to a file, flushed line by line. With rotation on, a
// line that would take the file past the maximum size first moves the file to
// ".1" (".1" to ".2" and so on; the oldest kept one is deleted) and starts a
// new plain file. A file that cannot be opened leaves the destination invalid;
// it then drops its lines.
class FileDestination : public Destination {
public:
    FileDestination(const QString& filePath, bool rotate, qint64 maxSizeBytes, int oldLogsToKeep);
    void write(const QString& message, Level level) override;
    bool isValid() override;

private:
    bool open();
    void rotate();
    QString oldName(int index) const;

    QString m_path;
    bool m_rotate;
    qint64 m_maxSize;
    int m_keep;
    QFile m_file;
    qint64 m_size = 0;
};

// Writes each line to standard error.
class DebugOutputDestination : public Destination {
public:
    void write(const QString& message, Level level) override;
    bool isValid() override;
};

// Hands each line and its level to a plain function.
class FunctorDestination : public Destination {
public:
    explicit FunctorDestination(LogFunction function);
    void write(const QString& message, Level level) override;
    bool isValid() override;

private:
    LogFunction m_function;
};

} // namespace QsLogging
