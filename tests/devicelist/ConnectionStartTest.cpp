// The first connections of many rows at once (a whole network typed, the
// stored list at login): the rows come at once, their connections start in
// turn without holding the GUI thread, and a row that goes before its turn
// is never connected. Nothing listens on 127.0.54.x; one fake projector
// listens on 127.0.55.255.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/devicelist/ConnectionStarter.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/FakeProjector.h"

#include <QElapsedTimer>

#include <functional>

using namespace DeviceListTest;

namespace {

constexpr int NETWORK_ROWS = 256;
const QString SILENT_NETWORK = QStringLiteral("127.0.54");

void writeStoredNetwork(const QString& network)
{
    const AppSettings::Lock lock = settings.lock();
    settings.remove(QStringLiteral("projectors"));
    settings.beginWriteArray(QStringLiteral("projectors"), NETWORK_ROWS);
    for (int i = 0; i < NETWORK_ROWS; ++i) {
        settings.setArrayIndex(i);
        settings.setValue("ipAddress", QStringLiteral("%1.%2").arg(network).arg(i));
        settings.setValue("name", QString());
        settings.setValue("id", 0);
        settings.setValue("checked", false);
    }
    settings.endArray();
    settings.sync();
}

class ConnectionStartTest : public ModelTest {
protected:
    // Rows whose wrapper has been asked to connect.
    int attempted() const
    {
        int count = 0;
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto wrapper = model->sharedCommandWrapper(model->item(i, 0));
            count += wrapper && wrapper->getConnectionState() != ConnectionStatus::NotConnected;
        }
        return count;
    }
    void removeAllRows()
    {
        for (int i = 0; i < model->rowCount(); ++i)
            model->setData(model->item(i, 0)->index(), 2, Qt::CheckStateRole);
        model->removeCheckedEntries(true);
    }
};

// A typed network and the stored list of one: all 256 rows are there when
// the call returns, every one of them is asked to connect, and the GUI
// thread is never held long meanwhile (starting 256 connections on it held
// it for seconds).
TEST_F(ConnectionStartTest, ManyRowsComeAtOnceAndConnectWithoutHoldingTheGui)
{
    struct Case {
        const char* name;
        std::function<void(DeviceListModel&)> add;
    };
    const Case cases[] = {
        {"a network typed", [](DeviceListModel& list) { list.addEntry(SILENT_NETWORK); }},
        {"the stored list at login", [](DeviceListModel& list) { list.loadDeviceList(); }},
    };
    writeStoredNetwork(SILENT_NETWORK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        settle();
        makeModel();
        GapMeter gaps;
        gaps.start();
        QElapsedTimer call;
        call.start();
        c.add(*model);
        const qint64 callMs = call.elapsed();
        EXPECT_EQ(model->rowCount(), NETWORK_ROWS);
        EXPECT_TRUE(waitUntil([&] { return attempted() == NETWORK_ROWS; }, 60000)) << attempted();
        const qint64 longestGap = gaps.stop();
        // Bounds with room for a busy machine and the sanitizer build.
        EXPECT_LE(callMs, 500) << "ms in the call";
        EXPECT_LE(longestGap, 500) << "ms the GUI thread did not answer";
    }
}

// Rows that go before their turn (removed, or the list closed) are never
// connected: the projector at the end of the network sees no connection.
TEST_F(ConnectionStartTest, ARowThatGoesBeforeItsTurnIsNeverConnected)
{
    Belvane::Testing::FakeProjector projector(QStringLiteral("127.0.55.255"), 3003);
    ASSERT_TRUE(projector.isListening()) << "run the tests in a network namespace";
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"the rows removed", [this] { removeAllRows(); }},
        {"the list closed", [this] { model.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!model)
            makeModel();
        ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.55")));
        c.end();
        // Longer than the turns of the whole network take.
        spin(NETWORK_ROWS * ConnectionStarter::PAUSE_MS + 1500);
        EXPECT_EQ(projector.acceptedConnections(), 0);
    }
    if (!model)
        makeModel();
    // A row of that address added on its own connects.
    ASSERT_TRUE(model->addEntry(projector.address()));
    EXPECT_TRUE(projector.waitForAcceptedConnections(1, 10000));
}

} // namespace
