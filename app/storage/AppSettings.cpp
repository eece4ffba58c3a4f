// The settings file: opening it (with the check of its lines), the lock, and
// the saves with their outcome.

#include "app/storage/AppSettings.h"

#include "app/storage/IniLineReader.h"
#include "app/storage/IniText.h"
#include "app/storage/PrivateFile.h"

#include "platform/qslog/QsLog.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sys/stat.h>

AppSettings::AppSettings(const QString& fileName) : AppSettings(setAsideIfUnreadable(fileName)) {}

AppSettings::AppSettings(const OpenedFile& file)
    : QSettings(file.fileName, QSettings::IniFormat)
    , m_loadProblem(file.problem)
    , m_startedWithoutFile(!file.existed || !file.keptAs.isEmpty())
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
        if (!m_loadProblemLogged)
            problem = m_loadProblem;
        m_loadProblemLogged = true;
    }
    if (!problem.isEmpty()) {
        QLOG_ERROR().noquote() << problem;
    }
}

QString AppSettings::loadProblem() const
{
    Lock guard = lock();
    return m_loadProblem;
}

bool AppSettings::startedWithoutFile() const
{
    Lock guard = lock();
    return m_startedWithoutFile;
}

void AppSettings::setValue(const QString& key, const QVariant& value)
{
    Lock guard = lock();
    QSettings::setValue(key, value);
    m_pending = true;
}

void AppSettings::remove(const QString& key)
{
    Lock guard = lock();
    // Removing what is not there leaves Qt nothing to write.
    beginGroup(key);
    const bool holdsKeys = !allKeys().isEmpty();
    endGroup();
    if (holdsKeys || contains(key))
        m_pending = true;
    QSettings::remove(key);
}

void AppSettings::clear()
{
    Lock guard = lock();
    if (!allKeys().isEmpty())
        m_pending = true;
    QSettings::clear();
}

bool AppSettings::save()
{
    QString announce;
    bool written = false;
    {
        Lock guard = lock();
        const bool made = m_pending && prepareFile();
        const FileState before = fileState();
        const bool wasPending = m_pending;
        QSettings::sync();
        announce = checkWritten(before, wasPending);
        written = !m_pending;
        if (made && !written)
            forgetMadeFile();
    }
    if (!announce.isEmpty())
        emit saveFailed(announce);
    return written;
}

void AppSettings::sync()
{
    save();
}

QString AppSettings::saveProblem() const
{
    Lock guard = lock();
    return m_failureMessage;
}

bool AppSettings::event(QEvent* event)
{
    // Qt saves pending changes from the event loop of the object's thread.
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    QString announce;
    bool handled = false;
    {
        Lock guard = lock();
        const bool made = m_pending && prepareFile();
        const FileState before = fileState();
        const bool wasPending = m_pending;
        handled = QSettings::event(event);
        announce = checkWritten(before, wasPending);
        if (made && m_pending)
            forgetMadeFile();
    }
    if (!announce.isEmpty())
        emit saveFailed(announce);
    return handled;
}

bool AppSettings::prepareFile()
{
    // Qt writes the new file aside with the mode of the file it replaces,
    // and with the mode of a file anyone may read when there is none: a
    // missing file is made first, empty and owner-only, so that the new one
    // is owner-only from its first byte. An existing one loses the rights of
    // others now.
    const bool missing = !QFileInfo::exists(fileName());
    return PrivateFile::prepare(fileName()) && missing && QFileInfo::exists(fileName());
}

void AppSettings::forgetMadeFile()
{
    // The save did not reach the file made for it: no empty file stays where
    // there was none.
    const QFileInfo made(fileName());
    if (made.isFile() && made.size() == 0)
        QFile::remove(fileName());
}

