// The command wrapper's hand-offs between threads: a projector's first
// answer after an outage at the moment the owning thread finds the outage,
// and a connection replaced by an attempt made on a pool task.

#include "ProjectorTestSupport.h"

#include "app/tasks/TaskPool.h"
#include "tests/support/LogCapture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Belvane::Testing::Reply;
using namespace ProjectorTest;

namespace {

// A projector counts as not answering after this much silence here, so that
// an outage comes within the test.
constexpr int SHORT_NO_ANSWER_BOUND_MS = 300;

// The answer to the version query.
Reply version()
{
    return Reply::result(json(R"([{"idx":0,"value":"4.2.1"}])"));
}

// A wrapper whose projector answers for the first time after an outage just
// as the owning thread has found that the connection waits for that answer:
// the version is asked for there, and the thread goes on only once the
// answer has been handled (on the connection's threads).
class AnswerAsTheOutageIsFound : public DravoCommandWrapper {
public:
    explicit AnswerAsTheOutageIsFound(QThread* heartbeat) : DravoCommandWrapper(nullptr, heartbeat)
    {
        setNoAnswerBound(SHORT_NO_ANSWER_BOUND_MS);
        connect(
            this, &DravoCommandWrapper::softwareChanged, this, [this] { ++versions; }, Qt::DirectConnection);
    }

    std::atomic<int> moments{0};
    std::atomic<bool> answeredAtTheMoment{false};

protected:
    void firstAnswerAwaited() override
    {
        ++moments;
        const int before = versions;
        getSoftwareVersion();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (versions == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answeredAtTheMoment = versions > before;
    }

private:
    std::atomic<int> versions{0};
};

// A wrapper whose owning thread handles what was posted to it at the moment
// a task that replaces the connection has let go of the replaced device.
class OwningThreadTurnOnRelease : public DravoCommandWrapper {
public:
    OwningThreadTurnOnRelease() : DravoCommandWrapper(nullptr, nullptr) {}

    std::atomic<int> turnsTaken{0};

protected:
    void replacedDeviceReleased() override
    {
        if (QThread::currentThread() == thread())
            return;
        // Posted after whatever the device's release posted: once this has
        // run, so has that.
        const auto turn = std::make_shared<std::atomic<bool>>(false);
        QMetaObject::invokeMethod(this, [turn] { *turn = true; }, Qt::QueuedConnection);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*turn && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        turnsTaken += *turn ? 1 : 0;
    }
};

// The threads on which connections were let go of for good (a communicator's
// end), as the log tells them.
class ConnectionEnds {
public:
    ConnectionEnds() : destination(QsLogging::DestinationFactory::MakeFunctorDestination(&collect))
    {
        clear();
        QsLogging::Logger::instance().addDestination(destination);
    }
    ~ConnectionEnds()
    {
        QsLogging::Logger::instance().removeDestination(destination);
        clear();
    }
    std::vector<QThread*> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return ended();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::vector<QThread*>& ended()
    {
        static std::vector<QThread*> instance;
        return instance;
    }
    static void collect(const QString& message, QsLogging::Level)
    {
        if (!message.contains(QStringLiteral("releasing the connection to")) || !message.contains(QStringLiteral("(closed)")))
            return;
        std::lock_guard<std::mutex> lock(mutex());
        ended().push_back(QThread::currentThread());
    }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        ended().clear();
    }

    QsLogging::DestinationPtr destination;
};

class WrapperThreads : public WrapperTest {
};

} // namespace

// Connected, the projector stops answering while a request waits: the row's
// state becomes ConnectionError. It answers again, and the next connection's
// first answer arrives just as the owning thread has found that this
// connection must wait for it: the connection stands and the ten watches are
// registered on it all the same.
TEST_F(WrapperThreads, AFirstAnswerAfterAnOutageAtAnyMomentBringsTheWatchesBack)
{
    ASSERT_TRUE(projector->isListening());
    projector->on("status:getItem", version());
    auto* racy = new AnswerAsTheOutageIsFound(&heartbeat);
    wrapper.reset(racy);
    wrapper->setUrl(address);
    log = std::make_unique<SignalLog>(wrapper.get());
    connectWrapper();
    ASSERT_TRUE(waitForWatches());

    projector->on("status:getItem", Reply::silent());
    wrapper->getSoftwareVersion();
    ASSERT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 20000));
    ASSERT_TRUE(wrapper->doesNotAnswer());

    projector->on("status:getItem", version());
    projector->clearRecordings();
    // The attempt the list makes behind the row.
    wrapper->establishConnection(5, true);
    ASSERT_TRUE(waitUntil([&] { return racy->moments == 1; }, 20000));
    EXPECT_TRUE(racy->answeredAtTheMoment);
    EXPECT_TRUE(waitForWatches());
    EXPECT_TRUE(wrapper->isConnected());
    EXPECT_FALSE(wrapper->doesNotAnswer());
}

// An attempt made on a pool task (the list's connection starter) replaces
// one just made on the owning thread, whose outcome that thread has not
// handled yet: the replaced connection is let go of on the owning thread,
// where its outcome is handled, never on the task, also when the owning
// thread has handled its events while the task let go of the replaced
// device.
TEST_F(WrapperThreads, AConnectionReplacedFromATaskIsReleasedOnTheOwningThread)
{
    ASSERT_TRUE(projector->isListening());
    LogCapture level(QsLogging::DebugLevel);
    ConnectionEnds ends;
    auto* replacing = new OwningThreadTurnOnRelease;
    wrapper.reset(replacing);
    wrapper->setUrl(address);
    log = std::make_unique<SignalLog>(wrapper.get());

    wrapper->establishConnection(5);
    ASSERT_TRUE(projector->waitForAcceptedConnections(1, 20000));
    // The task's attempt finds no projector: its connection holds nothing
    // past the wrapper.
    projector->stopListening();
    std::atomic<bool> attempted{false};
    TaskPool::instance()->start([this, &attempted] {
        wrapper->establishConnection(5);
        attempted = true;
    });
    ASSERT_TRUE(waitUntil([&] { return attempted.load(); }, 20000));
    EXPECT_EQ(replacing->turnsTaken, 1);
    ASSERT_TRUE(waitUntil([&] { return !ends.threads().empty(); }, 20000));
    EXPECT_EQ(ends.threads(), std::vector<QThread*>{QThread::currentThread()});
    EXPECT_TRUE(log->waitFor("connectionStateChanged " + address + " ConnectionError", 20000));
}
