#pragma once

// A zip archive being written: made (replacing a file of the same name) when
// the object is made, closed when it goes. Each entry is deflated at the
// default level and dated with its file's last modification (local time).

#include <QByteArray>
#include <QFileInfo>
#include <QString>

class ZipArchiveWriter {
public:
    explicit ZipArchiveWriter(const QString& archivePath);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    bool isOpen() const { return m_zip != nullptr; }

    // Adds the whole file at filePath as the entry nameInZip, dated from
    // fileInfo. False, with one error line, when the file cannot be read or
    // the entry cannot be started or written; the archive stays valid.
    bool addFileInZip(const QFileInfo& fileInfo, const QString& filePath, const QString& nameInZip);
    // Adds content as the entry nameInZip, dated from fileInfo.
    bool addContentInZip(const QFileInfo& fileInfo, const QByteArray& content, const QString& nameInZip);

    // Writes the archive's directory; false when that fails. Later additions fail.
    bool close();

private:
    void* m_zip = nullptr;
};
