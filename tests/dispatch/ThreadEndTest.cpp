// A connection's transport thread never finishes while an event that its
// owner's thread posts to it is still being handed over, whichever way the
// connection ends.
//
// Qt queues a posted event, lets go of the queue's lock and only then wakes
// the receiving thread's event loop, through the loop's main context. The
// event may have run by then; when it ends the loop (a connection's end
// does), the thread finishes and releases that context with its event
// dispatcher, and the rest of the post touches what has been freed. This
// test widens that moment: every wake-up that the test's thread sends to
// another thread's context waits a while (the glib wake-up is interposed
// here) for that context to be released, and a release that comes while a
// wake-up of it is under way is counted as the fault it is.

#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceCommunicator.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeProjector.h"

#include <QString>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using CommandEndToEnd::waitUntil;
namespace Dv = Tavrenna::DravoDevice;

namespace {

// The wake-ups held, and the contexts released meanwhile.
struct WakeUpProbe {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    pthread_t thread{};         // whose wake-ups are held
    void* ownContext = nullptr; // that thread's own loop, never held
    std::multiset<void*> held;
    std::set<void*> released;
    int heldWakeUps = 0;
    int releasesWhileHeld = 0;

    // How long a wake-up waits for its context to be released: ample for a
    // thread that has run the event to finish. It only widens the moment;
    // nothing that is asserted waits for it to pass.
    static constexpr std::chrono::milliseconds HOLD{100};
};

WakeUpProbe& probe()
{
    static WakeUpProbe* const made = new WakeUpProbe;
    return *made;
}

using ContextCall = void (*)(void*);

ContextCall next(const char* name)
{
    return reinterpret_cast<ContextCall>(dlsym(RTLD_NEXT, name));
}

// Holds the wake-ups of the test's thread while armed.
class HeldWakeUps {
public:
    HeldWakeUps()
    {
        using Default = void* (*)();
        const auto defaultContext = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
        std::lock_guard<std::mutex> lock(probe().mutex);
        probe().armed = true;
        probe().thread = pthread_self();
        probe().ownContext = defaultContext ? defaultContext() : nullptr;
        probe().heldWakeUps = 0;
        probe().releasesWhileHeld = 0;
        probe().released.clear();
    }
    ~HeldWakeUps() { disarm(); }
    void disarm()
    {
        std::lock_guard<std::mutex> lock(probe().mutex);
        probe().armed = false;
    }
    int heldWakeUps()
    {
        std::lock_guard<std::mutex> lock(probe().mutex);
        return probe().heldWakeUps;
    }
    int releasesWhileHeld()
    {
        std::lock_guard<std::mutex> lock(probe().mutex);
        return probe().releasesWhileHeld;
    }
};

} // namespace

// The wake-up goes out first, so that the thread runs what was posted to it;
// then the post stays under way a while, as a thread taken off its processor
// there would.
extern "C" void g_main_context_wakeup(void* context)
{
    static const ContextCall wake = next("g_main_context_wakeup");
    wake(context);
    WakeUpProbe& p = probe();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.armed || !pthread_equal(p.thread, pthread_self()) || context == p.ownContext)
        return;
    ++p.heldWakeUps;
    p.held.insert(context);
    p.changed.wait_for(lock, WakeUpProbe::HOLD, [&] { return p.released.count(context) > 0; });
    p.held.erase(p.held.find(context));
}

extern "C" void g_main_context_unref(void* context)
{
    static const ContextCall unref = next("g_main_context_unref");
    {
        WakeUpProbe& p = probe();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.held.count(context) > 0) {
            ++p.releasesWhileHeld;
            p.released.insert(context);
            p.changed.notify_all();
        }
    }
    unref(context);
}

namespace {

struct Link {
    std::shared_ptr<Dv::DravoDeviceCommunicator> communicator;
    std::shared_ptr<Dv::DravoDevice> device;
    std::weak_ptr<Dv::PendingRequestTable> pending;

