// Status updates of a row: the reconnection table, power (rebooting and the
// cool-down request), software text during transfers, test patterns, and
// reports from the wrappers' own threads. The rows' wrappers are lent to the
// list, which starts their attempts off the GUI thread, in their turn: the
// tests wait for an attempt to be made before they look at it.

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/status/HealthStatus.h"
#include "app/status/PowerStatus.h"
#include "app/status/ShutterStatus.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace DeviceListTest;

namespace {

// A wrapper that only records what the model asks of it. Its attempts are
// made on the list's own task.
class RecordingWrapper : public DravoCommandWrapper {
public:
    RecordingWrapper() { clock.start(); }
    void establishConnection(int timeoutSeconds, bool quiet) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            made.push_back(timeoutSeconds);
            quietMade.push_back(quiet);
            madeAt.push_back(clock.elapsed());
        }
        // A retry that finds nobody, as against a port nobody listens on.
        if (quiet && failRetriesOf) {
            QMetaObject::invokeMethod(
                failRetriesOf, [model = failRetriesOf, url = getURL()] { model->quietAttemptFailed(url); },
                Qt::QueuedConnection);
        }
    }
    void getCoolDownTime() override { ++coolDownRequests; }

    // The time-outs of the attempts made.
    std::vector<int> attempts() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return made;
    }
    // Whether each attempt's failure stays out of the error log.
    std::vector<bool> quietAttempts() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return quietMade;
    }
    // When each attempt was made, in ms since the wrapper was made.
    std::vector<qint64> times() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return madeAt;
    }
    void forgetAttempts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        made.clear();
        quietMade.clear();
        madeAt.clear();
    }
    // Waits until count attempts have been made since the last forgetAttempts.
    bool waitForAttempts(size_t count) const
    {
        return waitUntil([&] { return attempts().size() >= count; }, 10000);
    }

    int coolDownRequests = 0;
    // When set, each quiet attempt fails a moment later, reported to this model.
    DeviceListModel* failRetriesOf = nullptr;

private:
    mutable std::mutex mutex;
    std::vector<int> made;
    std::vector<bool> quietMade;
    std::vector<qint64> madeAt;
    QElapsedTimer clock;
};

// A list whose rows may be lent wrappers of the test's: it holds them shared,
// as it holds its own, so that it can hand them to its connection task.
class LendingList : public DeviceListModel {
public:
    using DeviceListModel::DeviceListModel;

    void lend(QStandardItem* row, DravoCommandWrapper* wrapper)
    {
        lent[wrapper] = std::shared_ptr<DravoCommandWrapper>(wrapper, [](DravoCommandWrapper*) {});
        row->setData(QVariant::fromValue(wrapper), Role::role_CommandWrapper);
    }
    std::shared_ptr<DravoCommandWrapper> sharedCommandWrapper(QStandardItem* row) const override
    {
        auto* wrapper = qobject_cast<DravoCommandWrapper*>(row->data(Role::role_CommandWrapper).value<QObject*>());
        const auto found = lent.find(wrapper);
        return found != lent.end() ? found->second : DeviceListModel::sharedCommandWrapper(row);
    }

private:
    std::map<const DravoCommandWrapper*, std::shared_ptr<DravoCommandWrapper>> lent;
};

class StatusTest : public ModelTest {
protected:
    void SetUp() override
    {
        preferences.connectionTimeout = 30;
        model.reset();
        makeModel<LendingList>();
        entry = model->createItem(address, QString(), 0, false);
        model->appendRow(entry);
        recorder.setUrl(address);
        recorder.failRetriesOf = model.get();
        lend(entry, &recorder);
    }

    ~StatusTest() override
    {
        // The model goes before the wrappers it was lent.
        model.reset();
        settle();
    }

    // Rows at addresses, each lent a recorder (that fails its retries when fail is set).
    std::vector<RecordingWrapper*> addRecordedRows(const QStringList& addresses, bool fail)
    {
        std::vector<RecordingWrapper*> made;
        for (const QString& at : addresses) {
            QStandardItem* item = model->createItem(at, QString(), 0, false);
            model->appendRow(item);
            lent.push_back(std::make_unique<RecordingWrapper>());
            made.push_back(lent.back().get());
            made.back()->setUrl(at);
            made.back()->failRetriesOf = fail ? model.get() : nullptr;
            lend(item, made.back());
        }
        return made;
    }
    void lend(QStandardItem* row, DravoCommandWrapper* wrapper)
    {
        static_cast<LendingList&>(*model).lend(row, wrapper);
    }

