// The uploader's stubs and its two transfer buffer callbacks.

#include "dravo/upload/DravoUpgradeFileUploader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace Tavrenna::DravoDevice {

// Reaches the uploader's callbacks for the tests.
struct UploaderCallbacksProbe {
    // Hands the string's bytes to the receive callback with size and count as given. The pointer
    // is cast to non-const only to match the callback's parameter.
    static size_t receive(const std::string& bytes, size_t size, size_t count,
                          DravoUpgradeFileUploader::DownloadInfo* info)
    {
        return DravoUpgradeFileUploader::downloadFile(const_cast<char*>(bytes.data()), size, count, info);
    }
    static size_t send(char* destination, size_t size, size_t count, DravoUpgradeFileUploader::postdata* post)
    {
        return DravoUpgradeFileUploader::readfunc(destination, size, count, post);
    }
};

namespace {

using Probe = UploaderCallbacksProbe;

// Copies exactly info.size bytes from info.data, so contents are compared byte for byte rather
// than up to a zero byte.
std::string held(const DravoUpgradeFileUploader::DownloadInfo& info)
{
    return std::string(info.data, info.size);
}

TEST(UploaderReceiveBuffer, GrowsToTwiceWhatIsNeeded)
{
    DravoUpgradeFileUploader::DownloadInfo info;
    EXPECT_EQ(Probe::receive("0123456789", 10, 1, &info), 10u);
    // An empty buffer that takes 10 bytes grows to twice that, 20, of which 10 are used.
    EXPECT_EQ(info.capacity, 20u);
    EXPECT_EQ(info.size, 10u);
    EXPECT_EQ(held(info), "0123456789");

    // Fits: the buffer stays where it is.
    const char* before = info.data;
    EXPECT_EQ(Probe::receive("abcde", 1, 5, &info), 5u);
    EXPECT_EQ(info.data, before);
    EXPECT_EQ(info.capacity, 20u);

    // 15 used plus 3 * 4 does not fit: twice 27, the used bytes kept.
    EXPECT_EQ(Probe::receive("ABCDEFGHIJKL", 3, 4, &info), 12u);
    EXPECT_EQ(info.capacity, 54u);
    // The first 15 bytes keep their place ahead of the 12 new ones.
    EXPECT_EQ(held(info), "0123456789abcdeABCDEFGHIJKL");

    // Nothing to take.
    EXPECT_EQ(Probe::receive("", 0, 7, &info), 0u);
    // A size of 0 times a count of 7 is zero bytes, so the used size stays at 27.
    EXPECT_EQ(info.size, 27u);
}

TEST(UploaderSendBuffer, HandsOutWhatFitsUntilAllIsOut)
{
    const char bytes[] = "hello";
    DravoUpgradeFileUploader::postdata post;
    post.data = bytes;
    post.size = 5;
    char out[8] = {};
    // Size times count is the room offered. First 3 of the 5 bytes go out; then 3 are offered but
    // only 2 are left, so the position reaches 5.
    EXPECT_EQ(Probe::send(out, 3, 1, &post), 3u);
    EXPECT_EQ(std::string(out, 3), "hel");
    EXPECT_EQ(Probe::send(out, 1, 3, &post), 2u);
    EXPECT_EQ(std::string(out, 2), "lo");
    EXPECT_EQ(post.position, 5u);
    // Once everything is out, and also with no postdata at all, the callback returns 0.
    EXPECT_EQ(Probe::send(out, 3, 1, &post), 0u);
    EXPECT_EQ(Probe::send(out, 3, 1, nullptr), 0u);

    // A destination larger than the rest takes only the rest.
    DravoUpgradeFileUploader::postdata whole;
    whole.data = bytes;
    whole.size = 5;
    EXPECT_EQ(Probe::send(out, 8, 1, &whole), 5u);
    EXPECT_EQ(std::string(out, 5), "hello");
}

TEST(UploaderStubs, ReportSuccessAndReadNothing)
{
    DravoUpgradeFileUploader uploader;
    char data[] = "payload";
    // The stub reports success whatever the data or names, and also after a cancel.
    EXPECT_TRUE(uploader.uploadData(data, sizeof data, "a", "b"));
    uploader.cancelUpload();
    EXPECT_TRUE(uploader.uploadData(nullptr, 0, QString(), QString()));

    char marker = 'x';
    char* buffer = &marker;
    // Loading from the projector returns 0 and leaves the caller's buffer pointer where it was.
    EXPECT_EQ(uploader.loadFileFromProjector(buffer, "file.bin"), 0);
    EXPECT_EQ(buffer, &marker) << "the buffer is left as it was";
}

} // namespace
} // namespace Tavrenna::DravoDevice
