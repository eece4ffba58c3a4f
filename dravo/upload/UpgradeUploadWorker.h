#pragma once

// A Qt worker that reads an upgrade file into memory and hands it to a
// DravoUpgradeFileUploader, reporting the end of the transfer through its
// signals. Give it a file with initializeData, then start it through the
// upload slot (on the worker's thread); after finished() it may be given
// another file.

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class QFile;

namespace Tavrenna::DravoDevice {

class DravoUpgradeFileUploader;

class UpgradeUploadWorker : public QObject {
    Q_OBJECT

public:
    UpgradeUploadWorker();
    ~UpgradeUploadWorker() override;

    // Opens filePath and reads it whole into the worker's buffer; first and
    // second are kept and handed to the uploader as they are. A file that
    // cannot be opened returns false and leaves the worker without file,
    // buffer or texts, so that a later upload sends nothing.
    bool initializeData(QString filePath, QString first, QString second);

    // Sets the cancel flag of the transfer in progress, if any; may be called
    // from any thread.
    void cancelUpload();

signals:
    // The transfer ended (after error() when it failed).
    void finished();
    // The uploader reported a failure.
    void error();

public slots:
    // Hands the buffer to a new uploader; does nothing without a file.
    void upload();

private:
    // The tests read the worker's state through it.
    friend struct UploadWorkerProbe;

    void dropFile();

    std::unique_ptr<char[]> m_fileBuffer; // the file's bytes and one zero byte
    qint64 m_fileSize = 0;
    QString m_firstText;
    QString m_secondText;
    std::unique_ptr<QFile> m_file;
    // The uploader of the transfer in progress; guarded by m_uploaderMutex,
    // since cancelUpload comes from another thread while upload runs.
    std::unique_ptr<DravoUpgradeFileUploader> m_uploader;
    std::mutex m_uploaderMutex;
};

} // namespace Tavrenna::DravoDevice
