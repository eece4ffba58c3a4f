/*
 * Reads an upgrade file whole into a zero-terminated buffer and keeps its two texts; the upload
 * slot then hands them to a new uploader that lives only for that call. m_uploaderMutex guards
 * only the uploader pointer, so a cancelUpload from another thread reaches the uploader in
 * progress or nothing. initializeData must come first, since upload returns at once without a
 * file.
 */
#include "dravo/upload/UpgradeUploadWorker.h"

#include "dravo/upload/DravoUpgradeFileUploader.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace Tavrenna::DravoDevice {

UpgradeUploadWorker::UpgradeUploadWorker()
    : QObject(nullptr)
{
}

UpgradeUploadWorker::~UpgradeUploadWorker() = default;

bool UpgradeUploadWorker::initializeData(QString filePath, QString first, QString second)
{
    m_file = std::make_unique<QFile>(filePath);
    if (!m_file->open(QIODevice::ReadOnly)) {
        // Nothing of an earlier file may stay behind for the next upload.
        dropFile();
        return false;
    }
    m_fileBuffer.reset();
    const QByteArray contents = m_file->readAll();
    // This is one byte more than the file, for the terminating zero, which m_fileSize does not
    // count.
    m_fileBuffer = std::make_unique<char[]>(static_cast<size_t>(contents.size()) + 1);
    std::memcpy(m_fileBuffer.get(), contents.constData(), static_cast<size_t>(contents.size()));
    m_fileBuffer[static_cast<size_t>(contents.size())] = '\0';
    // The bytes read, so that the uploader never reads past the buffer.
    m_fileSize = contents.size();
    m_firstText = std::move(first);
    m_secondText = std::move(second);
    return true;
}

void UpgradeUploadWorker::dropFile()
{
    m_file.reset();
    m_fileBuffer.reset();
    m_fileSize = 0;
    m_firstText.clear();
    m_secondText.clear();
}

void UpgradeUploadWorker::upload()
{
    if (!m_file)
        return;
    DravoUpgradeFileUploader* uploader = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_uploaderMutex);
        m_uploader = std::make_unique<DravoUpgradeFileUploader>();
        uploader = m_uploader.get();
    }
    // This runs outside the lock so that a cancel can take the lock during the transfer; the
    // pointer stays valid because only this method replaces or resets m_uploader.
    if (!uploader->uploadData(m_fileBuffer.get(), static_cast<size_t>(m_fileSize), m_firstText, m_secondText))
        emit error();
    m_file->close();
    emit finished();
    std::lock_guard<std::mutex> lock(m_uploaderMutex);
    m_uploader.reset();
}

void UpgradeUploadWorker::cancelUpload()
{
    std::lock_guard<std::mutex> lock(m_uploaderMutex);
    if (m_uploader)
        m_uploader->cancelUpload();
}

} // namespace Tavrenna::DravoDevice