AppSettings::FileState AppSettings::fileState() const
{
    FileState state;
    struct stat info {};
    if (::stat(QFile::encodeName(fileName()).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.inode = static_cast<quint64>(info.st_ino);
    state.size = static_cast<qint64>(info.st_size);
    state.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return state;
}

QString AppSettings::checkWritten(const FileState& before, bool wasPending)
{
    if (!wasPending)
        return QString();
    // Qt's status keeps the first error it met for good, so a save that
    // follows a failed one is judged by the file: a replaced file is a new one.
    if (status() == QSettings::NoError || !(fileState() == before)) {
        m_pending = false;
        // Owner-only from now on, should the file have come out otherwise.
        PrivateFile::restrict(fileName());
        writeCopyWithout();
        if (!m_failure.isEmpty())
            QLOG_INFO().noquote() << QStringLiteral("Settings saved to %1 again").arg(fileName());
        m_failure.clear();
        m_failureMessage.clear();
        return QString();
    }
    const QString reason = writeProblem(fileName());
    if (reason == m_failure)
        return QString();
    m_failure = reason;
    const QString message = QStringLiteral("Settings could not be saved to %1: %2").arg(fileName(), reason);
    m_failureMessage = message;
    QLOG_ERROR().noquote() << message;
    return message;
}

bool AppSettings::keepCopyWithout(const QByteArray& section, const QString& copyPath)
{
    Lock guard = lock();
    m_copyPath = copyPath;
    m_copyWithout = section;
    return writeCopyWithout();
}

bool AppSettings::writeCopyWithout()
{
    if (m_copyPath.isEmpty())
        return true;
    QFile source(fileName());
    QByteArray content;
    if (source.exists()) {
        bool read = source.open(QIODevice::ReadOnly);
        if (read) {
            content = source.readAll();
            read = source.error() == QFileDevice::NoError;
        }
        if (!read) {
            QLOG_ERROR().noquote() << QStringLiteral("Could not read %1 to copy it to %2: %3")
                                          .arg(fileName(), m_copyPath, source.errorString());
            // An older copy would not match the file any more.
            QFile::remove(m_copyPath);
            return false;
        }
    }
    // The replacement takes the mode of the file it replaces.
    PrivateFile::prepare(m_copyPath);
    QSaveFile copy(m_copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(IniText::withoutSection(content, m_copyWithout)) < 0
        || !copy.commit()) {
        QLOG_ERROR().noquote() << QStringLiteral("Could not write %1: %2").arg(m_copyPath, copy.errorString());
        return false;
    }
    PrivateFile::restrict(m_copyPath);
    return true;
}

QString AppSettings::writeProblem(const QString& fileName)
{
    // A file written beside it, as the save writes the new file, tells the
    // system's reason (a read-only or full file system, a missing folder).
    QTemporaryFile probe(fileName + QStringLiteral(".XXXXXX"));
    if (!probe.open())
        return probe.errorString();
    // About as much as the file takes, so a folder that is full shows it.
    const QByteArray filler(int(qBound<qint64>(4096, QFileInfo(fileName).size() + 4096, 16 * 1024 * 1024)), '\n');
    if (probe.write(filler) != filler.size() || !probe.flush())
        return probe.errorString();
    probe.close();
    const QFileInfo target(fileName);
    if (target.isDir())
        return QStringLiteral("a folder has its name");
    if (target.exists() && !target.isWritable())
        return QStringLiteral("the file is not writable");
    return QStringLiteral("the new file could not take the place of the old one");
}

QString AppSettings::keepCopy(const QString& why, QString* error) const
{
    const QString source = fileName();
    const QString copy = asideName(source, why);
    QFile file(source);
    if (file.copy(copy)) {
        PrivateFile::restrict(copy);
        return copy;
    }
    if (error)
        *error = file.errorString();
    return QString();
}

namespace {

// Qt's reader skips what it cannot make sense of (a cut-off line, binary
// data) and the next save would drop it for good. The settings are only
// trusted when every line, split as Qt splits them, is one that Qt reads as
// written: blank, a comment, a section or a key with its value.
bool hasIniStructure(const QByteArray& content)
{
    if (content.contains('\0'))
        return false;
    IniLineReader reader(content);
    IniLineReader::Line line;
    while (reader.next(&line)) {
        if (line.isComment(content))
            continue;
        // A quoted value the end of the file cut off.
        if (line.openQuote)
            return false;
        const QByteArray text = content.mid(line.start, line.end - line.start);
        if (text.startsWith('#')) {
            // A comment by hand, which Qt passes over, as long as no quote
            // in it carried Qt's reader into the lines after it.
            if (text.contains('\n') || text.contains('\r'))
                return false;
            continue;
        }
        if (text.startsWith('[') ? !text.contains(']') : line.equals < 0)
            return false;
    }
    return true;
}

} // namespace

QString AppSettings::asideName(const QString& fileName, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = QStringLiteral("%1.%2-%3").arg(fileName, why, stamp);
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1.%2-%3-%4").arg(fileName, why, stamp).arg(n);
    return aside;
}

AppSettings::OpenedFile AppSettings::setAsideIfUnreadable(const QString& fileName)
{
    OpenedFile opened;
    opened.fileName = fileName;
    opened.existed = QFileInfo::exists(fileName);
    if (!opened.existed)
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

    const QString aside = asideName(fileName, QStringLiteral("unreadable"));
    const QString reason = status == QSettings::FormatError ? QStringLiteral("could not be parsed")
                                                            : QStringLiteral("could not be read");
    if (QFile::rename(fileName, aside)) {
        opened.keptAs = aside;
        opened.problem = QStringLiteral("Settings file %1 %2; kept it as %3 and started with the default settings")
                             .arg(fileName, reason, aside);
    } else {
        opened.problem = QStringLiteral("Settings file %1 %2 and could not be kept aside as %3")
                             .arg(fileName, reason, aside);
    }
    return opened;
}
