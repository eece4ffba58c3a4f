#pragma once

// The uploader that the upgrade upload worker hands an upgrade file to. Its
// transfer operations do not move anything yet: uploadData reports success
// and loadFileFromProjector reads nothing. The two buffer callbacks are the
// ones a transfer feeds and drains: one grows a receive buffer, the other
// hands out a send buffer piece by piece.

#include <QString>

#include <atomic>
#include <cstddef>

namespace Tavrenna::DravoDevice {

class DravoUpgradeFileUploader {
public:
    // A growing receive buffer. It owns its bytes.
    struct DownloadInfo {
        DownloadInfo() = default;
        DownloadInfo(const DownloadInfo&) = delete;
        DownloadInfo& operator=(const DownloadInfo&) = delete;
        ~DownloadInfo() { delete[] data; }

        char* data = nullptr;
        size_t capacity = 0; // bytes allocated
        size_t size = 0;     // bytes used
    };

    // A send buffer; the bytes belong to whoever made it.
    struct postdata {
        const char* data = nullptr;
        size_t size = 0;     // byte count
        size_t position = 0; // bytes already handed out
    };

    DravoUpgradeFileUploader();
    DravoUpgradeFileUploader& operator=(const DravoUpgradeFileUploader& other);
    ~DravoUpgradeFileUploader();

    // Sets the cancel flag; safe from any thread.
    void cancelUpload();

    // Reports success without sending anything.
    bool uploadData(void* data, size_t size, QString first, QString second);
    // Reads nothing: returns 0 and leaves buffer as it is.
    int loadFileFromProjector(char*& buffer, const char* name);

private:
    // Receive callback: appends size * count bytes to info, growing its
    // buffer to twice what is then needed when it is too small; returns the
    // bytes taken.
    static size_t downloadFile(void* bytes, size_t size, size_t count, DownloadInfo* info);
    // Send callback: copies up to size * count of the bytes not yet handed
    // out to destination and returns how many; 0 when all are out or post is
    // null.
    static size_t readfunc(void* destination, size_t size, size_t count, postdata* post);

    // The tests reach the two callbacks through it.
    friend struct UploaderCallbacksProbe;

    std::atomic<bool> m_cancel{false};
};

} // namespace Tavrenna::DravoDevice
