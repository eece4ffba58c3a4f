// Rows removed while their wrappers are still in use: demonstration tasks in
// the middle of their steps, tasks on the pool that hold a row's wrapper and
// send it commands, real wrappers whose projectors flood them with
// notifications. Run under AddressSanitizer by the sanitizer stage.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "tests/support/FakeProjector.h"

#include <QtConcurrent>

#include <atomic>
#include <thread>

using namespace DeviceListTest;
using Belvane::Testing::FakeProjector;

namespace {

class LifetimeStressTest : public ModelTest {
protected:
    void checkAll()
    {
        for (int i = 0; i < model->rowCount(); ++i)
            model->setData(model->item(i, 0)->index(), 2, Qt::CheckStateRole);
    }
    std::vector<std::shared_ptr<DravoCommandWrapper>> snapshot()
    {
        std::vector<std::shared_ptr<DravoCommandWrapper>> all;
        for (int i = 0; i < model->rowCount(); ++i)
            all.push_back(model->sharedCommandWrapper(model->item(i, 0)));
        return all;
    }
    // Tasks on the pool that keep sending commands to the given wrappers
    // until told to stop; they let go of them only at the end.
    QFuture<void> hammer(std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers, std::atomic<bool>& stop)
    {
        return QtConcurrent::run([wrappers = std::move(wrappers), &stop] {
            int round = 0;
            while (!stop) {
                for (const auto& wrapper : wrappers) {
                    wrapper->setShutter(round % 2 == 0);
                    wrapper->setTestPattern(round % 6);
                    wrapper->setColourEnable(round % 8);
                    wrapper->showID();
                    wrapper->getConnectionState();
                }
                ++round;
                QThread::msleep(5);
            }
        });
    }
};

TEST_F(LifetimeStressTest, DemonstrationRowsGoWhileTheirTasksRun)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        model->addEntry(QStringLiteral("255.255.255"));
        ASSERT_EQ(model->rowCount(), 256);
        // Some units are up, others still connecting.
        spin(250 + 100 * round);
        auto wrappers = snapshot();
        for (const auto& wrapper : wrappers) {
            wrapper->setPower(true);
            wrapper->reboot();
            wrapper->setTime(QDateTime::currentDateTime());
            wrapper->uploadAndUpgrade(QString(), QStringLiteral("fw.zip"));
            wrapper->clearUpgradeStatus();
        }
        std::atomic<bool> stop{false};
        QFuture<void> task = hammer(wrappers, stop);
        wrappers.clear();
        spin(50);
        // Rows whose upgrade was cleared in time go; the others stay busy.
        checkAll();
        model->removeCheckedEntries(true);
        for (int i = 0; i < model->rowCount(); ++i)
            model->sharedCommandWrapper(model->item(i, 0))->clearUpgradeStatus();
        spin(50);
        model->removeCheckedEntries(true);
        spin(20);
        stop = true;
        task.waitForFinished();
        // Whatever is left goes with its tasks still running.
        for (int i = 0; i < model->rowCount(); ++i) {
            model->item(i, 0)->setData(0, Role::role_UpgradeStatus);
            model->item(i, 0)->setData(0, Role::role_InterrogatorStatus);
        }
        checkAll();
        model->removeCheckedEntries(true);
        ASSERT_EQ(model->rowCount(), 0);
        settle();
    }
    // A model that goes while its last units are busy.
    model->addEntry(QStringLiteral("255.255.255"));
    spin(300);
    for (const auto& wrapper : snapshot())
        wrapper->setPower(true);
    model.reset();
    settle();
}

TEST_F(LifetimeStressTest, RealRowsGoWhileTheirProjectorsReport)
{
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    // Addresses of this test's own: the projector tests of other binaries
    // take free addresses of 127.0.0.200-239 while this one runs beside them.
    for (int octet = 1; octet <= 4; ++octet) {
        projectors.push_back(std::make_unique<FakeProjector>(QStringLiteral("127.59.6.%1").arg(octet), 3003));
        ASSERT_TRUE(projectors.back()->isListening()) << "run the tests in a network namespace";
        projectors.back()->setDefaultReply(Belvane::Testing::Reply::result(true));
    }
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        int i = 0;
        while (flooding) {
            for (auto& projector : projectors) {
                Json::Value shutter;
                shutter["code"] = "SHU";
                shutter["value"] = i % 2 == 0;
                projector->notify("control:notify", shutter);
                Json::Value pattern;
                pattern["code"] = "ITP";
                pattern["value"] = i % 6;
                projector->notify("control:notify", pattern);
            }
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        for (auto& projector : projectors)
            ASSERT_TRUE(model->addEntry(projector->address(), true));
        ASSERT_TRUE(waitUntil(
            [&] {
                for (int i = 0; i < model->rowCount(); ++i)
                    if (model->item(i, 0)->data(Role::role_ReconnectionState).toInt() != DeviceListModel::Connected)
                        return false;
                return true;
            },
            10000));
        spin(30 * round);
        std::atomic<bool> stop{false};
        QFuture<void> task = hammer(snapshot(), stop);
        spin(20);
        checkAll();
        model->removeCheckedEntries(true);
        EXPECT_EQ(model->rowCount(), 0);
        spin(20);
        stop = true;
        task.waitForFinished();
        settle();
    }
    flooding = false;
    flood.join();
    // Commands still under way hold their devices, and so their connections;
    // the process must not end while their handlers still run.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto& projector : projectors)
                if (projector->openConnections() != 0)
                    return false;
            return true;
        },
        30000));
}

} // namespace
