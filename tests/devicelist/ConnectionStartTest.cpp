// The first connections of many rows at once (a whole network typed, the
// stored list at login): the rows come at once, their attempts start in
// turn on a task, each once the GUI thread has taken in the one before, and
// a row that goes before its turn, or is no longer waiting to connect when
// its turn comes, is passed over; a row's later attempts go the same way,
// one waiting at most. Nothing listens on 127.0.54.x; one fake
// projector listens on 127.0.55.255. How long the call and the GUI thread's
// stalls take is measured by the window benchmark.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/devicelist/ConnectionStarter.h"
#include "app/storage/AppGlobals.h"
#include "tests/support/FakeProjector.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

using namespace DeviceListTest;

namespace {

constexpr int NETWORK_ROWS = 256;
// The attempts followed in order before the list closes; the rest start in
// the same loop (the window benchmark sees every row through).
constexpr size_t ATTEMPTS_FOLLOWED = 32;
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

// The first attempts of the rows that come into a list, in the order they
// start: where each starts (its Connecting is told on the thread that starts
// it) and whether the GUI thread had taken in the attempt before by then.
class AttemptOrder : public QObject {
public:
    explicit AttemptOrder(DeviceListModel& model) : list(model)
    {
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { followNewRows(); });
        connect(&model, &QAbstractItemModel::columnsInserted, this, [this] { followNewRows(); });
    }

    std::vector<int> started() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return startOrder;
    }
    int startedOnTheGuiThread() const { return onGuiThread; }
    // Attempts that started before the GUI thread had taken in the one before.
    int startedEarly() const { return early; }

private:
    void followNewRows()
    {
        for (int row = 0; row < list.rowCount(); ++row) {
            const std::shared_ptr<DravoCommandWrapper> wrapper = list.sharedCommandWrapper(list.item(row, 0));
            if (!wrapper || !followed.insert(wrapper.get()).second)
                continue;
            connect(
                wrapper.get(), &DravoCommandWrapper::connectionStateChanged, this,
                [this, row](QString, ConnectionStatus::StatusEnum state) {
                    if (state == ConnectionStatus::Connecting)
                        attemptStarts(row);
                },
                Qt::DirectConnection);
            connect(
                wrapper.get(), &DravoCommandWrapper::connectionStateChanged, this,
                [this, row](QString, ConnectionStatus::StatusEnum state) {
                    if (state == ConnectionStatus::Connecting) {
                        std::lock_guard<std::mutex> lock(mutex);
                        takenIn.insert(row);
                    }
                },
                Qt::QueuedConnection);
        }
    }
    void attemptStarts(int row)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (QThread::currentThread() == thread())
            ++onGuiThread;
        if (!startOrder.empty() && takenIn.count(startOrder.back()) == 0)
            ++early;
        startOrder.push_back(row);
    }

    DeviceListModel& list;
    std::set<const DravoCommandWrapper*> followed;
    mutable std::mutex mutex;
    std::vector<int> startOrder;
    std::set<int> takenIn;
    std::atomic<int> onGuiThread{0};
    std::atomic<int> early{0};
};

class ConnectionStartTest : public ModelTest {
protected:
    void removeAllRows()
    {
        for (int i = 0; i < model->rowCount(); ++i)
            model->setData(model->item(i, 0)->index(), 2, Qt::CheckStateRole);
        model->removeCheckedEntries(true);
    }
};

// A row's wrapper whose attempts are only counted (and whether each was
// quiet); as one starts, it may change another row.
class CountedAttempts : public DravoCommandWrapper {
public:
    CountedAttempts() : DravoCommandWrapper(nullptr, WithoutHeartbeat{}) {}
    void establishConnection(int, bool quiet) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quietOnes.push_back(quiet);
        }
        ++attempts;
        if (onAttempt)
            onAttempt();
    }
    std::vector<bool> quiet() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return quietOnes;
    }

    std::atomic<int> attempts{0};
    std::function<void()> onAttempt;

private:
    mutable std::mutex mutex;
    std::vector<bool> quietOnes;
};

} // namespace

// A typed network and the stored list of one: all 256 rows are there when
// the call returns, and none of their attempts started on the GUI thread
// (256 attempts started there held it for seconds). The attempts start in
// the order of the rows, each once the GUI thread has taken in the one
// before; once the list has closed, none starts any more.
TEST_F(ConnectionStartTest, ManyRowsComeAtOnceAndConnectInTurnOffTheGuiThread)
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
        {
            AttemptOrder order(*model);
            c.add(*model);
            EXPECT_EQ(model->rowCount(), NETWORK_ROWS);
            EXPECT_EQ(order.startedOnTheGuiThread(), 0);
            EXPECT_TRUE(waitUntil([&] { return order.started().size() >= ATTEMPTS_FOLLOWED; }, 120000))
                << order.started().size() << " attempts started";
            model.reset();
            const std::vector<int> started = order.started();
            settle();
            EXPECT_EQ(order.started(), started) << "attempts started after the list closed";
            for (size_t i = 0; i < started.size(); ++i)
                EXPECT_EQ(started[i], int(i));
            EXPECT_EQ(order.startedOnTheGuiThread(), 0);
            EXPECT_EQ(order.startedEarly(), 0);
        }
    }
}