    void open(FakeProjector& projector)
    {
        communicator = std::make_shared<Dv::DravoDeviceCommunicator>();
        communicator->setReconnectPauseMs(1);
        communicator->establishConnection(projector.addressStd(), projector.port(), 5, 10000);
        device = std::make_shared<Dv::DravoDevice>(communicator);
        device->initialize();
        pending = communicator->pendingRequests();
    }
    void drop()
    {
        device.reset();
        communicator.reset();
    }
};

bool allConnected(const std::vector<Link>& links)
{
    for (const Link& l : links)
        if (!l.communicator->isConnected())
            return false;
    return true;
}

struct Ending {
    const char* name;
    // Set-up before the wake-ups are held.
    std::function<void(std::vector<Link>&, FakeProjector&)> before;
    // Ends each connection, with the wake-ups held.
    std::function<void(std::vector<Link>&, FakeProjector&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class EveryEnding : public ::testing::TestWithParam<Ending> {};

} // namespace

TEST_P(EveryEnding, NoTransportThreadFinishesWhileAPostToItIsUnderWay)
{
    constexpr int LINKS = 6;
    FakeProjector projector(QStringLiteral("127.67.0.1"), 0);
    ASSERT_TRUE(projector.isListening());
    projector.on("removeAllListeners", Reply::result(true));

    std::vector<Link> links(LINKS);
    for (Link& l : links)
        l.open(projector);
    ASSERT_TRUE(waitUntil([&] { return allConnected(links); }, 10000));
    if (GetParam().before)
        GetParam().before(links, projector);
    if (HasFatalFailure())
        return;

    HeldWakeUps held;
    GetParam().end(links, projector);
    held.disarm();

    EXPECT_GT(held.heldWakeUps(), 0) << "no wake-up of a transport thread went through the probe";
    EXPECT_EQ(held.releasesWhileHeld(), 0)
        << "a transport thread finished while a post to it was still waking it";

    // Whatever is still open goes.
    for (Link& l : links)
        l.drop();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Link& l : links)
                if (!l.pending.expired())
                    return false;
            return projector.openConnections() == 0;
        },
        20000));
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionEnds, EveryEnding,
    ::testing::Values(
        Ending{"OwnerLetsGo", nullptr,
               [](std::vector<Link>& links, FakeProjector&) {
                   for (Link& l : links)
                       l.drop();
               }},
        Ending{"Closed", nullptr,
               [](std::vector<Link>& links, FakeProjector&) {
                   for (Link& l : links)
                       l.communicator->close();
               }},
        // The program's close: every connection stops sending, then each
        // begins to close, then the owners let go.
        Ending{"ProgramsClose", nullptr,
               [](std::vector<Link>& links, FakeProjector&) {
                   for (Link& l : links)
                       l.communicator->endSending();
                   for (Link& l : links)
                       l.communicator->beginClosing();
                   for (Link& l : links)
                       l.drop();
               }},
        Ending{"ReplacedByANewConnection", nullptr,
               [](std::vector<Link>& links, FakeProjector& projector) {
                   for (Link& l : links)
                       l.communicator->establishConnection(projector.addressStd(), projector.port(), 5, 10000);
               }},
        Ending{"Reconnected", nullptr,
               [](std::vector<Link>& links, FakeProjector&) {
                   for (Link& l : links)
                       l.communicator->reconnect();
               }},
        Ending{"AfterTheProjectorDroppedTheLink",
               [](std::vector<Link>& links, FakeProjector& projector) {
                   projector.closeConnections();
                   ASSERT_TRUE(waitUntil(
                       [&] {
                           for (const Link& l : links)
                               if (l.communicator->isConnected())
                                   return false;
                           return true;
                       },
                       10000));
               },
               [](std::vector<Link>& links, FakeProjector&) {
                   for (Link& l : links)
                       l.drop();
               }}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });
