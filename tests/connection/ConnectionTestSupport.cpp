/*
 * Shared helpers for the connection tests: a polling wait that keeps the calling thread's Qt
 * events and deferred deletions running, building a JSON request with the protocol handler and
 * submitting it to a communicator, a lenient JSON parse, and a log capture. LogCapture adds one
 * functor destination to the QsLog logger the first time it is built and keeps it for the process.
 * Later captures only reset the shared line list and switch collection on, and destruction
 * switches it off, so lines logged outside a capture's life are dropped. One mutex guards the list
 * and the flag that collect reads.
 */
#include "tests/connection/ConnectionTestSupport.h"

#include "platform/qslog/QsLog.h"
#include "protocol/Marshelm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <json/reader.h>

#include <mutex>

namespace ConnectionTest {

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // The predicate is tried before the clock, so it is always checked at least once, even
        // with a zero timeout.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents does not run deleteLater requests, so they are sent here explicitly and
        // released objects are gone before pred is checked again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void drainEvents(int ms)
{
    // A predicate that never holds makes this run for the full ms; the false result is ignored.
    waitUntil([] { return false; }, ms);
}

bool waitReady(std::future<Json::Value>& future, int timeoutMs)
{
    // valid() comes first because wait_for on a future without a shared state is undefined, for
    // example one whose get() was already called.
    return waitUntil(
        [&] { return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        timeoutMs);
}

Submitted submit(Tavrenna::DravoDevice::DravoDeviceCommunicator& communicator, const std::string& method,
                 const Json::Value& params, std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd> cmd)
{
    Submitted s;
    auto protocol = Tavrenna::Ostrabel::Protocol::Marshelm::instance().getJsonProtocolHandler();
    // The id returned for the built text is the one the communicator is given, so a response
    // carrying that id completes s.future.
    s.id = protocol->buildJsonRequest(s.text, method, params);
    s.future = communicator.submitOutgoingRequest(s.text, s.id, cmd, {});
    return s;
}

Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    // The parse result is not checked; on bad text the caller gets whatever value the reader left.
    reader.parse(text, value);
    return value;
}

namespace {
std::mutex g_logMutex;
std::vector<QString> g_lines;
bool g_capturing = false;
QsLogging::DestinationPtr g_destination;

void collect(const QString& message, QsLogging::Level)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_capturing)
        g_lines.push_back(message);
}
} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_lines.clear();
    g_capturing = true;
    if (!g_destination) {
        g_destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collect);
        QsLogging::Logger::instance().addDestination(g_destination);
    }
    // The trace level is set on every construction and not restored afterwards.
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_capturing = false;
    g_lines.clear();
}

std::vector<QString> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_lines;
}

bool LogCapture::contains(const QString& fragment) const
{
    // lines() returns a copy taken under the lock, so this loop runs without holding the mutex.
    for (const QString& line : lines())
        if (line.contains(fragment))
            return true;
    return false;
}

bool LogCapture::waitFor(const QString& fragment, int timeoutMs) const
{
    return waitUntil([&] { return contains(fragment); }, timeoutMs);
}

} // namespace ConnectionTest