// Rows that go before their turn (removed, or the list closed) are never
// connected: the projector at the end of the network sees no connection
// before that of a row of its own address added afterwards, whose turn comes
// after all of theirs.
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
        const int before = projector.acceptedConnections();
        const size_t asked = projector.requests("status:getItem").size();
        ASSERT_TRUE(model->addEntry(QStringLiteral("127.0.55")));
        c.end();
        if (!model)
            makeModel();
        ASSERT_TRUE(model->addEntry(projector.address()));
        // Its requests come once its connection has been taken, after any
        // connection made before it.
        ASSERT_TRUE(waitUntil([&] { return projector.requests("status:getItem").size() > asked; }, 20000));
        EXPECT_EQ(projector.acceptedConnections(), before + 1);
        removeAllRows();
    }
}

// As an attempt's turn comes, its row has gone, or an attempt of its own has
// been made meanwhile (the operator's reconnection), or it is connected: the
// attempt is passed over and the next one starts. Here the row changes as
// the attempt before starts; the task has the same choice to make when the
// change comes after it has taken the attempt.
TEST(ConnectionStarterTurns, AnAttemptWhoseRowIsNoLongerWaitingIsPassedOver)
{
    struct Case {
        const char* name;
        std::function<void(DravoCommandWrapper&)> meanwhile;
        int attempts;
    };
    const Case cases[] = {
        {"still waiting", [](DravoCommandWrapper&) {}, 1},
        {"its row removed", [](DravoCommandWrapper& row) { row.leaveList(); }, 0},
        {"an attempt of its own under way",
         [](DravoCommandWrapper& row) { row.setConnectionState(ConnectionStatus::Connecting); }, 0},
        {"connected", [](DravoCommandWrapper& row) { row.setConnectionState(ConnectionStatus::Connected); }, 0},
        {"its own attempt failed",
         [](DravoCommandWrapper& row) { row.setConnectionState(ConnectionStatus::ConnectionError); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = std::make_shared<CountedAttempts>();
        auto changed = std::make_shared<CountedAttempts>();
        auto last = std::make_shared<CountedAttempts>();
        first->onAttempt = [&c, &changed] { c.meanwhile(*changed); };
        {
            ConnectionStarter starter;
            starter.queue(first, 1);
            starter.queue(changed, 1);
            starter.queue(last, 1);
            ASSERT_TRUE(waitUntil([&] { return last->attempts == 1; }, 20000));
        }
        EXPECT_EQ(first->attempts, 1);
        EXPECT_EQ(changed->attempts, c.attempts);
    }
}

// The later attempts of a row (its reconnection, its retries, the operator's
// Reconnect) are made whatever the row shows but Connected, and a row has one
// attempt waiting at most: the last one queued, unless a retry comes after a
// full attempt, which is made instead. Here they are queued while the task
// is busy with the attempt before.
TEST(ConnectionStarterTurns, ALaterAttemptTakesThePlaceOfTheOneThatWaitsAndIsMadeUntilItsRowConnects)
{
    enum Kind { Full, Quiet };
    struct Case {
        const char* name;
        ConnectionStatus::StatusEnum shown;
        bool removed;
        std::vector<Kind> queued;
        std::vector<bool> made; // whether each attempt made was quiet
    };
    const Case cases[] = {
        {"a full one", ConnectionStatus::ConnectionError, false, {Full}, {false}},
        {"a retry", ConnectionStatus::ConnectionError, false, {Quiet}, {true}},
        {"while the row shows Connecting", ConnectionStatus::Connecting, false, {Full}, {false}},
        {"before the first attempt", ConnectionStatus::NotConnected, false, {Full}, {false}},
        {"two full ones", ConnectionStatus::ConnectionError, false, {Full, Full}, {false}},
        {"a full one, then a retry", ConnectionStatus::ConnectionError, false, {Full, Quiet}, {false}},
        {"a retry, then a full one", ConnectionStatus::ConnectionError, false, {Quiet, Full}, {false}},
        {"two retries", ConnectionStatus::ConnectionError, false, {Quiet, Quiet}, {true}},
        {"its row connected", ConnectionStatus::Connected, false, {Full, Quiet}, {}},
        {"its row removed", ConnectionStatus::ConnectionError, true, {Full}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto busy = std::make_shared<CountedAttempts>();
        auto row = std::make_shared<CountedAttempts>();
        auto last = std::make_shared<CountedAttempts>();
        std::atomic<bool> queued{false};
        busy->onAttempt = [&queued] {
            for (int i = 0; i < 20000 && !queued; ++i)
                QThread::msleep(1);
        };
        row->setConnectionState(c.shown);
        if (c.removed)
            row->leaveList();
        {
            ConnectionStarter starter;
            starter.queue(busy, 1);
            ASSERT_TRUE(waitUntil([&] { return busy->attempts == 1; }, 20000));
            for (Kind kind : c.queued)
                starter.queueAgain(row, 1, kind == Quiet);
            starter.queueAgain(last, 1, false);
            queued = true;
            ASSERT_TRUE(waitUntil([&] { return last->attempts == 1; }, 20000));
        }
        EXPECT_EQ(row->quiet(), c.made);
    }
}
