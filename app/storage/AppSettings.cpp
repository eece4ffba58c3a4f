#include "app/storage/AppSettings.h"

#include "platform/qslog/QsLog.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

AppSettings::AppSettings(const QString& fileName) : AppSettings(setAsideIfUnreadable(fileName)) {}

AppSettings::AppSettings(const OpenedFile& file)
    : QSettings(file.fileName, QSettings::IniFormat), m_loadProblem(file.problem)
{
    setAtomicSyncRequired(true);
}

AppSettings::Lock AppSettings::lock() const
{
    return Lock(m_mutex);
}

void AppSettings::logLoadProblem()
{
    QString problem;
    {
        Lock guard = lock();
        problem.swap(m_loadProblem);
    }
    if (!problem.isEmpty()) {
        QLOG_ERROR().noquote() << problem;
    }
}

bool AppSettings::event(QEvent* event)
{
    // Qt saves pending changes from the event loop of the object's thread.
    if (event->type() == QEvent::UpdateRequest) {
        Lock guard = lock();
        return QSettings::event(event);
    }
    return QSettings::event(event);
}

namespace {

// Qt's reader skips what it cannot make sense of (a cut-off line, binary
// data) and the next save would drop it for good. The settings are only
// trusted when every line is one Qt writes: blank, a comment, a section or a
// key with its value (a value may go on after a line ending in a backslash).
bool hasIniStructure(const QByteArray& content)
{
    if (content.contains('\0'))
        return false;
    bool continued = false;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const bool continuation = continued;
        continued = line.endsWith('\\');
        if (continuation || line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') ? !line.contains(']') : !line.contains('='))
            return false;
    }
    return true;
}

} // namespace

AppSettings::OpenedFile AppSettings::setAsideIfUnreadable(const QString& fileName)
{
    OpenedFile opened{fileName, QString()};
    if (!QFileInfo::exists(fileName))
        return opened;

    QSettings::Status status = QSettings::NoError;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        status = QSettings::AccessError;
    } else if (!hasIniStructure(file.readAll())) {
        status = QSettings::FormatError;
    } else {
        const QSettings probe(fileName, QSettings::IniFormat);
        status = probe.status();
    }
    file.close();
    if (status == QSettings::NoError)
        return opened;

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = QStringLiteral("%1.unreadable-%2").arg(fileName, stamp);
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1.unreadable-%2-%3").arg(fileName, stamp).arg(n);

    const QString reason = status == QSettings::FormatError ? QStringLiteral("could not be parsed")
                                                            : QStringLiteral("could not be read");
    if (QFile::rename(fileName, aside)) {
        opened.problem = QStringLiteral("Settings file %1 %2; kept it as %3 and started with the default settings")
                             .arg(fileName, reason, aside);
    } else {
        opened.problem = QStringLiteral("Settings file %1 %2 and could not be kept aside as %3")
                             .arg(fileName, reason, aside);
    }
    return opened;
}
