// The upgrade-file check the scene asks for: anything but a regular file is
// refused before it is opened, an archive is read on a pool task while the
// GUI thread goes on, each refusal reaches the operator as a toast, a name the
// upload's form cannot carry is refused (by the upload queue too), and an
// archive is accepted only with the required entries at its top level.

#include "ZipContents.h"

#include "app/devicelist/DeviceListModel.h"
#include "app/reports/UpgradeFileCheck.h"
#include "app/status/ToastType.h"
#include "app/transfer/UploadManager.h"
#include "app/ui/UIController.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unzip.h>
#include <zip.h>

namespace {

// An archive of count empty stored entries, none of them the required ones.
bool writeManyEntries(const QString& path, int count)
{
    // APPEND_STATUS_CREATE makes a new archive; each entry is opened and closed at once, so every
    // entry is empty and stored.
    zipFile archive = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!archive)
        return false;
    for (int i = 0; i < count; ++i) {
        zip_fileinfo info{};
        // Names run entry0, entry1, …, so none is main.img and the verdict is the missing image.
        const QByteArray name = "entry" + QByteArray::number(i);
        if (zipOpenNewFileInZip64(archive, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) != ZIP_OK)
            return false;
        zipCloseFileInZip(archive);
    }
    return zipClose(archive, nullptr) == ZIP_OK;
}

TEST(UpgradeFileCheckFromTheScene, anythingButARegularFileIsRefusedBeforeItIsOpened)
{
    QTemporaryDir temp;
    const QString fifo = temp.filePath("upgrade.zip");
    // A named pipe with no writer would block whoever opens it for reading, so the check must
    // refuse it by its type alone.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = temp.filePath("firmware");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString big = temp.filePath("big.zip");
    // 300,000 entries make reading the directory take long enough for the GUI timer below to tick.
    ASSERT_TRUE(writeManyEntries(big, 300000));

    UIController* controller = UIController::getInstance();
    controller->login("zorp", "zorp");
    ASSERT_NE(controller->getDeviceListModel(), nullptr);

    struct Case {
        const char* name;
        QString path;
        QString toast;
    } cases[] = {
        {"named pipe", fifo, "upgrade.zip is not a regular file (a pipe, device or socket)"},
        {"folder", folder, "firmware is a folder, not an upgrade file"},
        {"device", "/dev/null", "null is not a regular file (a pipe, device or socket)"},
        {"300,000 entries", big, "big.zip is missing main.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy toasts(controller->getDeviceListModel(), &DeviceListModel::showMessageToUser);
        QSignalSpy verdicts(controller, &UIController::upgradeFileChecked);
        // The GUI thread's own work while the check runs.
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();

        controller->checkUpgradeFile(c.path);
        // The call returns before the file has been read.
        EXPECT_TRUE(controller->isUpgradeFileCheckRunning());
        EXPECT_EQ(verdicts.count(), 0);
        // Waits with events running for up to 60 s, since the verdict arrives through the event
        // loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !verdicts.isEmpty(); }, 60000));
        ticker.stop();
        EXPECT_FALSE(controller->isUpgradeFileCheckRunning());
        EXPECT_EQ(verdicts.first().at(0).toString(), c.path);
        EXPECT_FALSE(verdicts.first().at(1).toBool());
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts.first().at(0).toString(), c.toast);
        EXPECT_EQ(toasts.first().at(1).toInt(), int(ToastType::Error));
        if (c.path == big)
            EXPECT_GT(ticks, 0) << "the GUI thread went on while the archive was read";
        // The same check in place gives the same answer without waiting.
        EXPECT_FALSE(UpgradeFileCheck::verify(c.path));
    }
}

TEST(UpgradeFileCheckFromTheScene, oneCheckAtATime)
{
    QTemporaryDir temp;
    const QString big = temp.filePath("big.zip");
    ASSERT_TRUE(writeManyEntries(big, 100000));
    UIController* controller = UIController::getInstance();
    QSignalSpy running(controller, &UIController::upgradeFileCheckRunningChanged);
    QSignalSpy verdicts(controller, &UIController::upgradeFileChecked);
    // The second call comes while the first is still running and is ignored: only big.zip gets a
    // verdict.
    controller->checkUpgradeFile(big);
    controller->checkUpgradeFile(temp.filePath("other.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isUpgradeFileCheckRunning(); }, 60000));
    // The extra wait gives a late second verdict time to show up before counting.
    QTest::qWait(50);
    ASSERT_EQ(verdicts.count(), 1);
    EXPECT_EQ(verdicts.first().at(0).toString(), big);
    EXPECT_EQ(running.count(), 2) << "on when it starts, off when it ends";
}

// The file's name goes into the upload form's quoted filename parameter: a
// name holding a double quote, a backslash or a line break would reach the
// projector as another name, so it is refused before anything is sent, with
// the character named; the upload queue refuses it the same way.
TEST(UpgradeFileCheckFromTheScene, aNameTheUploadCannotCarryIsRefusedWithItsCharacter)
{
    QTemporaryDir temp;
    UIController* controller = UIController::getInstance();
    controller->login("zorp", "zorp");
    ASSERT_NE(controller->getDeviceListModel(), nullptr);
    struct Case {
        QString name;
        QString refusal; // empty: accepted
    } cases[] = {
        {"quo\"te;semi.zip", " cannot be uploaded: its name holds a double quote (\")"},
        {"back\\slash.zip", " cannot be uploaded: its name holds a backslash (\\)"},
        {"carriage\rreturn.zip", " cannot be uploaded: its name holds a carriage return (CR)"},
        {"line\nfeed.zip", " cannot be uploaded: its name holds a line feed (LF)"},
        {"semi;colon 'single' ünïcode.zip", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = temp.filePath(c.name);
        writeZip(path, {{"main.img", "image"}, {"file_info.hdf", "info"}});
        ASSERT_TRUE(QFileInfo::exists(path));
        // Waits out any check still running, since a new one is ignored while another runs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isUpgradeFileCheckRunning(); }, 60000));
        QSignalSpy toasts(controller->getDeviceListModel(), &DeviceListModel::showMessageToUser);
        QSignalSpy verdicts(controller, &UIController::upgradeFileChecked);
        controller->checkUpgradeFile(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !verdicts.isEmpty(); }, 60000));
        EXPECT_EQ(verdicts.first().at(1).toBool(), c.refusal.isEmpty());
        UploadManager queue;
        QString refusal;
        // The upload queue must refuse or accept the same names and, on refusal, fill in the same
        // text as the toast.
        EXPECT_EQ(queue.startUploadQueue(path, 2, {}, &refusal), c.refusal.isEmpty());
        // The accepted name with a semicolon, quotes and non-ASCII letters gives no toast.
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(toasts.count(), 0);
            continue;
        }
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts.first().at(0).toString(), c.name + c.refusal);
        EXPECT_EQ(toasts.first().at(1).toInt(), int(ToastType::Error));
        EXPECT_EQ(refusal, c.name + c.refusal);
    }
}

struct UpgradeCase {
    const char* name;
    // An empty entry list means the file is written as plain text instead of a zip.
    std::vector<const char*> entries; // empty: not a zip at all
    bool accepted;
    const char* error;
};

void PrintTo(const UpgradeCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpgradeFileContentsTest : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeFileContentsTest, acceptsOnlyTheRequiredTopLevelEntries)
{
    QTemporaryDir temp;
    const QString file = temp.filePath("upgrade.zip");
    if (GetParam().entries.empty()) {
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("this is plain text, not an archive\n");
    } else {
        ZipEntries entries;
        for (const char* entry : GetParam().entries)
            entries.emplace_back(QString::fromLatin1(entry), QByteArray("data"));
        writeZip(file, entries);
    }
    UIController* controller = UIController::getInstance();
    // Waits for checks left by earlier tests, because a call made while one runs gets no verdict.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isUpgradeFileCheckRunning(); }, 60000));
    QSignalSpy verdicts(controller, &UIController::upgradeFileChecked);
    LogCapture capture;
    controller->checkUpgradeFile(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verdicts.isEmpty(); }, 60000));
    EXPECT_EQ(verdicts.first().at(1).toBool(), GetParam().accepted);
    // A refusal writes exactly one error line; an accepted file writes none.
    const auto errors = capture.atLevel(QsLogging::ErrorLevel);
    if (GetParam().accepted) {
        EXPECT_TRUE(errors.empty());
    } else {
        ASSERT_EQ(errors.size(), 1u);
        // The line holds the quoted file name, two spaces, and then the reason given in the case.
        EXPECT_TRUE(errors.front().contains(QStringLiteral("\"upgrade.zip\"  ") + GetParam().error))
            << errors.front().toStdString();
    }
}

// Entry names match case-insensitively; split images count when the first or second part is
// present (.000 or .001) but not .002; an image in a subfolder does not count; plain text is
// reported as missing or corrupted.
INSTANTIATE_TEST_SUITE_P(
    Table, UpgradeFileContentsTest,
    ::testing::Values(UpgradeCase{"Plain", {"main.img", "file_info.hdf"}, true, ""},
                      UpgradeCase{"CapitalLetters", {"MAIN.IMG", "File_Info.HDF"}, true, ""},
                      UpgradeCase{"SecondPartOnly", {"main.img.001", "file_info.hdf"}, true, ""},
                      UpgradeCase{"FirstPartOnly", {"file_info.hdf", "main.img.000"}, true, ""},
                      UpgradeCase{"NoInfoFile", {"main.img"}, false, "is missing file_info.hdf"},
                      UpgradeCase{"ImageInAFolder", {"firmware/main.img", "file_info.hdf"}, false,
                                  "is missing main.img"},
                      UpgradeCase{"OtherPartName", {"main.img.002", "file_info.hdf"}, false, "is missing main.img"},
                      UpgradeCase{"TextFileNamedZip", {}, false, "does not exist or is corrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
