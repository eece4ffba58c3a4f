#include "platform/qslog/QsLog.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <tuple>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace QsLogging;

namespace {

// What the callback destination received, from whichever thread.
struct Received {
    std::mutex mutex;
    std::vector<std::pair<QString, Level>> lines;

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    std::vector<std::pair<QString, Level>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
};

Received g_received;

void receive(const QString& message, Level level)
{
    std::lock_guard<std::mutex> lock(g_received.mutex);
    g_received.lines.emplace_back(message, level);
}

// The message part of a formatted line: "<LEVEL> <time> <message>".
const QRegularExpression kLinePattern(
    QStringLiteral("^(TRACE|DEBUG|INFO |WARN |ERROR|FATAL) \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"),
    QRegularExpression::DotMatchesEverythingOption);

QString messageOf(const QString& line)
{
    const QRegularExpressionMatch match = kLinePattern.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return match.captured(2);
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Logger::destroyInstance();
        g_received.clear();
        Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&receive));
    }
    void TearDown() override { Logger::destroyInstance(); }
};

int g_evaluated = 0;
int countEvaluation()
{
    return ++g_evaluated;
}

} // namespace

TEST_F(LoggerTest, DefaultLevelIsInfo)
{
    EXPECT_EQ(Logger::instance().loggingLevel(), InfoLevel);
    Logger::instance().setLoggingLevel(TraceLevel);
    Logger::destroyInstance();
    EXPECT_EQ(Logger::instance().loggingLevel(), InfoLevel);
}

// Each macro against each logger level: a line is delivered exactly when its
// level is at or above the logger's, and a filtered line's pieces are not even
// evaluated.
TEST_F(LoggerTest, LevelFiltersLinesBeforeTheyAreBuilt)
{
    const std::vector<Level> loggerLevels = {TraceLevel, DebugLevel, InfoLevel, WarnLevel,
                                             ErrorLevel, FatalLevel, OffLevel};
    for (Level loggerLevel : loggerLevels) {
        SCOPED_TRACE(levelName(loggerLevel).toStdString());
        Logger::instance().setLoggingLevel(loggerLevel);
        g_evaluated = 0;
        QLOG_TRACE() << "trace" << countEvaluation();
        QLOG_DEBUG() << "debug" << countEvaluation();
        QLOG_INFO() << "info" << countEvaluation();
        QLOG_WARN() << "warn" << countEvaluation();
        QLOG_ERROR() << "error" << countEvaluation();
        QLOG_FATAL() << "fatal" << countEvaluation();

        const auto lines = g_received.take();
        const int expected = FatalLevel - std::min<int>(loggerLevel, OffLevel) + 1;
        EXPECT_EQ(g_evaluated, std::max(expected, 0));
        ASSERT_EQ(static_cast<int>(lines.size()), std::max(expected, 0));
        int level = loggerLevel;
        for (const auto& line : lines)
            EXPECT_EQ(line.second, static_cast<Level>(level++));
    }
}

TEST_F(LoggerTest, FunctorGetsEachLineWithItsLevel)
{
    Logger::instance().setLoggingLevel(TraceLevel);
    QLOG_TRACE() << "t";
    QLOG_DEBUG() << "d";
    QLOG_INFO() << "i";
    QLOG_WARN() << "w";
    QLOG_ERROR() << "e";
    QLOG_FATAL() << "f";

    const std::vector<std::tuple<Level, int, const char*, const char*>> expected = {
        {TraceLevel, 0, "TRACE ", "t"}, {DebugLevel, 1, "DEBUG ", "d"}, {InfoLevel, 2, "INFO  ", "i"},
        {WarnLevel, 3, "WARN  ", "w"},  {ErrorLevel, 4, "ERROR ", "e"}, {FatalLevel, 5, "FATAL ", "f"},
    };
    const auto lines = g_received.take();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [level, number, prefix, message] = expected[i];
        EXPECT_EQ(lines[i].second, level);
        EXPECT_EQ(static_cast<int>(lines[i].second), number);
        EXPECT_TRUE(lines[i].first.startsWith(QLatin1String(prefix))) << lines[i].first.toStdString();
        EXPECT_EQ(messageOf(lines[i].first), QLatin1String(message));
    }
}

