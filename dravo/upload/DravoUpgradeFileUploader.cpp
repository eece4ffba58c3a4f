/*
 * Keeps the uploader's cancel flag and its two transfer calls, which move nothing, plus two static
 * callbacks: downloadFile appends each incoming chunk to a DownloadInfo buffer it owns, and
 * readfunc hands out a postdata buffer, owned by its maker, in pieces while advancing its
 * position.
 */
#include "dravo/upload/DravoUpgradeFileUploader.h"

#include <algorithm>
#include <cstring>

namespace Tavrenna::DravoDevice {

DravoUpgradeFileUploader::DravoUpgradeFileUploader() = default;

DravoUpgradeFileUploader& DravoUpgradeFileUploader::operator=(const DravoUpgradeFileUploader& other)
{
    // Only the cancel flag is copied; an atomic has no copy assignment, so its value is loaded and
    // stored.
    m_cancel = other.m_cancel.load();
    return *this;
}

DravoUpgradeFileUploader::~DravoUpgradeFileUploader() = default;

void DravoUpgradeFileUploader::cancelUpload()
{
    m_cancel = true;
}

bool DravoUpgradeFileUploader::uploadData(void*, size_t, QString, QString)
{
    return true;
}

int DravoUpgradeFileUploader::loadFileFromProjector(char*&, const char*)
{
    return 0;
}

size_t DravoUpgradeFileUploader::downloadFile(void* bytes, size_t size, size_t count, DownloadInfo* info)
{
    const size_t n = size * count;
    if (info->capacity < info->size + n) {
        // This doubles what is needed: with 100 bytes held and a 60-byte chunk, capacity becomes
        // 320.
        const size_t capacity = 2 * (info->size + n);
        char* grown = new char[capacity];
        if (info->size > 0)
            std::memcpy(grown, info->data, info->size);
        delete[] info->data;
        info->data = grown;
        info->capacity = capacity;
    }
    if (n > 0)
        std::memcpy(info->data + info->size, bytes, n);
    info->size += n;
    return n;
}

size_t DravoUpgradeFileUploader::readfunc(void* destination, size_t size, size_t count, postdata* post)
{
    if (!post || post->position == post->size)
        return 0;
    // With 10 bytes left and a 4 x 4 request, 10 are copied and position reaches size, so the next
    // call returns 0.
    const size_t n = std::min(post->size - post->position, size * count);
    std::memcpy(destination, post->data + post->position, n);
    post->position += n;
    return n;
}

} // namespace Tavrenna::DravoDevice