    QString health() const { return entry->data(Role::role_HealthString).toString(); }
    int state() const { return entry->data(Role::role_ReconnectionState).toInt(); }

    const QString address = QStringLiteral("127.0.60.1");
    QStandardItem* entry = nullptr;
    RecordingWrapper recorder;
    std::vector<std::unique_ptr<RecordingWrapper>> lent;
};

struct ReconnectionCase {
    DeviceListModel::ReconnectionState from;
    ConnectionStatus::StatusEnum event;
    DeviceListModel::ReconnectionState to;
    std::vector<int> attempts; // time-outs of the attempts started
    const char* log;           // a line the step writes, or ""
    const char* health;        // the health text afterwards
};

TEST_F(StatusTest, ReconnectionTable)
{
    using S = DeviceListModel::ReconnectionState;
    using C = ConnectionStatus;
    const ReconnectionCase cases[] = {
        {S::NotYetConnected, C::ConnectionError, S::NotYetConnected, {}, "", "Connection Error"},
        {S::NotYetConnected, C::Connected, S::Connected, {}, "", "Status Pending..."},
        {S::Connected, C::ConnectionError, S::Reconnecting, {30}, "Attempting reconnection to ", ""},
        {S::RebootPending, C::ConnectionError, S::Reconnecting, {50}, "Attempting reconnection to ", ""},
        {S::Reconnecting, C::ConnectionError, S::Reconnecting, {}, "Reconnection Failed for ", "Connection Error"},
        {S::Reconnecting, C::Connected, S::Connected, {}, "", "Status Pending..."},
        {S::Connected, C::Connecting, S::Connected, {}, "", "Connecting..."},
        {S::Reconnecting, C::NotConnected, S::Reconnecting, {}, "", "Not Connected"},
    };
    for (const ReconnectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.from) << " + " << int(c.event));
        entry->setData(int(c.from), Role::role_ReconnectionState);
        entry->setData(QVariant(), Role::role_HealthString);
        entry->setData(QStringLiteral("On"), Role::role_PowerString);
        recorder.forgetAttempts();
        logged.clear();
        model->updateConnectionState(address, c.event);
        EXPECT_EQ(state(), int(c.to));
        recorder.waitForAttempts(c.attempts.size());
        EXPECT_EQ(recorder.attempts(), c.attempts);
        EXPECT_EQ(health(), QString::fromLatin1(c.health));
        if (*c.log) {
            EXPECT_EQ(logged.containing(QString::fromLatin1(c.log) + " \"" + address + "\"").size(), 1u);
        }
        if (c.event == C::ConnectionError) {
            EXPECT_FALSE(entry->data(Role::role_PowerString).isValid());
        }
    }
}

TEST_F(StatusTest, OneAutomaticAttemptPerLostLink)
{
    model->updateConnectionState(address, ConnectionStatus::Connected);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    recorder.waitForAttempts(1);
    EXPECT_EQ(recorder.attempts(), std::vector<int>{30});
    EXPECT_EQ(health(), QStringLiteral("Connection Error"));
    // The user's reconnection starts an attempt without changing the state.
    model->reconnect(address);
    recorder.waitForAttempts(2);
    EXPECT_EQ(recorder.attempts(), (std::vector<int>{30, 30}));
    EXPECT_EQ(state(), int(DeviceListModel::Reconnecting));
    model->updateConnectionState(address, ConnectionStatus::Connected);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    recorder.waitForAttempts(3);
    EXPECT_EQ(recorder.attempts(), (std::vector<int>{30, 30, 30}));
}