// Pieces are separated by one blank, text values are quoted, plain C strings
// and numbers are not, and no blank trails the message.
TEST_F(LoggerTest, LinesAreBuiltLikeTheDebugStream)
{
    struct Case {
        QString expected;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("DravoDeviceCommunicator: Successfully connected to server \"127.0.0.5\" 3003"),
         [] {
             QLOG_INFO() << "DravoDeviceCommunicator: Successfully connected to server" << QString("127.0.0.5")
                         << 3003;
         }},
        {QStringLiteral("text \"std string\" -7 true 2.5"),
         [] { QLOG_INFO() << "text" << std::string("std string") << -7 << true << 2.5; }},
        {QStringLiteral("USER TOAST: Saved"), [] { QLOG_INFO() << "USER TOAST: Saved"; }},
        {QStringLiteral("a\"b\"c"), [] { QLOG_INFO().nospace() << "a" << QString("b") << "c"; }},
        {QStringLiteral("Gr\u00fc\u00dfe \"\u00e4\""), [] { QLOG_INFO() << "Grüße" << QString::fromUtf8("ä"); }},
        {QString(), [] { QLOG_INFO(); }},
    };
    for (const Case& c : cases) {
        c.write();
        const auto lines = g_received.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(messageOf(lines[0].first), c.expected);
    }
}

