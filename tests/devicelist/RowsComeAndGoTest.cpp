// Projectors added and taken out of the list again and again, each way a row
// leaves it (Remove selected, the list replaced by the demonstration, the
// window's close), each projector's notification just sent as its row goes:
// after every removal the rows' devices have gone and the device framework's
// worker threads are back to their count; at the window's close none of
// them ends (they end with the process, so that a fleet's threads never give
// back their stacks all at once during the close). The rows' connections are started
// by a task on the application's pool, whose thread lives on meanwhile (as
// the threads of a busy pool do): nothing of a row waits for that thread to
// end. The fake projectors are on 127.57.100.N.

#include "app/tasks/TaskPool.h"
#include "app/tasks/TaskSleep.h"
#include "platform/device/ReconnectableBaseDevice.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Tavrenna::Ostrabel::Device::ReconnectableBaseDevice;

namespace DeviceListTest {
namespace {

constexpr int PROJECTORS = 4;
constexpr int ROUNDS = 8;
// How long a removal's devices, and then their worker threads, are waited
// for: far beyond what letting go of them takes; for the threads, short of
// the 10 s after which the framework ends a thread that has had no work.
constexpr int DEVICES_GONE_WITHIN_MS = 20000;
constexpr int WORKERS_GONE_WITHIN_MS = 5000;

// The device framework's worker threads that run now.
int deviceWorkers()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "DeviceWorker")
            ++count;
    }
    return count;
}

class RowsComeAndGoTest : public ModelTest {
protected:
    RowsComeAndGoTest() : expiry(TaskPool::instance()->expiryTimeout())
    {
        TaskPool::instance()->setExpiryTimeout(-1);
    }
    ~RowsComeAndGoTest() override
    {
        model.reset();
        settle();
        TaskSleep::resetClosingForTesting();
        TaskPool::instance()->setExpiryTimeout(expiry);
    }

    bool allConnected() const
    {
        if (model->rowCount() != PROJECTORS)
            return false;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->item(i, 0)->data(Role::role_ReconnectionState).toInt() != DeviceListModel::Connected)
                return false;
        return true;
    }
    void checkAll()
    {
        for (int i = 0; i < model->rowCount(); ++i)
            model->setData(model->item(i, 0)->index(), Qt::Checked, Qt::CheckStateRole);
    }

    const int expiry;
};

} // namespace

TEST_F(RowsComeAndGoTest, ARowThatLeavesLetsGoOfItsDeviceAndWorkerEveryTime)
{
    enum class Leaving { RemoveSelected, Demonstration, WindowClose };
    const struct Case {
        const char* what;
        Leaving how;
    } cases[] = {
        {"Remove selected", Leaving::RemoveSelected},
        {"the list replaced by the demonstration", Leaving::Demonstration},
        {"the window's close", Leaving::WindowClose},
    };

    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int i = 1; i <= PROJECTORS; ++i) {
        auto projector = answeringProjector(QStringLiteral("127.57.100.%1").arg(i));
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        projectors.push_back(std::move(projector));
    }
    const std::size_t devicesBefore = ReconnectableBaseDevice::liveDevices();
    const int workersBefore = deviceWorkers();

    std::size_t workersAtClose = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (const auto& projector : projectors)
                ASSERT_TRUE(model->addEntry(projector->address()));
            ASSERT_TRUE(waitUntil([&] { return allConnected(); }, 20000)) << "the rows connect";
            EXPECT_EQ(ReconnectableBaseDevice::liveDevices(), devicesBefore + PROJECTORS) << "a device per row";

            // Each projector tells of a new test pattern once this round's
            // connection watches it, and its row goes at once.
            for (const auto& projector : projectors) {
                ASSERT_TRUE(waitUntil(
                    [&] {
                        for (const auto& request : projector->requests("control:addListener"))
                            if (request.code == "ITP" && request.connection == projector->acceptedConnections())
                                return true;
                        return false;
                    },
                    10000));
                Json::Value pattern(Json::objectValue);
                pattern["code"] = "ITP";
                pattern["value"] = round % 6;
                projector->notify("control:notify", pattern);
            }
            switch (c.how) {
            case Leaving::RemoveSelected:
                checkAll();
                model->removeCheckedEntries();
                ASSERT_EQ(model->rowCount(), 0);
                break;
            case Leaving::Demonstration:
                model->addFakes();
                for (const auto& projector : projectors)
                    ASSERT_EQ(row(projector->address()), nullptr);
                break;
            case Leaving::WindowClose:
                workersAtClose = ReconnectableBaseDevice::workerThreads();
                TaskSleep::announceClosing();
                model.reset();
                break;
            }

            EXPECT_TRUE(waitUntil([&] { return ReconnectableBaseDevice::liveDevices() == devicesBefore; },
                                  DEVICES_GONE_WITHIN_MS))
                << ReconnectableBaseDevice::liveDevices() - devicesBefore << " devices of rows that left still live";
            if (c.how == Leaving::WindowClose) {
                // Every thread has finished its work and waits for more.
                EXPECT_TRUE(waitUntil(
                    [] {
                        return ReconnectableBaseDevice::idleWorkerThreads() == ReconnectableBaseDevice::workerThreads();
                    },
                    WORKERS_GONE_WITHIN_MS));
                EXPECT_EQ(ReconnectableBaseDevice::workerThreads(), workersAtClose) << "worker threads ended at the close";
            } else {
                EXPECT_TRUE(waitUntil([&] { return deviceWorkers() == workersBefore; }, WORKERS_GONE_WITHIN_MS))
                    << deviceWorkers() << " worker threads, " << workersBefore << " before the rows came";
            }
            if (HasFailure())
                return;

            // The list as it was, for the next round.
            switch (c.how) {
            case Leaving::RemoveSelected:
                break;
            case Leaving::Demonstration:
                checkAll();
                model->removeCheckedEntries(true);
                ASSERT_EQ(model->rowCount(), 0);
                break;
            case Leaving::WindowClose:
                settle();
                TaskSleep::resetClosingForTesting();
                makeModel();
                break;
            }
        }
    }
}

} // namespace DeviceListTest