// Every row whose projector could not be reached keeps trying every period
// until it connects, whether it had been connected (after the one immediate
// attempt of a lost link) or not (its first attempt failed): each retry is a
// short quiet attempt, and the log says so once per outage. Demonstration
// rows make no network traffic and are never retried.
TEST_F(StatusTest, EveryRowInConnectionErrorIsRetriedUntilItConnects)
{
    struct RetryCase {
        const char* address;
        bool everConnected;
        bool retried;
        const char* logged; // the line that tells of the outage, and its level
        QsLogging::Level level;
    };
    const RetryCase cases[] = {
        {"127.0.60.1", true, true, "Reconnection Failed for  \"%1\"", QsLogging::ErrorLevel},
        {"127.0.60.3", false, true, "No connection to  \"%1\"", QsLogging::WarnLevel},
        {"255.255.255.9", true, false, "Reconnection Failed for  \"%1\"", QsLogging::ErrorLevel},
    };
    model->setReconnectRetryPeriod(40);
    auto others = addRecordedRows({QStringLiteral("127.0.60.3"), QStringLiteral("255.255.255.9")}, true);

    for (const RetryCase& c : cases) {
        const QString at = QString::fromLatin1(c.address);
        SCOPED_TRACE(c.address);
        RecordingWrapper& wrapper = at == address ? recorder : *others[at == QLatin1String("127.0.60.3") ? 0 : 1];
        QStandardItem* item = row(at);
        ASSERT_TRUE(item);
        logged.clear();
        const QString outage = QString::fromLatin1(c.logged).arg(at);
        // The row's link as its wrapper tells it (an attempt that waits for
        // its turn as the row connects is passed over).
        const auto report = [&](ConnectionStatus::StatusEnum state) {
            wrapper.setConnectionState(state);
            model->updateConnectionState(at, state);
        };
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            wrapper.forgetAttempts();
            if (c.everConnected) {
                report(ConnectionStatus::Connected);
                report(ConnectionStatus::ConnectionError); // lost: the immediate attempt
                wrapper.waitForAttempts(1);
                ASSERT_EQ(wrapper.attempts(), std::vector<int>{30});
                // The immediate attempt's failure is logged as before.
                EXPECT_EQ(wrapper.quietAttempts(), std::vector<bool>{false});
            } else {
                item->setData(int(DeviceListModel::NotYetConnected), Role::role_ReconnectionState);
            }
            report(ConnectionStatus::ConnectionError); // that (or the first) attempt failed
            EXPECT_EQ(item->data(Role::role_HealthString).toString(), QStringLiteral("Connection Error"));
            const size_t before = wrapper.attempts().size();
            if (c.retried) {
                ASSERT_TRUE(waitUntil([&] { return wrapper.attempts().size() >= before + 3; }, 5000));
                EXPECT_EQ(item->data(Role::role_HealthString).toString(), QStringLiteral("Connection Error"));
                // Each retry is one short attempt whose failure is no news;
                // the user's own reconnection is a full one, reported as ever.
                const std::vector<int> retried = wrapper.attempts();
                const std::vector<bool> quiet = wrapper.quietAttempts();
                for (size_t i = before; i < retried.size(); ++i) {
                    EXPECT_EQ(retried[i], DeviceListModel::RETRY_ATTEMPT_SECONDS) << i;
                    EXPECT_TRUE(quiet[i]) << i;
                }
                // The user's own comes in its turn, after any retry queued
                // before it.
                model->reconnect(at);
                size_t own = 0;
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const std::vector<bool> all = wrapper.quietAttempts();
                        for (own = retried.size(); own < all.size(); ++own) {
                            if (!all[own])
                                return true;
                        }
                        return false;
                    },
                    10000))
                    << "a full attempt";
                EXPECT_EQ(wrapper.attempts()[own], 30);
            } else {
                spin(200);
                EXPECT_EQ(wrapper.attempts().size(), before);
            }
            EXPECT_EQ(logged.containing(outage, c.level).size(), 1u);
            logged.clear();

            // Connected again: no more attempts.
            report(ConnectionStatus::Connected);
            const size_t made = wrapper.attempts().size();
            spin(200);
            EXPECT_EQ(wrapper.attempts().size(), made);
        }
    }
    // The model goes before the wrappers it was lent.
    model.reset();
    settle();
}