// The log's last guard: whoever writes a message, no destination is handed
// more than the bound of it; a longer one keeps its beginning and says that
// it was cut and how long it was. Up to the bound a message goes whole.
TEST_F(LoggerTest, MessagesPastTheBoundAreCutAndSaySo)
{
    const int bound = Logger::MAX_MESSAGE_LENGTH;
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
    struct Case {
        const char* name;
        QString written;
        QString kept; // the message's beginning as the destination gets it
        bool cut;
    } cases[] = {
        {"short", QStringLiteral("Not Powered On"), QStringLiteral("Not Powered On"), false},
        {"exactly the bound", QString(bound, QLatin1Char('m')), QString(bound, QLatin1Char('m')), false},
        {"one past the bound", QString(bound + 1, QLatin1Char('m')), QString(bound, QLatin1Char('m')), true},
        {"4 MB on several lines", QStringLiteral("Response: {\n") + QString(4 << 20, QLatin1Char('x')),
         QStringLiteral("Response: {\u240A") + QString(bound - 12, QLatin1Char('x')), true},
        // The pair that would straddle the bound goes whole.
        {"surrogate pair at the bound", QStringLiteral("a") + smile.repeated(bound),
         QStringLiteral("a") + smile.repeated(bound / 2 - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOG_ERROR().noquote() << c.written;
        const auto lines = g_received.take();
        ASSERT_EQ(lines.size(), 1u);
        const QString message = messageOf(lines[0].first);
        if (!c.cut) {
            EXPECT_EQ(message, c.kept);
            continue;
        }
        EXPECT_EQ(message, c.kept + QStringLiteral("\u2026 [log line cut: %1 characters in all]").arg(c.written.size()));
    }
}

// The log's last guard makes every line printable, whoever wrote it: a
// control, line-breaking or bidirectional character is replaced one for one
// (the C0 controls and DEL by their pictures, the others, the line and
// paragraph separators among them, by U+FFFD), so a line neither writes
// escape sequences into the file or a terminal nor breaks into several
// lines nor shows its text reversed. Ordinary text in any script, tab
// included, goes as it was written.
TEST_F(LoggerTest, EveryLineIsPrintable)
{
    const auto u = [](const char* utf8) { return QString::fromUtf8(utf8); };
    const QChar high(0xD83D), low(0xDE00);
    struct Case {
        const char* name;
        QString written;
        QString logged;
    } cases[] = {
        {"NUL and colour escape", QString(QChar(0)) + u("\x1b[31mred\x1b[0m"), u("\u2400\u241B[31mred\u241B[0m")},
        {"a forged line", u("refused\r\nERROR 2026-01-01T00:00:00.000 forged"),
         u("refused\u240D\u240AERROR 2026-01-01T00:00:00.000 forged")},
        {"DEL and C1 controls", u("a\x7f\u0085\u009B"), u("a\u2421\uFFFD\uFFFD")},
        {"line and paragraph separators", u("refused\u2028INFO 2026-01-01T00:00:00.000 forged\u2029"),
         u("refused\uFFFDINFO 2026-01-01T00:00:00.000 forged\uFFFD")},
        {"override and isolate", u("txet \u202Eabc\u202C \u2067d\u2069"), u("txet \uFFFDabc\uFFFD \uFFFDd\uFFFD")},
        {"marks", u("\u200F12 34\u200E\u061C"), u("\uFFFD12 34\uFFFD\uFFFD")},
        {"surrogates without their pair", QString(high) + "a" + low + high + low, u("\uFFFDa\uFFFD") + high + low},
        {"tab", u("a\tb"), u("a\tb")},
        {"accented, non-Latin and emoji", u("Projektør Ω-東京 שלום \xf0\x9f\x94\xa5"),
         u("Projektør Ω-東京 שלום \xf0\x9f\x94\xa5")},
        // Cut first: the note of the cut follows the bound exactly.
        {"past the bound", QString(Logger::MAX_MESSAGE_LENGTH + 1, QChar(0x1B)),
         QString(Logger::MAX_MESSAGE_LENGTH, QChar(0x241B))
             + QStringLiteral("\u2026 [log line cut: %1 characters in all]").arg(Logger::MAX_MESSAGE_LENGTH + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOG_ERROR().noquote() << c.written;
        const auto lines = g_received.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(messageOf(lines[0].first), c.logged);
    }
}

TEST_F(LoggerTest, DestroyInstanceReleasesDestinationsAndStartsAfresh)
{
    struct Counting : Destination {
        int* writes;
        explicit Counting(int* w) : writes(w) {}
        void write(const QString&, Level) override { ++*writes; }
        bool isValid() override { return true; }
    };
    int writes = 0;
    auto counting = std::make_shared<Counting>(&writes);
    std::weak_ptr<Destination> watcher = counting;
    Logger::instance().addDestination(counting);
    counting.reset();
    QLOG_INFO() << "one";
    EXPECT_EQ(writes, 1);

    Logger::destroyInstance();
    EXPECT_TRUE(watcher.expired());
    QLOG_INFO() << "two";
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(g_received.take().size(), 1u); // only "one"; the new logger has no destinations
}

TEST_F(LoggerTest, RemovedDestinationGetsNoMoreLines)
{
    auto second = DestinationFactory::MakeFunctorDestination(&receive);
    Logger::instance().addDestination(second);
    QLOG_INFO() << "both";
    EXPECT_EQ(g_received.take().size(), 2u);
    Logger::instance().removeDestination(second);
    QLOG_INFO() << "one";
    EXPECT_EQ(g_received.take().size(), 1u);
}

namespace {
void logFromCallback(const QString& message, Level level)
{
    receive(message, level);
    QLOG_ERROR() << "nested";
}
} // namespace

// A callback that logs must neither deadlock nor loop; its own line is dropped.
TEST_F(LoggerTest, CallbackThatLogsDoesNotDeadlock)
{
    Logger::destroyInstance();
    Logger::instance().addDestination(DestinationFactory::MakeFunctorDestination(&logFromCallback));
    QLOG_INFO() << "outer";
    QLOG_INFO() << "second";
    const auto lines = g_received.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(messageOf(lines[0].first), QStringLiteral("outer"));
    EXPECT_EQ(messageOf(lines[1].first), QStringLiteral("second"));
}

TEST_F(LoggerTest, ConcurrentFirstCallsMakeOneInstance)
{
    for (int round = 0; round < 20; ++round) {
        Logger::destroyInstance();
        std::atomic<bool> go{false};
        std::vector<Logger*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = &Logger::instance();
            });
        }
        go = true;
        for (auto& t : threads)
            t.join();
        for (Logger* logger : seen)
            EXPECT_EQ(logger, seen[0]);
    }
}

TEST(DestinationTest, FunctorDestinationWithoutFunctionIsInvalid)
{
    EXPECT_TRUE(DestinationFactory::MakeFunctorDestination(&receive)->isValid());
    auto none = DestinationFactory::MakeFunctorDestination(nullptr);
    EXPECT_FALSE(none->isValid());
    none->write(QStringLiteral("dropped"), InfoLevel);
}

TEST(DestinationTest, DebugOutputGoesToStandardError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath(QStringLiteral("stderr.txt")).toLocal8Bit();

    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);

    Logger::destroyInstance();
    auto destination = DestinationFactory::MakeDebugOutputDestination();
    EXPECT_TRUE(destination->isValid());
    Logger::instance().addDestination(destination);
    QLOG_WARN() << "to the debug output" << 42;
    Logger::destroyInstance();

    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(messageOf(text.chopped(1)), QStringLiteral("to the debug output 42"));
    EXPECT_TRUE(text.startsWith(QLatin1String("WARN  ")));
}
