#pragma once

// Collects the log lines written while it lives, with their levels, for tests
// that check what was logged. One capture at a time; the logger's level is
// set for its life and restored afterwards.

#include "platform/qslog/QsLog.h"

#include <QString>

#include <vector>

class LogCapture {
public:
    struct Line {
        QString text;
        QsLogging::Level level;
    };

    explicit LogCapture(QsLogging::Level level = QsLogging::TraceLevel);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    // The lines that hold fragment, at any level or at the one given.
    std::vector<QString> containing(const QString& fragment) const;
    std::vector<QString> containing(const QString& fragment, QsLogging::Level level) const;
    std::vector<QString> atLevel(QsLogging::Level level) const;
    void clear();

private:
    QsLogging::DestinationPtr m_destination;
    QsLogging::Level m_previousLevel;
};