// A fleet that stays away is retried a bounded number of rows at a time: a
// row whose turn comes while the most retries are under way waits for one
// of them to end, and then goes first.
TEST_F(StatusTest, AtMostABoundedNumberOfRetriesAreUnderWay)
{
    constexpr int most = DeviceListModel::MAX_RETRIES_UNDER_WAY;
    constexpr int extra = 8;
    model->setReconnectRetryPeriod(200);
    QStringList fleet;
    for (int i = 0; i < most + extra; ++i)
        fleet << QStringLiteral("127.0.49.%1").arg(i + 1);
    // These never report back: their retries stay under way.
    auto silent = addRecordedRows(fleet, false);
    for (const QString& at : fleet) {
        model->updateConnectionState(at, ConnectionStatus::Connected);
        model->updateConnectionState(at, ConnectionStatus::ConnectionError); // lost: the immediate attempt
    }
    for (const auto& r : silent)
        ASSERT_TRUE(r->waitForAttempts(1));
    for (const QString& at : fleet)
        model->updateConnectionState(at, ConnectionStatus::ConnectionError); // failed: the retries begin
    const auto retries = [&] {
        size_t count = 0;
        for (const auto& r : silent) {
            const std::vector<bool> quiet = r->quietAttempts();
            count += size_t(std::count(quiet.begin(), quiet.end(), true));
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return retries() >= size_t(most); }, 5000));
    spin(3 * 200); // every row's turn has come, some twice
    EXPECT_EQ(retries(), size_t(most));
    std::vector<size_t> waiting;
    for (size_t i = 0; i < silent.size(); ++i) {
        const std::vector<bool> made = silent[i]->quietAttempts();
        const auto quiet = std::count(made.begin(), made.end(), true);
        EXPECT_LE(quiet, 1) << fleet[int(i)].toStdString();
        if (quiet == 0)
            waiting.push_back(i);
    }
    ASSERT_EQ(waiting.size(), size_t(extra));

    // As many retries end as were waiting: the waiting rows go at once,
    // before the next turn of any row.
    std::vector<size_t> ended;
    for (size_t i = 0; i < silent.size() && ended.size() < size_t(extra); ++i) {
        if (!silent[i]->quietAttempts().empty()) {
            model->quietAttemptFailed(fleet[int(i)]);
            ended.push_back(i);
        }
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            for (size_t i : waiting) {
                if (silent[i]->quietAttempts().empty())
                    return false;
            }
            return true;
        },
        10000));
    // The rows whose retries ended wait in turn: the most are under way again.
    EXPECT_TRUE(waitUntil([&] { return retries() >= size_t(most + extra); }, 10000));
    spin(3 * 200);
    EXPECT_EQ(retries(), size_t(most + extra));

    // A row that connects gives its place up too.
    size_t connecting = 0;
    const auto among = [](const std::vector<size_t>& list, size_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    while (among(ended, connecting) || among(waiting, connecting))
        ++connecting;
    model->updateConnectionState(fleet[int(connecting)], ConnectionStatus::Connected);
    EXPECT_TRUE(waitUntil([&] { return retries() == size_t(most + extra + 1); }, 10000));
    spin(200);
    EXPECT_EQ(retries(), size_t(most + extra + 1));
    model.reset();
    settle();
}

