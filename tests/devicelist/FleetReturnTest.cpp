// A whole fleet drops its connections at once (a switch restarts), stays
// away and comes back: every row connects again and registers its watches
// on its new connection, and none of that starts or joins a thread on the
// GUI thread. Each thread the process makes is counted where it is made
// (pthread_create, which std::thread and QThread both go through), by the
// thread that makes it, and so is each join (pthread_join, which
// std::thread's goes through). 256 fake projectors on 127.66.1.0-255 (port 3003).
//
// With BELVANE_THREAD_ORIGINS set, every thread the GUI thread makes while
// the fleet returns prints its stack on standard error.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/tasks/TaskPool.h"
#include "tests/support/FakeProjector.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace DeviceListTest;
using Belvane::Testing::FakeProjector;

namespace {

// The thread creations and joins made by one thread while counting is on.
struct ThreadOrigins {
    std::atomic<bool> counting{false};
    pthread_t watched{};
    std::atomic<int> made{0};
    std::atomic<int> joined{0};
    bool printStacks = false;
};

ThreadOrigins& origins()
{
    static ThreadOrigins instance;
    return instance;
}

} // namespace

// Every thread of the process starts here first.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    ThreadOrigins& seen = origins();
    if (seen.counting.load() && pthread_equal(pthread_self(), seen.watched)) {
        ++seen.made;
        if (seen.printStacks) {
            static const char heading[] = "---- a thread made on the GUI thread:\n";
            (void)!write(STDERR_FILENO, heading, sizeof heading - 1);
            void* frames[48];
            backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
        }
    }
    return real(thread, attributes, start, argument);
}

// Every join of a thread of the process ends here first.
extern "C" int pthread_join(pthread_t thread, void** result)
{
    using Join = int (*)(pthread_t, void**);
    static const Join real = reinterpret_cast<Join>(dlsym(RTLD_NEXT, "pthread_join"));
    ThreadOrigins& seen = origins();
    if (seen.counting.load() && pthread_equal(pthread_self(), seen.watched))
        ++seen.joined;
    return real(thread, result);
}

namespace {

constexpr int PROJECTORS = 256;
const QString NETWORK = QStringLiteral("127.66.1");
// The retries of the rows whose projector is still away come often here, so
// that the whole fleet is back within the test.
constexpr int RETRY_PERIOD_MS = 400;
// The watches a row registers on each connection.
constexpr int WATCHES = 10;
constexpr int FLEET_WAIT_MS = 180000;

class FleetReturnTest : public ModelTest {
protected:
    FleetReturnTest() : expiry(TaskPool::instance()->expiryTimeout()) {}
    void SetUp() override
    {
        origins().printStacks = std::getenv("BELVANE_THREAD_ORIGINS") != nullptr;
        model->setReconnectRetryPeriod(RETRY_PERIOD_MS);
        // The pool's threads end as soon as they have no task, as they have
        // when a fleet comes back after a quiet while: a task started then
        // needs a thread started for it.
        TaskPool::instance()->setExpiryTimeout(0);
    }
    ~FleetReturnTest() override
    {
        origins().counting = false;
        // The rows go while their projectors still listen.
        model.reset();
        settle();
        TaskPool::instance()->setExpiryTimeout(expiry);
    }

    // Counts the threads this (the GUI) thread makes from now on.
    static void startCounting()
    {
        origins().watched = pthread_self();
        origins().made = 0;
        origins().joined = 0;
        origins().counting = true;
    }
    static int stopCounting()
    {
        origins().counting = false;
        return origins().made;
    }

    bool everyRow(int reconnectionState, const QString& health = QString()) const
    {
        if (model->rowCount() != PROJECTORS)
            return false;
        for (int i = 0; i < model->rowCount(); ++i) {
            const QStandardItem* entry = model->item(i, 0);
            if (entry->data(Role::role_ReconnectionState).toInt() != reconnectionState)
                return false;
            if (!health.isNull() && entry->data(Role::role_HealthString).toString() != health)
                return false;
        }
        return true;
    }

    // The projector's newest connection, accepted after `after` of them, is
    // open and carries all the watches of a row.
    static bool subscribed(const FakeProjector& projector, int after)
    {
        const int newest = projector.acceptedConnections();
        if (newest <= after || projector.openConnections() == 0)
            return false;
        int watches = 0;
        for (const auto& request : projector.requests()) {
            const std::string& method = request.method;
            if (request.connection == newest && method.size() > 12
                && method.compare(method.size() - 12, 12, ":addListener") == 0)
                ++watches;
        }
        return watches >= WATCHES;
    }
    bool fleetSubscribed(const std::vector<int>& after) const
    {
        if (!everyRow(DeviceListModel::Connected))
            return false;
        for (size_t i = 0; i < projectors.size(); ++i) {
            if (!subscribed(*projectors[i], after[i]))
                return false;
        }
        return true;
    }

    std::vector<std::unique_ptr<FakeProjector>> projectors;
    const int expiry;
};

} // namespace

// Once connected, the fleet drops out together twice: the first time it
// comes back as soon as every row has seen its link go (the rows' own
// reconnections find it), the second only once every row's reconnection has
// failed (their retries find it).
TEST_F(FleetReturnTest, AReturningFleetStartsNoThreadOnTheGuiThread)
{
    for (int i = 0; i < PROJECTORS; ++i) {
        auto projector = answeringProjector(QStringLiteral("%1.%2").arg(NETWORK).arg(i));
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        projectors.push_back(std::move(projector));
    }
    ASSERT_TRUE(model->addEntry(NETWORK));
    ASSERT_TRUE(waitUntil([&] { return fleetSubscribed(std::vector<int>(PROJECTORS, 0)); }, FLEET_WAIT_MS))
        << "the fleet connects";

    const QString error = ConnectionStatus::toString(ConnectionStatus::ConnectionError);
    const struct Case {
        const char* what;
        QString healthBeforeReturn; // null: any
    } cases[] = {
        {"back once every row has seen its link go", QString()},
        {"back once every row's reconnection has failed", error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> acceptedBefore;
        for (const auto& projector : projectors)
            acceptedBefore.push_back(projector->acceptedConnections());

        startCounting();
        // Nothing accepts any more before any connection goes, as behind a
        // switch that restarts.
        for (const auto& projector : projectors)
            projector->stopListening();
        for (const auto& projector : projectors)
            projector->closeConnections();
        EXPECT_TRUE(waitUntil([&] { return everyRow(DeviceListModel::Reconnecting, c.healthBeforeReturn); },
                              FLEET_WAIT_MS))
            << "every row sees its link go";
        for (const auto& projector : projectors)
            ASSERT_TRUE(projector->startListening());
        const bool back = waitUntil([&] { return fleetSubscribed(acceptedBefore); }, FLEET_WAIT_MS);
        const int made = stopCounting();

        EXPECT_EQ(made, 0) << "threads made on the GUI thread while the fleet returned";
        EXPECT_EQ(origins().joined.load(), 0) << "threads joined on the GUI thread while the fleet returned";
        ASSERT_TRUE(back) << "every row connects again and registers its watches on its new connection";
    }
}
