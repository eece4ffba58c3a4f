// The window closes (the program announces its closing) while the list and
// its rows still stand, and some projectors drop their links right then:
// from the close on, no row connects again, the heartbeat pings no projector,
// and nothing goes to a projector but the farewell. Pings are seen through a
// recording "ping" put first on PATH. The fake projectors are on 127.57.64.N.
// Also while commands of projectors that never answer wait in line for a
// worker thread (127.57.65.N): closing one row's connection frees the
// threads of its commands, and no other row's waiting command goes out on
// them.

#include "app/tasks/TaskSleep.h"
#include "platform/device/ReconnectableBaseDevice.h"
#include "platform/system/HeartbeatPinger.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>

#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using PlatformSystem::HeartbeatPinger;
using Tavrenna::Ostrabel::Device::ReconnectableBaseDevice;

namespace DeviceListTest {
namespace {

constexpr int PROJECTORS = 3;
// Of them, the first ones drop their links as the window closes.
constexpr int DROPPED = 2;

// The methods of the requests the projector received after its first
// `from`, but for the farewell.
QStringList besidesTheFarewell(const FakeProjector& projector, size_t from)
{
    const auto requests = projector.requests();
    QStringList others;
    for (size_t r = from; r < requests.size(); ++r)
        if (requests[r].method != "removeAllListeners")
            others << QString::fromStdString(requests[r].method);
    return others;
}

class ClosingLinksTest : public ModelTest {
protected:
    ClosingLinksTest()
    {
        // A ping that records its address and is answered.
        const QString script = folder.filePath(QStringLiteral("ping"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do last=\"$a\"; done\necho \"$last\" >> \"$(dirname \"$0\")/calls\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder.path()) + ":" + oldPath);
        HeartbeatPinger::setMethod(HeartbeatPinger::Method::Program);
    }
    ~ClosingLinksTest() override
    {
        model.reset();
        settle();
        HeartbeatPinger::setMethod(HeartbeatPinger::Method::Automatic);
        qputenv("PATH", oldPath);
        TaskSleep::resetClosingForTesting();
    }

    QStringList pings() const
    {
        QFile file(folder.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;
    QByteArray oldPath;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
};

// Every thread of the process on one processor, for as long as it lives,
// and this thread (the GUI thread) runs only while no other thread of the
// process is ready: a thread that the GUI thread wakes runs until it waits
// again before the GUI thread goes on. Threads made meanwhile inherit the
// processor; all are given back the processors they had.
class GuiThreadLast {
public:
    GuiThreadLast()
    {
        ok = ::sched_getaffinity(0, sizeof all, &all) == 0;
        CPU_ZERO(&one);
        for (int cpu = 0; ok && cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ok = ok && ::sched_getparam(0, &param) == 0 && (policy = ::sched_getscheduler(0)) >= 0;
        if (!ok)
            return;
        everyThread(&one);
        sched_param idle{};
        ok = ::sched_setscheduler(0, SCHED_IDLE, &idle) == 0;
    }
    ~GuiThreadLast()
    {
        if (policy >= 0)
            ::sched_setscheduler(0, policy, &param);
        everyThread(&all);
    }
    bool pinned() const { return ok; }

private:
    static void everyThread(const cpu_set_t* cpus)
    {
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ::sched_setaffinity(pid_t(task.toInt()), sizeof *cpus, cpus);
    }

    cpu_set_t all;
    cpu_set_t one;
    sched_param param{};
    int policy = -1;
    bool ok = false;
};

// Rows of projectors that take every request and answer none, more of them
// than the worker threads the test leaves the framework: the commands each
// row sends on connecting hold every thread, and those of the later rows
// wait in line for one.
class ClosingWithCommandsInLineTest : public ModelTest {
protected:
    static constexpr int ROWS = 48;
    static constexpr int WORKER_THREADS = 16;

    ClosingWithCommandsInLineTest() { ReconnectableBaseDevice::boundWorkerThreadsForTesting(WORKER_THREADS); }
    ~ClosingWithCommandsInLineTest() override
    {
        model.reset();
        settle();
        TaskSleep::resetClosingForTesting();
        ReconnectableBaseDevice::boundWorkerThreadsForTesting(0);
    }

    std::vector<size_t> receivedCounts() const
    {
        std::vector<size_t> counts;
        for (const auto& projector : projectors)
            counts.push_back(projector->requests().size());
        return counts;
    }

    std::vector<std::unique_ptr<FakeProjector>> projectors;
};

} // namespace

TEST_F(ClosingLinksTest, AfterTheCloseNoRowConnectsPingsOrSendsButItsFarewell)
{
    ASSERT_TRUE(folder.isValid());
    for (int i = 1; i <= PROJECTORS; ++i) {
        auto projector = answeringProjector(QStringLiteral("127.57.64.%1").arg(i));
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
        projectors.push_back(std::move(projector));
    }
    for (const auto& projector : projectors) {
        const QString address = projector->address();
        ASSERT_TRUE(waitUntil([&] { return row(address) && model->sharedCommandWrapper(row(address))->isConnected(); },
                              10000));
    }
    // Each projector is pinged while the list stands.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList seen = pings();
            for (const auto& projector : projectors)
                if (!seen.contains(projector->address()))
                    return false;
            return true;
        },
        30000));
    spin(500); // what the connections sent on connecting has arrived
    std::vector<size_t> requestsBefore;
    std::vector<int> connectionsBefore;
    for (const auto& projector : projectors) {
        requestsBefore.push_back(projector->requests().size());
        connectionsBefore.push_back(projector->acceptedConnections());
    }

    TaskSleep::announceClosing();
    for (int i = 0; i < DROPPED; ++i)
        projectors[i]->closeConnections();
    // A ping that had begun before the close may still write its record.
    spin(300);
    const int pingsBefore = pings().size();
    // Past the heartbeat's period, and the reconnection a dropped link starts
    // at once.
    spin(DravoCommandWrapper::HEARTBEAT_INTERVAL_MS + 2000);

    EXPECT_EQ(pings().size(), pingsBefore) << "no ping after the close";
    for (int i = 0; i < PROJECTORS; ++i) {
        SCOPED_TRACE(projectors[i]->address().toStdString());
        EXPECT_EQ(projectors[i]->acceptedConnections(), connectionsBefore[i]) << "no new connection";
        const QStringList others = besidesTheFarewell(*projectors[i], requestsBefore[i]);
        EXPECT_TRUE(others.isEmpty()) << "only the farewell, not " << others.join(' ').toStdString();
    }
    EXPECT_TRUE(projectors[DROPPED]->waitForRequest("removeAllListeners", 10000))
        << "a row whose link stands says farewell";
}

TEST_F(ClosingWithCommandsInLineTest, NoRowsWaitingCommandGoesOutOnAThreadThatAClosedRowFreed)
{
    for (int i = 1; i <= ROWS; ++i) {
        auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.57.65.%1").arg(i),
                                                         DravoCommandWrapper::JSON_RPC_PORT);
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        projector->setDefaultReply(Reply::silent());
        ASSERT_TRUE(model->addEntry(projector->address(), false, 256));
        projectors.push_back(std::move(projector));
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& projector : projectors) {
                QStandardItem* entry = row(projector->address());
                if (!entry || !model->sharedCommandWrapper(entry)->isConnected())
                    return false;
            }
            return true;
        },
        20000));
    // Nothing moves now until a request's time-out, seconds away: every
    // thread waits for an answer that does not come.
    std::vector<size_t> before = receivedCounts();
    for (int still = 0; still < 5;) {
        spin(100);
        const std::vector<size_t> now = receivedCounts();
        still = now == before ? still + 1 : 0;
        before = now;
    }
    ASSERT_EQ(before.back(), 0u) << "the last row's commands wait in line for a thread";

    // The threads that closing a row's connection frees take the commands
    // in line at once, while the close goes on from row to row.
    {
        GuiThreadLast last;
        ASSERT_TRUE(last.pinned());
        TaskSleep::announceClosing();
    }
    for (const auto& projector : projectors)
        ASSERT_TRUE(projector->waitForRequest("removeAllListeners", 10000)) << projector->address().toStdString();

    // A request a row queued before its farewell has arrived before it.
    for (size_t i = 0; i < projectors.size(); ++i) {
        SCOPED_TRACE(projectors[i]->address().toStdString());
        const QStringList others = besidesTheFarewell(*projectors[i], before[i]);
        EXPECT_TRUE(others.isEmpty()) << "only the farewell after the close, not " << others.join(' ').toStdString();
    }
}

} // namespace DeviceListTest