// A fleet that went away together does not come knocking all at once: each
// row has its own place in the period.
TEST_F(StatusTest, TheRetriesOfAFleetAreSpreadOverThePeriod)
{
    constexpr int period = 800;
    model->setReconnectRetryPeriod(period);
    std::vector<std::unique_ptr<RecordingWrapper>> recorders;
    QStringList fleet;
    for (int octet : {0, 64, 128, 192}) {
        const QString at = QStringLiteral("127.0.48.%1").arg(octet);
        QStandardItem* item = model->createItem(at, QString(), 0, false);
        model->appendRow(item);
        recorders.push_back(std::make_unique<RecordingWrapper>());
        recorders.back()->setUrl(at);
        recorders.back()->failRetriesOf = model.get();
        lend(item, recorders.back().get());
        fleet << at;
    }
    for (const QString& at : fleet) {
        model->updateConnectionState(at, ConnectionStatus::Connected);
        model->updateConnectionState(at, ConnectionStatus::ConnectionError);
    }
    for (const auto& r : recorders)
        ASSERT_TRUE(r->waitForAttempts(1));
    for (const QString& at : fleet)
        model->updateConnectionState(at, ConnectionStatus::ConnectionError);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& r : recorders) {
                if (r->times().size() < 3)
                    return false;
            }
            return true;
        },
        10000));
    qint64 earliest = recorders.front()->times()[1];
    qint64 latest = earliest;
    for (const auto& r : recorders) {
        const std::vector<qint64> times = r->times();
        earliest = std::min(earliest, times[1]);
        latest = std::max(latest, times[1]);
        // A row's own retries come a period apart.
        EXPECT_GE(times[2] - times[1], period / 2);
    }
    EXPECT_GE(latest - earliest, period / 3);
    // The model goes before the wrappers it was lent.
    model.reset();
    settle();
}

TEST_F(StatusTest, ARebootMarkedWithTheEnumGetsTheLongerAttempt)
{
    entry->setData(QVariant::fromValue(DeviceListModel::RebootPending), Role::role_ReconnectionState);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    recorder.waitForAttempts(1);
    EXPECT_EQ(recorder.attempts(), std::vector<int>{50});
    entry->setData(QStringLiteral("garbage"), Role::role_ReconnectionState);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    EXPECT_EQ(recorder.attempts(), std::vector<int>{50});
    EXPECT_EQ(health(), QStringLiteral("Connection Error"));
}

TEST_F(StatusTest, RebootingClearsTheStatusAndKeepsItsText)
{
    model->updateStatus(address, 0, 1, 0);
    model->updateShutter(address, true, false, true);
    model->updateColourEnable(address, 2);
    model->updateUploadProgress(address, 40);
    model->updatePower(address, PowerStatus::Rebooting, true);
    for (int r : {Role::role_HealthString, Role::role_HealthColour, Role::role_ShutterString, Role::role_ShutterColour,
                  Role::role_ColourEnable, Role::role_UploadProgress})
        EXPECT_FALSE(entry->data(r).isValid()) << r;
    const QString rebooting = PowerStatus::toString(PowerStatus::Rebooting, true);
    ASSERT_TRUE(rebooting.contains(QStringLiteral("Rebooting")));
    EXPECT_EQ(entry->data(Role::role_PowerString).toString(), rebooting);

    model->updatePower(address, PowerStatus::On, true);
    EXPECT_EQ(entry->data(Role::role_PowerString).toString(), rebooting);
    EXPECT_EQ(entry->data(Role::role_CoolDownTime), QVariant(0));

    entry->setData(int(DeviceListModel::NotYetConnected), Role::role_ReconnectionState);
    model->updateConnectionState(address, ConnectionStatus::ConnectionError);
    model->updatePower(address, PowerStatus::On, true);
    EXPECT_EQ(entry->data(Role::role_PowerString).toString(), PowerStatus::toString(PowerStatus::On, true));
}

TEST_F(StatusTest, CoolDownIsAskedOnlyOfAConnectedWrapper)
{
    model->updatePower(address, PowerStatus::Cooldown, true);
    EXPECT_EQ(recorder.coolDownRequests, 0);
    recorder.setConnectionState(ConnectionStatus::Connected);
    model->updatePower(address, PowerStatus::Cooldown, true);
    EXPECT_EQ(recorder.coolDownRequests, 1);
    model->updatePower(address, -3, true);
    EXPECT_EQ(recorder.coolDownRequests, 2);
    model->updatePower(address, PowerStatus::Warmup, true);
    EXPECT_EQ(recorder.coolDownRequests, 2);
    EXPECT_EQ(entry->data(Role::role_CoolDownTime), QVariant(0));
}

