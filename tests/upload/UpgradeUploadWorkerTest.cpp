// The upgrade upload worker: what initializeData keeps of a file, the signals
// of an upload, the order of its signals and slot in the meta-object, and a
// file that is gone before the second upload.

#include "dravo/upload/UpgradeUploadWorker.h"

#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace Tavrenna::DravoDevice {

// Reads the worker's state for the tests.
struct UploadWorkerProbe {
    static bool holdsFile(const UpgradeUploadWorker& worker) { return worker.m_file != nullptr; }
    static qint64 size(const UpgradeUploadWorker& worker) { return worker.m_fileSize; }
    static QByteArray buffer(const UpgradeUploadWorker& worker)
    {
        // The file's bytes and the zero byte after them.
        return worker.m_fileBuffer ? QByteArray(worker.m_fileBuffer.get(), int(worker.m_fileSize) + 1) : QByteArray();
    }
    static QString first(const UpgradeUploadWorker& worker) { return worker.m_firstText; }
    static QString second(const UpgradeUploadWorker& worker) { return worker.m_secondText; }
};

namespace {

class UploadWorker : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(contents), contents.size());
        return path;
    }

    QTemporaryDir dir;
    UpgradeUploadWorker worker;
    QSignalSpy finished{&worker, &UpgradeUploadWorker::finished};
    QSignalSpy error{&worker, &UpgradeUploadWorker::error};
};

TEST(UploadWorkerMetaObject, SignalsThenTheSlotAndNothingElse)
{
    const QMetaObject& meta = UpgradeUploadWorker::staticMetaObject;
    const int offset = meta.methodOffset();
    ASSERT_EQ(meta.methodCount() - offset, 3);
    struct Expected {
        const char* signature;
        QMetaMethod::MethodType type;
    };
    const Expected expected[] = {
        {"finished()", QMetaMethod::Signal},
        {"error()", QMetaMethod::Signal},
        {"upload()", QMetaMethod::Slot},
    };
    for (int i = 0; i < 3; ++i) {
        const QMetaMethod method = meta.method(offset + i);
        EXPECT_EQ(method.methodSignature(), QByteArray(expected[i].signature)) << "index " << i;
        EXPECT_EQ(method.methodType(), expected[i].type) << expected[i].signature;
        EXPECT_EQ(method.access(), QMetaMethod::Public) << expected[i].signature;
        EXPECT_EQ(meta.indexOfMethod(expected[i].signature), offset + i);
    }
    EXPECT_EQ(meta.indexOfMethod("cancelUpload()"), -1) << "cancelling is no slot";
    EXPECT_EQ(meta.indexOfMethod("initializeData(QString,QString,QString)"), -1);
    EXPECT_EQ(meta.className(), QByteArray("Tavrenna::DravoDevice::UpgradeUploadWorker"));

    UpgradeUploadWorker worker;
    EXPECT_EQ(worker.parent(), nullptr);
}

TEST_F(UploadWorker, NothingHappensBeforeAFileIsGiven)
{
    worker.cancelUpload();
    worker.upload();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(error.count(), 0);
    EXPECT_FALSE(UploadWorkerProbe::holdsFile(worker));
}

