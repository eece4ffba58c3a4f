/*
 * Runs a device whose only Ping handler throws, capturing every log line through a functor
 * destination at trace level. It then checks that one captured line names both the command's class
 * and the exception's text.
 */
#include "platform/qslog/QsLog.h"
#include "tests/device/TestDevice.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace DeviceTest;
using namespace std::chrono_literals;

namespace {

// collect appends under this lock and the check reads under it, whichever thread the logger calls
// collect on.
std::mutex g_linesMutex;
QStringList g_lines;

void collect(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines << message;
}

} // namespace

// An exception that leaves a handler is logged with the class and its text.
TEST(ExecuteLogging, HandlerExceptionIsLogged)
{
    auto& logger = QsLogging::Logger::instance();
    const QsLogging::Level previous = logger.loggingLevel();
    logger.setLoggingLevel(QsLogging::TraceLevel);
    auto destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collect);
    logger.addDestination(destination);

    auto device = std::make_shared<TestDevice>(std::vector<TestDevice::Registration>{
        handlerFor<Ping>([](std::shared_ptr<Cmd>, CmdResultCallbacks) -> std::shared_ptr<Cmd> {
            throw std::runtime_error("Type is not convertible to int");
        }),
    });
    device->initialize();
    // Waiting for the future to be ready means the handler has thrown and the exception has been
    // handled before any line is read.
    ASSERT_EQ(device->execAsync(std::make_shared<Ping>(), 30).wait_for(5s), std::future_status::ready);

    // The destination goes and the level is restored before the check, so nothing is added to
    // g_lines while it is scanned.
    logger.removeDestination(destination);
    logger.setLoggingLevel(previous);
    std::lock_guard<std::mutex> lock(g_linesMutex);
    bool found = false;
    for (const QString& line : g_lines) {
        // Both texts must be on the same line; once a line matches, found stays true.
        found = found || (line.contains("class DeviceTest::Ping") && line.contains("Type is not convertible to int"));
    }
    EXPECT_TRUE(found) << g_lines.join("\n").toStdString();
}
