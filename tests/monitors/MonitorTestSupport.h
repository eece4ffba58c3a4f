#pragma once

// A command wrapper connected to the fake projector, whose web server also
// runs, with what the monitor tests share: answers that follow a script,
// polls driven without waiting out the monitors' pauses, and test files.

#include "tests/projector/ProjectorTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestFiles.h"

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace MonitorTest {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HttpResponse;
using Belvane::Testing::Reply;
using ProjectorTest::json;
using ProjectorTest::waitUntil;

// Answers the n-th request with the n-th result; the last one repeats.
inline Reply inTurn(std::vector<Json::Value> results)
{
    auto next = std::make_shared<std::atomic<size_t>>(0);
    return Reply::resultOf([results, next](const Json::Value&) {
        const size_t n = (*next)++;
        return results[std::min(n, results.size() - 1)];
    });
}

// Makes the monitor child of the wrapper poll again at once until the
// projector has received count requests of method.
template <typename Monitor>
bool pollUntil(FakeProjector& projector, Monitor* monitor, const std::string& method, size_t count,
               int timeoutMs = 10000)
{
    return waitUntil(
        [&] {
            if (projector.requests(method).size() >= count)
                return true;
            emit monitor->quitSleepEventLoop();
            waitUntil([] { return false; }, 10);
            return false;
        },
        timeoutMs);
}

class MonitorTest : public ProjectorTest::WrapperTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(projector->startHttp(80)) << "run the tests in a network namespace";
        ASSERT_TRUE(folder.isValid());
        connectWrapper();
        if (HasFatalFailure())
            return;
        // What the connection brings: the watches, and the version it asks
        // for, which this projector does not know (one failure in the log).
        ASSERT_TRUE(waitForWatches());
        ASSERT_TRUE(waitUntil(
            [&] { return !logged.containing("DravoCommandWrapper failure: Projector " + address).empty(); }, 10000));
    }

    // The lines holding fragment at level, once at least one is there: a
    // monitor tells its status before it logs why, on its own thread.
    std::vector<QString> loggedLines(const QString& fragment, QsLogging::Level level)
    {
        waitUntil([&] { return !logged.containing(fragment, level).empty(); }, 10000);
        return logged.containing(fragment, level);
    }

    QTemporaryDir folder;
    LogCapture logged;
};

} // namespace MonitorTest
