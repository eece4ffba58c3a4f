// Crash reports written by a child process that crashes on purpose: the
// time-stamped folder, the stack trace and the copies of the registered files.

#include "platform/crash/CrashReporter.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The flag main looks for in argv[1]; the test starts its own executable with it, so one binary
// serves both as the test and as the child that crashes.
constexpr const char* CHILD_ARGUMENT = "--crash-child";
// Path of this test executable, set in main before any test runs; each crash case starts it again
// as the child.
QString g_program;

// The child: installs the reporter for reportFolder, registers the settings
// file, the "*.log" files of the log folder and a file to be copied under
// another name, and crashes the way asked.
int runChild(const std::string& how, const std::string& reportFolder, const std::string& dataFolder)
{
    // Each refused set-up step exits with its own code (10 to 13), so a child that ends normally
    // instead of crashing shows which step failed; the parent then sees NormalExit, not CrashExit.
    if (CrashReporter::install({"CrashChild", "1.2.0.1", reportFolder}) != 0)
        return 10;
    if (CrashReporter::addFile(dataFolder + "/Belvane.ini", "File containing projector list and preferences") != 0)
        return 11;
    if (CrashReporter::addFile(dataFolder + "/Logs/*.log", "File containing diagnostic logs") != 0)
        return 12;
    // The third argument names the copy in the report, so the test expects "Shared.ini" among the
    // files and no "Belvane.ini.shared".
    if (CrashReporter::addFile(dataFolder + "/Belvane.ini.shared", "Settings for others", "Shared.ini") != 0)
        return 13;
    if (how == "forced")
        CrashReporter::forceCrash(1);
    if (how == "abort")
        std::abort();
    // The crash on a worker thread must be caught and written like one on the main thread; join is
    // reached only if forceCrash returns.
    if (how == "thread") {
        std::thread worker([] { CrashReporter::forceCrash(1); });
        worker.join();
    }
    // Reaching here means the asked mode did not crash, which the parent's CrashExit check
    // reports.
    return 0;
}

void writeFile(const QString& path, const QByteArray& content)
{
    // ASSERT_TRUE in a void helper returns only from the helper, so a failed write is recorded but
    // the test goes on.
    ASSERT_TRUE(writeTestFile(path, content));
}

QByteArray readFile(const QString& path)
{
    return readTestFile(path);
}

struct CrashCase {
    const char* how;
    // The signal the child must die of: QProcess gives it as the exit code of a CrashExit, and
    // crash.txt names it.
    int signal;
};

// Lets gtest print a case by its mode name.
void PrintTo(const CrashCase& crash, std::ostream* out)
{
    *out << crash.how;
}

class CrashReporterTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashReporterTest, crashedChildLeavesOneReportWithStackAndRegisteredFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString data = temp.filePath("data");
    const QString reports = temp.filePath("data/Crash");
    // Command.log.1 and notes.txt do not end in ".log", so the "*.log" pattern must leave them
    // out; Other.log is empty and must still be copied, empty.
    writeFile(data + "/Belvane.ini", "[General]\nscreenWidthCMeters=90.5\n");
    writeFile(data + "/Logs/Command.log", "INFO line one\n");
    writeFile(data + "/Logs/Other.log", "");
    writeFile(data + "/Logs/Command.log.1", "older\n");
    writeFile(data + "/Logs/notes.txt", "not a log\n");
    writeFile(data + "/Belvane.ini.shared", "[General]\nshared=1\n");

    QProcess child;
    // Arguments in the order main expects: the flag, the mode, the report folder and the data
    // folder, making argc 5 in the child.
    child.start(g_program, {CHILD_ARGUMENT, GetParam().how, reports, data});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.exitCode(), GetParam().signal);

    const QStringList folders = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // One crash gives exactly one report folder; two would mean the report was written twice.
    ASSERT_EQ(folders.size(), 1);
    // Named for the time: "yyyy-MM-dd_hh-mm-ss" then the process.
    EXPECT_TRUE(QRegExp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_\\d+")).exactMatch(folders.first()))
        << folders.first().toStdString();
    const QDir report(reports + QLatin1Char('/') + folders.first());

    QStringList files = report.entryList(QDir::Files);
    files.sort();
    // Sorted names: four files copied by name or pattern, plus crash.txt and stacktrace.txt
    // written by the reporter.
    EXPECT_EQ(files,
              QStringList({"Belvane.ini", "Command.log", "Other.log", "Shared.ini", "crash.txt", "stacktrace.txt"}));
    EXPECT_EQ(readFile(report.filePath("Shared.ini")), "[General]\nshared=1\n");
    EXPECT_EQ(readFile(report.filePath("Belvane.ini")), "[General]\nscreenWidthCMeters=90.5\n");
    EXPECT_EQ(readFile(report.filePath("Command.log")), "INFO line one\n");
    EXPECT_TRUE(readFile(report.filePath("Other.log")).isEmpty());

    const QByteArray info = readFile(report.filePath("crash.txt"));
    EXPECT_TRUE(info.contains("Application: CrashChild")) << info.constData();
    EXPECT_TRUE(info.contains("Version: 1.2.0.1"));
    EXPECT_TRUE(info.contains("Signal: " + QByteArray::number(GetParam().signal)));
    EXPECT_TRUE(info.contains("Attached: Belvane.ini (File containing projector list and preferences)"));
    EXPECT_TRUE(info.contains("Attached: Shared.ini (Settings for others)"));
    // A pattern names each file it brought, not its ending.
    EXPECT_TRUE(info.contains("Attached: Command.log (File containing diagnostic logs)")) << info.constData();
    EXPECT_TRUE(info.contains("Attached: Other.log (File containing diagnostic logs)")) << info.constData();
    // A file brought by "*.log" must be listed under its own name, never as the bare ending
    // ".log".
    EXPECT_FALSE(info.contains("Attached: .log")) << info.constData();

    const QByteArray stack = readFile(report.filePath("stacktrace.txt"));
    // The frame checked depends on the signal: the SIGSEGV cases ("forced" and "thread") crash
    // inside forceCrash, the SIGABRT case inside abort.
    EXPECT_GT(stack.count('\n'), 3) << stack.constData();
    if (GetParam().signal == SIGSEGV)
        EXPECT_TRUE(stack.contains("forceCrash")) << stack.constData();
    else
        EXPECT_TRUE(stack.contains("abort")) << stack.constData();
}

// The name generator gives the tests the names "forced", "abort" and "thread".
INSTANTIATE_TEST_SUITE_P(Crashes, CrashReporterTest,
                         ::testing::Values(CrashCase{"forced", SIGSEGV}, CrashCase{"abort", SIGABRT},
                                           CrashCase{"thread", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(CrashReporter, refusesFilesBeforeInstallAndBadPatterns)
{
    // Runs in the parent, where the crash cases never install the reporter (only their children
    // do), so nothing is installed yet.
    ASSERT_FALSE(CrashReporter::isInstalled());
    EXPECT_NE(CrashReporter::addFile("/tmp/x.log", "log"), 0);
    QTemporaryDir temp;
    ASSERT_EQ(CrashReporter::install({"Test", "1", temp.path().toStdString()}), 0);
    EXPECT_EQ(CrashReporter::addFile(temp.filePath("*.log").toStdString(), "logs"), 0);
    // "*.log" is taken, while a star with text before it, as in "a*b.log", is refused.
    EXPECT_NE(CrashReporter::addFile(temp.filePath("a*b.log").toStdString(), "odd"), 0);
    // A path that ends in a slash names no file and is refused.
    EXPECT_NE(CrashReporter::addFile(temp.path().toStdString() + "/", "no name"), 0);
    // A copy's own name stays in the report's folder, and a pattern has none.
    EXPECT_NE(CrashReporter::addFile(temp.filePath("a.ini").toStdString(), "up", "../a.ini"), 0);
    EXPECT_NE(CrashReporter::addFile(temp.filePath("a.ini").toStdString(), "dot", ".."), 0);
    EXPECT_NE(CrashReporter::addFile(temp.filePath("*.ini").toStdString(), "pattern", "a.ini"), 0);
    EXPECT_EQ(CrashReporter::uninstall(), 0);
    EXPECT_FALSE(CrashReporter::isInstalled());
    // After uninstall, install with an empty report folder is refused.
    EXPECT_NE(CrashReporter::install({"Test", "1", ""}), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The child branch runs before QCoreApplication and gtest are set up, so the child only
    // installs, registers and crashes.
    if (argc == 5 && std::strcmp(argv[1], CHILD_ARGUMENT) == 0)
        return runChild(argv[2], argv[3], argv[4]);
    QCoreApplication app(argc, argv);
    g_program = QCoreApplication::applicationFilePath();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
