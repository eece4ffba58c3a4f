// Writes zip archives through minizip.

#include "app/reports/ZipArchiveWriter.h"

#include "platform/qslog/QsLog.h"

#include <QDateTime>
#include <QFile>

#include <zip.h>

#include <string>

ZipArchiveWriter::ZipArchiveWriter(const QString& archivePath)
{
    // APPEND_STATUS_CREATE makes a new archive in place of any file there. If opening fails, m_zip
    // stays null and every add and close returns false.
    m_zip = zipOpen64(QFile::encodeName(archivePath).constData(), APPEND_STATUS_CREATE);
}

ZipArchiveWriter::~ZipArchiveWriter()
{
    // After an explicit close m_zip is null, so this call does nothing more than return false.
    close();
}

bool ZipArchiveWriter::close()
{
    if (!m_zip)
        return false;
    const int result = zipClose(static_cast<zipFile>(m_zip), nullptr);
    // The handle is dropped whatever zipClose returned, so a closed archive is never used again.
    m_zip = nullptr;
    return result == ZIP_OK;
}

bool ZipArchiveWriter::addFileInZip(const QFileInfo& fileInfo, const QString& filePath, const QString& nameInZip)
{
    const std::string name = nameInZip.toStdString();

    // Read whole first; the logger may still be appending to the file.
    QFile file(filePath);
    QByteArray content;
    bool readOk = file.open(QIODevice::ReadOnly);
    if (readOk) {
        content = file.readAll();
        // The error is checked after readAll because readAll can return partial data without
        // reporting failure.
        readOk = file.error() == QFileDevice::NoError;
        file.close();
    }
    if (!readOk) {
        QLOG_ERROR() << "Unable to read file " << name << " in archive ";
        return false;
    }
    return addContentInZip(fileInfo, content, nameInZip);
}

bool ZipArchiveWriter::addContentInZip(const QFileInfo& fileInfo, const QByteArray& content, const QString& nameInZip)
{
    const std::string name = nameInZip.toStdString();
    const QDateTime modified = fileInfo.lastModified().toLocalTime();
    zip_fileinfo entryInfo{};
    entryInfo.tmz_date.tm_sec = static_cast<uInt>(modified.time().second());
    entryInfo.tmz_date.tm_min = static_cast<uInt>(modified.time().minute());
    entryInfo.tmz_date.tm_hour = static_cast<uInt>(modified.time().hour());
    entryInfo.tmz_date.tm_mday = static_cast<uInt>(modified.date().day());
    // The zip date's month is 0-based, so a file modified in March gets 2.
    entryInfo.tmz_date.tm_mon = static_cast<uInt>(modified.date().month() - 1);
    entryInfo.tmz_date.tm_year = static_cast<uInt>(modified.date().year());

    // A null handle, after a failed open or a close, is reported as the entry failing to open.
    if (!m_zip
        || zipOpenNewFileInZip(static_cast<zipFile>(m_zip), name.c_str(), &entryInfo, nullptr, 0, nullptr, 0,
                               nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION)
            != ZIP_OK) {
        QLOG_ERROR() << "Unable to open file " << name << " in archive ";
        return false;
    }

    bool written = true;
    // Empty content skips the write, but the entry is still opened and closed, so an empty file
    // gives an empty entry.
    if (!content.isEmpty()
        && zipWriteInFileInZip(static_cast<zipFile>(m_zip), content.constData(), static_cast<unsigned>(content.size()))
            != ZIP_OK) {
        QLOG_ERROR() << "Unable to write file " << name << " in zip file ";
        written = false;
    }
    // Once an entry is open it is always closed, keeping the archive usable for later entries; a
    // failed close also gives false.
    if (zipCloseFileInZip(static_cast<zipFile>(m_zip)) != ZIP_OK)
        written = false;
    return written;
}