TEST_F(UploadWorker, FileIsReadWholeAndUploadFinishesOnce)
{
    const QByteArray contents("UPGRADE\0PACKAGE\n\xff", 18);
    const QString path = write("upgrade.zip", contents);
    ASSERT_TRUE(worker.initializeData(path, "first", "second"));
    EXPECT_EQ(UploadWorkerProbe::size(worker), 18);
    EXPECT_EQ(UploadWorkerProbe::buffer(worker), contents + QByteArray(1, '\0'));
    EXPECT_EQ(UploadWorkerProbe::first(worker), "first");
    EXPECT_EQ(UploadWorkerProbe::second(worker), "second");
    EXPECT_EQ(finished.count(), 0) << "reading sends nothing";

    worker.upload();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(error.count(), 0);

    // An empty file is a file of 0 bytes.
    ASSERT_TRUE(worker.initializeData(write("empty.zip", QByteArray()), "a", "b"));
    EXPECT_EQ(UploadWorkerProbe::size(worker), 0);
    EXPECT_EQ(UploadWorkerProbe::buffer(worker), QByteArray(1, '\0'));
    worker.upload();
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(UploadWorker, SecondFileReplacesTheFirst)
{
    ASSERT_TRUE(worker.initializeData(write("one.zip", "first file"), "a", "b"));
    ASSERT_TRUE(worker.initializeData(write("two.zip", "2nd"), "c", "d"));
    EXPECT_EQ(UploadWorkerProbe::size(worker), 3);
    EXPECT_EQ(UploadWorkerProbe::buffer(worker), QByteArray("2nd", 4));
    EXPECT_EQ(UploadWorkerProbe::first(worker), "c");
    worker.upload();
    EXPECT_EQ(finished.count(), 1);
}

// The contents are read when the file is given: a file removed after that
// still goes out whole.
TEST_F(UploadWorker, FileRemovedAfterItWasReadIsStillUploaded)
{
    const QString path = write("upgrade.zip", "0123456789");
    ASSERT_TRUE(worker.initializeData(path, "a", "b"));
    ASSERT_TRUE(QFile::remove(path));
    worker.upload();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(error.count(), 0);
    EXPECT_EQ(UploadWorkerProbe::size(worker), 10);
}

// A file gone between two uploads: the second initializeData fails, and
// nothing of the first file is left to send.
TEST_F(UploadWorker, FileThatVanishedBetweenTwoUploadsSendsNothing)
{
    const QString path = write("upgrade.zip", "first upgrade");
    ASSERT_TRUE(worker.initializeData(path, "a", "b"));
    worker.upload();
    ASSERT_EQ(finished.count(), 1);

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(worker.initializeData(path, "c", "d"));
    EXPECT_FALSE(UploadWorkerProbe::holdsFile(worker));
    EXPECT_EQ(UploadWorkerProbe::size(worker), 0);
    EXPECT_TRUE(UploadWorkerProbe::buffer(worker).isEmpty()) << "the first file's bytes are gone";
    EXPECT_TRUE(UploadWorkerProbe::first(worker).isEmpty());

    worker.upload();
    EXPECT_EQ(finished.count(), 1) << "no upload of the previous buffer";
    EXPECT_EQ(error.count(), 0);

    // A file that exists again can be given and uploaded.
    write("upgrade.zip", "second");
    ASSERT_TRUE(worker.initializeData(path, "c", "d"));
    worker.upload();
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(UploadWorker, FileThatCannotBeOpened)
{
    EXPECT_FALSE(worker.initializeData(dir.filePath("missing.zip"), "a", "b"));
    EXPECT_FALSE(worker.initializeData(dir.path(), "a", "b")) << "a folder is no file";
    worker.upload();
    EXPECT_EQ(finished.count(), 0);
}

// A cancel between uploads reaches no uploader; one from a slot of finished()
// reaches the uploader that is still there, and changes nothing.
TEST_F(UploadWorker, CancelOutsideAndDuringAnUpload)
{
    ASSERT_TRUE(worker.initializeData(write("upgrade.zip", "abc"), "a", "b"));
    worker.cancelUpload();
    QObject::connect(&worker, &UpgradeUploadWorker::finished, &worker, [this] { worker.cancelUpload(); });
    worker.upload();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(error.count(), 0);
}

// The slot started through a queued invocation, as a thread's event loop
// would start it.
TEST_F(UploadWorker, UploadStartedThroughTheMetaObject)
{
    ASSERT_TRUE(worker.initializeData(write("upgrade.zip", "abc"), "a", "b"));
    ASSERT_TRUE(QMetaObject::invokeMethod(&worker, "upload", Qt::QueuedConnection));
    EXPECT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
} // namespace Tavrenna::DravoDevice
