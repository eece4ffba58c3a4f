// A row removed, or the window closed, while a projector's notification is
// still being read: neither waits for the read, which ends on its own thread.
// The notification is padded with empty comments on one line, and its
// reading is held where it reaches the row's wrapper until the list has let
// go of the row's link (or, should that never come, until a guard). The fake
// projectors are on 127.57.94.N.

#include "app/tasks/TaskSleep.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/FakeProjector.h"
#include "tests/support/HeldCall.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::HeldCall;
using Belvane::Testing::Reply;

namespace DeviceListTest {
namespace {

class ReadInFlightTest : public ModelTest {
protected:
    ~ReadInFlightTest() override
    {
        model.reset();
        settle();
        TaskSleep::resetClosingForTesting();
    }
};

} // namespace

TEST_F(ReadInFlightTest, NeitherARemovalNorTheWindowsCloseWaitsForARead)
{
    enum class LetGo { Removal, WindowClose };
    const struct Case {
        const char* what;
        LetGo how;
        const char* address;
    } cases[] = {
        {"the row removed", LetGo::Removal, "127.57.94.1"},
        {"the window closed", LetGo::WindowClose, "127.57.94.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProjector projector(QString::fromLatin1(c.address), DravoCommandWrapper::JSON_RPC_PORT);
        ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
        projector.on("control:addListener", Reply::result(true));
        projector.on("status:addListener", Reply::result(true));
        projector.on("removeAllListeners", Reply::result(true));
        projector.setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
        const QString address = projector.address();
        ASSERT_TRUE(model->addEntry(address, true));
        ASSERT_TRUE(model->setData(row(address)->index(), Qt::Checked, Qt::CheckStateRole));
        ASSERT_TRUE(waitUntil(
            [&] { return role(address, Role::role_ReconnectionState).toInt() == DeviceListModel::Connected; }, 20000));
        // The row reads Connected before its watches stand: the notification
        // goes out only once both power watches have asked for it.
        ASSERT_TRUE(projector.waitForWatch("PWR", 20000, 2)) << "the power watches";
        const std::shared_ptr<DravoCommandWrapper> wrapper = model->sharedCommandWrapper(row(address));
        ASSERT_TRUE(wrapper);

        // Shared with the message thread, which may still run after this round.
        const auto read = std::make_shared<HeldCall>();
        const QMetaObject::Connection held =
            QObject::connect(wrapper.get(), &DravoCommandWrapper::powerChanged, [read](QString, int power, bool) {
                if (power == 1)
                    read->hold();
            });

        QByteArray bytes("{\"jsonrpc\":\"2.0\",\"method\":\"control:notify\",\"params\":{\"code\":\"PWR\",\"value\":1}}");
        bytes += QByteArray("/**/").repeated(64 * 1024);
        bytes += '\0';
        projector.sendRaw(bytes);
        ASSERT_TRUE(waitUntil([&] { return read->entered(); }, 20000)) << "the read in flight";

        if (c.how == LetGo::Removal) {
            model->removeCheckedEntries();
            EXPECT_EQ(row(address), nullptr);
        } else {
            TaskSleep::announceClosing();
        }
        read->letGo();
        ASSERT_TRUE(waitUntil([&] { return read->ended(); }, 20000));
        EXPECT_TRUE(read->letGoWhileHeld()) << "the list let go of the row's link only once the read had ended";
        QObject::disconnect(held);
        if (c.how == LetGo::Removal) {
            EXPECT_TRUE(waitUntil([&] { return projector.openConnections() == 0; }, 10000)) << "the link closed";
        }
    }
}

} // namespace DeviceListTest
