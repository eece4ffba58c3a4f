// Collects the diagnostic files into the log report archive.

#include "app/reports/LogReport.h"

#include "app/reports/ZipArchiveWriter.h"
#include "app/storage/AppConstants.h"
#include "app/storage/IniText.h"
#include "app/storage/PrivateFile.h"
#include "platform/qslog/QsLog.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>

namespace {

const QString TIME_PATTERN = QStringLiteral("yyyy-MMM-dd_hh-mm-ss");
bool isSettingsFile(const QFileInfo& info)
{
    return info.fileName().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
}

QString formatTime(const QDateTime& time)
{
    // Month names in English whatever the user's language: they end up in
    // file and entry names.
    return QLocale::c().toString(time, TIME_PATTERN);
}

} // namespace

QString LogReport::fileName(const QDateTime& time)
{
    return LOG_REPORT_PREFIX + formatTime(time) + QStringLiteral(".zip");
}

bool LogReport::isDirEmpty(const QDir& dir)
{
    return dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool LogReport::write(const QString& archivePath, const Sources& sources, QString* refusal)
{
    // The report holds logs and settings: it is the user's alone, or it is
    // not written. (Where no file can be made at all, the archive fails to
    // open below and says so.)
    const auto refuse = [&] {
        const QString text = QStringLiteral("Report not written: %1 cannot be made readable by its owner alone")
                                 .arg(QDir::toNativeSeparators(archivePath));
        QLOG_ERROR().noquote() << text;
        if (refusal)
            *refusal = text;
        return false;
    };
    const QFileInfo target(archivePath);
    if (!PrivateFile::prepare(archivePath) && (target.exists() || target.isSymLink()))
        return refuse();
    ZipArchiveWriter archive(archivePath);
    int added = 0;
    int failed = 0;
    // A report leaves this machine; the hashes of the login accounts stay on
    // it. Settings files go in without them, whatever folder they are in.
    auto addSettings = [&](const QFileInfo& info, const QString& nameInZip) {
        QFile file(info.absoluteFilePath());
        QByteArray content;
        bool read = file.open(QIODevice::ReadOnly);
        if (read) {
            content = file.readAll();
            read = file.error() == QFileDevice::NoError;
        }
        if (read
            && archive.addContentInZip(info, IniText::withoutSection(content, LOGIN_SETTINGS_SECTION.toUtf8()),
                                       nameInZip)) {
            ++added;
        } else {
            if (!read)
                QLOG_ERROR() << "Unable to read file " << info.fileName().toStdString() << " in archive ";
            ++failed;
        }
    };
    auto add = [&](const QFileInfo& info, const QString& nameInZip) {
        if (isSettingsFile(info))
            addSettings(info, nameInZip);
        else if (archive.addFileInZip(info, info.absoluteFilePath(), nameInZip))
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

    const QFileInfo settingsInfo(sources.settingsFile);
    addSettings(settingsInfo, settingsInfo.fileName());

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
    if (!PrivateFile::restrict(archivePath) && QFileInfo::exists(archivePath)) {
        QFile::remove(archivePath);
        return refuse();
    }
    return closed && failed == 0 && added > 0;
}
