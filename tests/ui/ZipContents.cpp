// Zip reading and writing for the tests, straight through minizip.

#include "ZipContents.h"

#include <QFile>
#include <QStringList>

#include <unzip.h>
#include <zip.h>

ZipEntries readZip(const QString& path, bool* ok)
{
    ZipEntries entries;
    // QFile::encodeName puts the path into the local file-name encoding that minizip expects. A
    // null handle means the archive could not be opened, and ok is set from it before anything is
    // read.
    unzFile archive = unzOpen64(QFile::encodeName(path).constData());
    if (ok)
        *ok = archive != nullptr;
    if (!archive)
        return entries;
    // Entries are visited in archive order. Any status other than UNZ_OK, including the end of the
    // list, stops the loop.
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        // The buffer is sized from the header's uncompressed size. A zero-size entry is never
        // read, so its 0 matches that size.
        QByteArray content(static_cast<int>(info.uncompressed_size), '\0');
        unzOpenCurrentFile(archive);
        int read = content.isEmpty() ? 0 : unzReadCurrentFile(archive, content.data(), static_cast<unsigned>(content.size()));
        // A short or failed read clears ok, but the entry is still kept, with its unread tail left
        // as zero bytes.
        if (read != content.size() && ok)
            *ok = false;
        unzCloseCurrentFile(archive);
        entries.emplace_back(QString::fromUtf8(name), content);
    }
    unzClose(archive);
    return entries;
}

void writeZip(const QString& path, const ZipEntries& entries)
{
    zipFile archive = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(archive, entry.first.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(archive, entry.second.constData(), static_cast<unsigned>(entry.second.size()));
        zipCloseFileInZip(archive);
    }
    zipClose(archive, nullptr);
}

QStringList entryNames(const ZipEntries& entries)
{
    QStringList names;
    for (const auto& entry : entries)
        names << entry.first;
    return names;
}

// With duplicate names, the last entry's content wins, since QMap::insert replaces the value.
QMap<QString, QByteArray> entryMap(const ZipEntries& entries)
{
    QMap<QString, QByteArray> map;
    for (const auto& entry : entries)
        map.insert(entry.first, entry.second);
    return map;
}
