#include "platform/qslog/QsLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace QsLogging;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList filesIn(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Every numbered line is "INFO  <time> T<thread> S<sequence> <padding>" and
// 128 bytes long with its line feed.
constexpr int kLineBytes = 128;
constexpr int kPadding = kLineBytes - 30 - 14 - 1;

void writeNumberedLines(int threadCount, int linesPerThread)
{
    const std::string padding(kPadding, 'x');
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, linesPerThread, &padding, &go] {
            while (!go.load())
                std::this_thread::yield();
            char payload[64 + kPadding];
            for (int seq = 0; seq < linesPerThread; ++seq) {
                std::snprintf(payload, sizeof payload, "T%02d S%08d %s", t, seq, padding.c_str());
                QLOG_INFO() << payload;
            }
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
}

// Checks a rotated set of numbered-line files: exactly the plain file and
// ".1" .. ".<keep>", none past the maximum size, every line whole, and per
// thread one gap-free run of sequence numbers in order across the files
// (oldest file first) that ends at the thread's last line. A thread may have
// no line left at all unless everyThreadKept. Returns the first sequence
// number found per thread.
std::map<int, int> checkRotatedSet(const QString& dir, const QString& name, int keep, qint64 maxSize,
                                   int threadCount, int linesPerThread, bool everyThreadKept = true)
{
    std::map<int, int> first;
    QStringList expectedNames{name};
    for (int i = 1; i <= keep; ++i)
        expectedNames << name + QLatin1Char('.') + QString::number(i);
    expectedNames.sort();
    EXPECT_EQ(filesIn(dir), expectedNames);

    static const QRegularExpression pattern(
        QStringLiteral("^INFO  \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} T(\\d\\d) S(\\d{8}) x{%1}$")
            .arg(kPadding));
    std::map<int, int> last;
    for (int i = keep; i >= 0; --i) {
        const QString path = QDir(dir).filePath(i == 0 ? name : name + QLatin1Char('.') + QString::number(i));
        const QByteArray bytes = readAll(path);
        EXPECT_LE(bytes.size(), maxSize) << path.toStdString();
        if (bytes.isEmpty())
            continue;
        EXPECT_TRUE(bytes.endsWith('\n')) << path.toStdString();
        const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
        for (const QByteArray& line : lines) {
            const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
            if (!match.hasMatch()) {
                ADD_FAILURE() << "torn line in " << path.toStdString() << ": " << line.toStdString();
                return first;
            }
            const int thread = match.captured(1).toInt();
            const int seq = match.captured(2).toInt();
            auto it = last.find(thread);
            if (it == last.end()) {
                first[thread] = seq;
                last[thread] = seq;
            } else {
                if (seq != it->second + 1) {
                    ADD_FAILURE() << "thread " << thread << ": line " << seq << " follows " << it->second
                                  << " in " << path.toStdString();
                    return first;
                }
                it->second = seq;
            }
        }
    }
    for (int t = 0; t < threadCount; ++t) {
        if (!last.count(t)) {
            if (everyThreadKept)
                ADD_FAILURE() << "no line of thread " << t;
            continue;
        }
        EXPECT_EQ(last[t], linesPerThread - 1) << "thread " << t;
    }
    return first;
}

class FileDestinationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logger::destroyInstance();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Command.log"));
    }
    void TearDown() override { Logger::destroyInstance(); }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(FileDestinationTest, AppendsFlushedUtf8Lines)
{
    writeFile(m_path, "earlier run\n");
    auto destination = DestinationFactory::MakeFileDestination(m_path);
    ASSERT_TRUE(destination->isValid());
    destination->write(QString::fromUtf8("Grüße ☃"), InfoLevel);
    destination->write(QStringLiteral("second"), ErrorLevel);
    // Readable while the destination still holds the file: flushed per line.
    EXPECT_EQ(readAll(m_path), QByteArray("earlier run\nGr\xc3\xbc\xc3\x9f" "e \xe2\x98\x83\nsecond\n"));
}

TEST_F(FileDestinationTest, FileThatCannotBeOpenedMakesAnInvalidDestination)
{
    const QStringList paths = {m_dir.filePath(QStringLiteral("missing/folder/Command.log")), m_dir.path()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        auto destination = DestinationFactory::MakeFileDestination(path, EnableLogRotation, MaxSizeBytes(100),
                                                                   MaxOldLogCount(2));
        EXPECT_FALSE(destination->isValid());
        Logger::instance().addDestination(destination);
        for (int i = 0; i < 10; ++i)
            QLOG_INFO() << "dropped line" << i;
        Logger::destroyInstance();
    }
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
}