TEST_F(StatusTest, SoftwareTextWaitsOnceAfterAConnectionWhileATransferRuns)
{
    entry->setData(1, Role::role_UpgradeStatus);
    entry->setData(QStringLiteral("Uploading Upgrade File"), Role::role_Software);
    model->updateConnectionState(address, ConnectionStatus::Connected);
    model->updateSoftware(address, QStringLiteral("V11.8"));
    EXPECT_EQ(entry->data(Role::role_Software).toString(), QStringLiteral("Uploading Upgrade File"));
    model->updateSoftware(address, QStringLiteral("Transferring File"));
    EXPECT_EQ(entry->data(Role::role_Software).toString(), QStringLiteral("Transferring File"));

    entry->setData(2, Role::role_UpgradeStatus);
    model->updateConnectionState(address, ConnectionStatus::Connected);
    model->updateSoftware(address, QStringLiteral("V12.0"));
    EXPECT_EQ(entry->data(Role::role_Software).toString(), QStringLiteral("V12.0"));
}

TEST_F(StatusTest, TestPatternTakesItsDetailsFromThePatternTable)
{
    model->updateTestPattern(address, 5);
    EXPECT_EQ(entry->data(Role::role_TestPatternDescription), QVariant(QStringLiteral("Black")));
    EXPECT_EQ(entry->data(Role::role_TestPatternFileName), QVariant(QStringLiteral("file:///thumbs/black.png")));
    // Not in the table (yet): the cell is emptied rather than left showing
    // the pattern before.
    model->updateTestPattern(address, 9);
    EXPECT_FALSE(entry->data(Role::role_TestPatternDescription).isValid());
    EXPECT_FALSE(entry->data(Role::role_TestPatternFileName).isValid());
    model->updateTestPattern(address, 5);
    EXPECT_EQ(entry->data(Role::role_TestPatternDescription), QVariant(QStringLiteral("Black")));
    model->updateTestPattern(address, 0);
    EXPECT_FALSE(entry->data(Role::role_TestPatternDescription).isValid());
    EXPECT_FALSE(entry->data(Role::role_TestPatternFileName).isValid());
}

TEST_F(StatusTest, ReportsForUnknownAddressesAreDropped)
{
    model->updateStatus(QStringLiteral("127.0.0.250"), 1, 1, 1);
    EXPECT_EQ(logged.containing(QStringLiteral("findItem: projector not found for  \"127.0.0.250\""),
                                QsLogging::ErrorLevel)
                  .size(),
              1u);
}

// A storm of reports from other threads: the row ends with each kind's last
// value, and the GUI thread applies far fewer updates than were sent. The
// row has its own wrapper but makes no connection attempt, which would set
// its health text of its own while the reports arrive; no report before the
// last reads as the last does, so the wait ends once the last has landed.
TEST_F(StatusTest, ReportsFromOtherThreadsArriveWithTheirLastValue)
{
    const QString at = QStringLiteral("127.0.60.2");
    QStandardItem* other = model->createItem(at, QString(), 0, false);
    model->appendRow(other);
    DravoCommandWrapper* real = model->sharedCommandWrapper(other).get();
    ASSERT_TRUE(real);

    int shutterUpdates = 0;
    QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) {
                         if (roles.contains(Role::role_ShutterString))
                             ++shutterUpdates;
                     });
    constexpr int threads = 4;
    constexpr int reports = 2000;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([real, at, t] {
            for (int i = 0; i < reports; ++i) {
                emit real->shutterChanged(at, i % 2 == 0, false, true);
                emit real->statusChanged(at, t, i + 1, 0);
            }
        });
    for (auto& sender : senders)
        sender.join();
    emit real->shutterChanged(at, false, true, true);
    emit real->statusChanged(at, 0, 0, 0);
    const QString lastShutter = ShutterStatus::toString(false, true, true);
    const QString lastHealth = HealthStatus::toString(0, 0, 0);
    const auto shutter = [&] { return other->data(Role::role_ShutterString).toString(); };
    const auto health = [&] { return other->data(Role::role_HealthString).toString(); };
    EXPECT_TRUE(waitUntil([&] { return shutter() == lastShutter && health() == lastHealth; }, 30000))
        << shutter().toStdString() << " / " << health().toStdString();
    EXPECT_LT(shutterUpdates, threads * reports / 10);
    EXPECT_GE(shutterUpdates, 1);
    EXPECT_EQ(real->getConnectionState(), ConnectionStatus::NotConnected) << "the row never tried to connect";
}

} // namespace
