// The window closes (the program announces its closing) while the list and
// its rows still stand, and some projectors drop their links right then:
// from the close on, no row connects again, the heartbeat pings no projector,
// and nothing goes to a projector but the farewell. Pings are seen through a
// recording "ping" put first on PATH. The fake projectors are on 127.57.64.N.

#include "app/tasks/TaskSleep.h"
#include "platform/system/HeartbeatPinger.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using PlatformSystem::HeartbeatPinger;

namespace DeviceListTest {
namespace {

constexpr int PROJECTORS = 3;
// Of them, the first ones drop their links as the window closes.
constexpr int DROPPED = 2;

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

} // namespace

TEST_F(ClosingLinksTest, AfterTheCloseNoRowConnectsPingsOrSendsButItsFarewell)
{
    ASSERT_TRUE(folder.isValid());
    for (int i = 1; i <= PROJECTORS; ++i) {
        auto projector = std::make_unique<FakeProjector>(QStringLiteral("127.57.64.%1").arg(i),
                                                         DravoCommandWrapper::JSON_RPC_PORT);
        ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->on("removeAllListeners", Reply::result(true));
        projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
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
        const auto requests = projectors[i]->requests();
        QStringList others;
        for (size_t r = requestsBefore[i]; r < requests.size(); ++r)
            if (requests[r].method != "removeAllListeners")
                others << QString::fromStdString(requests[r].method);
        EXPECT_TRUE(others.isEmpty()) << "only the farewell, not " << others.join(' ').toStdString();
    }
    EXPECT_TRUE(projectors[DROPPED]->waitForRequest("removeAllListeners", 10000))
        << "a row whose link stands says farewell";
}

} // namespace DeviceListTest
