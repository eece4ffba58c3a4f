// Collects the diagnostic files into the log report archive.

#include "app/reports/LogReport.h"

#include "app/reports/ZipArchiveWriter.h"
#include "app/storage/AppConstants.h"
#include "platform/qslog/QsLog.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>

namespace {

const QString TIME_PATTERN = QStringLiteral("yyyy-MMM-dd_hh-mm-ss");

QString formatTime(const QDateTime& time)
{
    // Month names in English whatever the user's language: they end up in
    // file and entry names.
    return QLocale::c().toString(time, TIME_PATTERN);
}

} // namespace

QByteArray LogReport::withoutSection(const QByteArray& ini, const QByteArray& section)
{
    // Lines as the settings file is written: LF or CRLF ends, a section
    // header in brackets at the start of a line (after a byte-order mark on
    // the first). A section runs to the next header.
    QByteArray kept;
    kept.reserve(ini.size());
    bool inSection = false;
    int pos = 0;
    while (pos < ini.size()) {
        int end = ini.indexOf('\n', pos);
        end = end < 0 ? ini.size() : end + 1;
        const QByteArray line = ini.mid(pos, end - pos);
        QByteArray header = line.trimmed();
        if (pos == 0 && header.startsWith("\xEF\xBB\xBF"))
            header = header.mid(3).trimmed();
        if (header.startsWith('[')) {
            const int close = header.indexOf(']');
            inSection = close > 0 && header.mid(1, close - 1).trimmed() == section;
        }
        if (!inSection)
            kept.append(line);
        pos = end;
    }
    return kept;
}

QString LogReport::fileName(const QDateTime& time)
{
    return LOG_REPORT_PREFIX + formatTime(time) + QStringLiteral(".zip");
}

bool LogReport::isDirEmpty(const QDir& dir)
{
    return dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool LogReport::write(const QString& archivePath, const Sources& sources)
{
    ZipArchiveWriter archive(archivePath);
    int added = 0;
    int failed = 0;
    auto add = [&](const QFileInfo& info, const QString& nameInZip) {
        if (archive.addFileInZip(info, info.absoluteFilePath(), nameInZip))
            ++added;
        else
            ++failed;
    };

    QDirIterator logs(sources.logDir.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        logs.next();
        // A report saved into the log folder does not take itself in.
        if (logs.fileInfo().absoluteFilePath() == QFileInfo(archivePath).absoluteFilePath())
            continue;
        add(logs.fileInfo(), logs.fileName());
    }

    // The settings without the login accounts: a report leaves this
    // machine, their hashes stay on it.
    const QFileInfo settingsInfo(sources.settingsFile);
    QFile settingsFile(settingsInfo.absoluteFilePath());
    QByteArray settingsContent;
    bool settingsRead = settingsFile.open(QIODevice::ReadOnly);
    if (settingsRead) {
        settingsContent = settingsFile.readAll();
        settingsRead = settingsFile.error() == QFileDevice::NoError;
    }
    if (settingsRead && archive.addContentInZip(settingsInfo, withoutSection(settingsContent, "Login"),
                                                settingsInfo.fileName())) {
        ++added;
    } else {
        if (!settingsRead)
            QLOG_ERROR() << "Unable to read file " << settingsInfo.fileName().toStdString() << " in archive ";
        ++failed;
    }

    if (sources.includeCrashReports) {
        const QFileInfoList folders =
            QDir(sources.crashDir.absolutePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo& folder : folders) {
            const QString prefix = QStringLiteral("CrashReport_") + formatTime(folder.lastModified());
            const QFileInfoList files = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden);
            for (const QFileInfo& file : files)
                add(file, prefix + QLatin1Char('/') + file.fileName());
        }
    }

    const bool closed = archive.close();
    return closed && failed == 0 && added > 0;
}