TEST_F(FileDestinationTest, WithoutRotationTheFileGrowsPastTheMaximum)
{
    Logger::instance().addDestination(
        DestinationFactory::MakeFileDestination(m_path, DisableLogRotation, MaxSizeBytes(1000), MaxOldLogCount(2)));
    writeNumberedLines(1, 20);
    EXPECT_EQ(filesIn(m_dir.path()), QStringList{QStringLiteral("Command.log")});
    EXPECT_EQ(QFileInfo(m_path).size(), 20 * kLineBytes);
}

// A file left by an earlier run counts with its present size: the first line
// that would take it past the maximum moves it to ".1".
TEST_F(FileDestinationTest, ExistingFileCountsTowardsTheMaximum)
{
    const QByteArray earlier(900, 'e');
    writeFile(m_path, earlier);
    writeFile(m_path + QStringLiteral(".1"), "older run\n");
    Logger::instance().addDestination(
        DestinationFactory::MakeFileDestination(m_path, EnableLogRotation, MaxSizeBytes(1000), MaxOldLogCount(2)));
    writeNumberedLines(1, 1);

    EXPECT_EQ(readAll(m_path + QStringLiteral(".2")), QByteArray("older run\n"));
    EXPECT_EQ(readAll(m_path + QStringLiteral(".1")), earlier);
    EXPECT_EQ(QFileInfo(m_path).size(), kLineBytes);
}

// The number of old files kept, including none: the oldest is deleted, the
// others shift by one and the newest lines stay in the plain name.
TEST_F(FileDestinationTest, RotationKeepsTheConfiguredNumberOfOldFiles)
{
    for (int keep : {0, 1, 2, 3}) {
        SCOPED_TRACE(keep);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Command.log"));
        Logger::instance().addDestination(DestinationFactory::MakeFileDestination(
            path, EnableLogRotation, MaxSizeBytes(10 * kLineBytes), MaxOldLogCount(keep)));
        writeNumberedLines(1, 105); // ten full files and five lines
        Logger::destroyInstance();

        const auto first = checkRotatedSet(dir.path(), QStringLiteral("Command.log"), keep, 10 * kLineBytes, 1, 105);
        EXPECT_EQ(first.at(0), 100 - 10 * keep);
        EXPECT_EQ(QFileInfo(path).size(), 5 * kLineBytes);
    }
}

// Many rotations under eight writing threads, oldest files deleted on the way.
TEST_F(FileDestinationTest, ThreadsWritingThroughManyRotationsLoseOnlyTheOldestLines)
{
    const qint64 maxSize = 64 * 1024;
    Logger::instance().addDestination(DestinationFactory::MakeFileDestination(
        m_path, EnableLogRotation, MaxSizeBytes(maxSize), MaxOldLogCount(2)));
    writeNumberedLines(8, 2000); // 2 MB, about 30 rotations
    Logger::destroyInstance();

    const auto first = checkRotatedSet(m_dir.path(), QStringLiteral("Command.log"), 2, maxSize, 8, 2000, false);
    EXPECT_FALSE(first.empty());
    int kept = 0;
    for (const auto& entry : first)
        kept += 2000 - entry.second;
    // Two full old files and the current one.
    EXPECT_GT(kept * kLineBytes, 2 * (maxSize - kLineBytes));
    EXPECT_LE(kept * kLineBytes, 3 * maxSize);
}

// About 12 MiB from eight threads through a file rotating at 5 MiB with two
// old files: exactly "Command.log", ".1" and ".2", no torn or repeated line.
TEST_F(FileDestinationTest, TwelveMegabytesFromEightThreadsRotateAtFiveMegabytes)
{
    const qint64 maxSize = 0x500000;
    const int threads = 8;
    const int linesPerThread = 12 * 1024 * 1024 / kLineBytes / threads;
    Logger::instance().addDestination(DestinationFactory::MakeFileDestination(
        m_path, EnableLogRotation, MaxSizeBytes(maxSize), MaxOldLogCount(2)));
    writeNumberedLines(threads, linesPerThread);
    Logger::destroyInstance();

    const auto first = checkRotatedSet(m_dir.path(), QStringLiteral("Command.log"), 2, maxSize, threads,
                                       linesPerThread);
    // 12 MiB fit in the three files: nothing was deleted yet.
    for (const auto& entry : first)
        EXPECT_EQ(entry.second, 0) << "thread " << entry.first;
    for (const QString& old : {QStringLiteral(".1"), QStringLiteral(".2")})
        EXPECT_GT(QFileInfo(m_path + old).size(), maxSize - kLineBytes);
    EXPECT_EQ(QFileInfo(m_path).size(), 12 * 1024 * 1024 - 2 * (maxSize / kLineBytes) * kLineBytes);
}
