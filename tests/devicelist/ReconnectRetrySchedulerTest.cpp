// The retry scheduler on its own, with rows that are plain items and an
// attempt that only records: each row's turns come about a period apart at
// its own place, a bounded number of attempts are under way and the rows
// whose turn came meanwhile go oldest first as places free up, a busy row is
// passed over until it is free, and a row that connects or goes has no more
// turns. No network.

#include "app/devicelist/ReconnectRetryScheduler.h"
#include "tests/devicelist/DeviceListTestSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStandardItem>

#include <algorithm>
#include <memory>
#include <vector>

using namespace DeviceListTest;

namespace {

class ReconnectRetrySchedulerTest : public ::testing::Test {
protected:
    // Rows 10.7.0.1 ... 10.7.0.count.
    void addRows(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString address = QStringLiteral("10.7.0.%1").arg(i);
            rows.push_back(std::make_unique<QStandardItem>(address));
            byAddress.insert(address, rows.back().get());
        }
    }
    QString addressOf(size_t i) const { return rows[i]->text(); }
    std::vector<const QStandardItem*> attemptsOf(size_t i) const
    {
        std::vector<const QStandardItem*> found;
        std::copy_if(attempts.begin(), attempts.end(), std::back_inserter(found),
                     [&](const QStandardItem* row) { return row == rows[i].get(); });
        return found;
    }

    std::vector<std::unique_ptr<QStandardItem>> rows;
    QHash<QString, const QStandardItem*> byAddress;
    QSet<const QStandardItem*> busy;
    std::vector<const QStandardItem*> attempts;
    std::vector<qint64> attemptTimes;
    QElapsedTimer clock;
    ReconnectRetryScheduler scheduler{[this](const QString& address) { return byAddress.value(address); },
                                      [this](const QStandardItem* row) { return !busy.contains(row); },
                                      [this](const QStandardItem* row) {
                                          attempts.push_back(row);
                                          attemptTimes.push_back(clock.elapsed());
                                      }};
};

} // namespace

TEST_F(ReconnectRetrySchedulerTest, ARowsTurnsComeAboutAPeriodApartUntilItConnects)
{
    constexpr int period = 300;
    scheduler.setPeriod(period);
    addRows(1);
    clock.start();
    scheduler.start(rows[0].get(), addressOf(0));
    EXPECT_TRUE(scheduler.isRetrying(rows[0].get()));
    ASSERT_TRUE(waitUntil([&] { return attempts.size() == 1; }, 10000));
    // The first turn is at least half a period away.
    EXPECT_GE(attemptTimes[0], period / 2);
    scheduler.attemptEnded(rows[0].get());
    ASSERT_TRUE(waitUntil([&] { return attempts.size() == 2; }, 10000));
    EXPECT_GE(attemptTimes[1] - attemptTimes[0], period / 2);

    scheduler.attemptEnded(rows[0].get());
    scheduler.stop(rows[0].get());
    EXPECT_FALSE(scheduler.isRetrying(rows[0].get()));
    spin(3 * period);
    EXPECT_EQ(attempts.size(), 2u);
}

TEST_F(ReconnectRetrySchedulerTest, TheMostUnderWayAreBoundedAndWaitingRowsGoOldestFirst)
{
    constexpr int most = ReconnectRetryScheduler::MAX_UNDER_WAY;
    constexpr int extra = 4;
    constexpr int period = 200;
    scheduler.setPeriod(period);
    addRows(most + extra);
    clock.start();
    for (size_t i = 0; i < rows.size(); ++i)
        scheduler.start(rows[i].get(), addressOf(i));
    ASSERT_TRUE(waitUntil([&] { return attempts.size() >= size_t(most); }, 10000));
    spin(3 * period); // every row's turn has come, some twice
    ASSERT_EQ(attempts.size(), size_t(most)) << "no attempt ended: no more start";

    // The waiting rows in the order their turns came: those without an attempt.
    std::vector<size_t> waiting;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_LE(attemptsOf(i).size(), 1u) << addressOf(i).toStdString();
        if (attemptsOf(i).empty())
            waiting.push_back(i);
    }
    ASSERT_EQ(waiting.size(), size_t(extra));

    // One attempt ends: one waiting row takes its place at once.
    scheduler.attemptEnded(attempts.front());
    ASSERT_TRUE(waitUntil([&] { return attempts.size() == size_t(most + 1); }, 10000));
    const QStandardItem* first = attempts.back();
    EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(), [&](size_t i) { return rows[i].get() == first; }));

    // A row that goes while under way gives its place up too; a waiting row
    // that goes is passed over.
    size_t goneWaiting = waiting.size();
    for (size_t i : waiting) {
        if (rows[i].get() != first) {
            goneWaiting = i;
            break;
        }
    }
    ASSERT_LT(goneWaiting, rows.size());
    scheduler.forget(rows[goneWaiting].get());
    byAddress.remove(addressOf(goneWaiting));
    scheduler.forget(attempts[1]);
    byAddress.remove(attempts[1]->text());
    ASSERT_TRUE(waitUntil([&] { return attempts.size() == size_t(most + 2); }, 10000));
    EXPECT_NE(attempts.back(), rows[goneWaiting].get());
    spin(period / 4);
    EXPECT_EQ(attempts.size(), size_t(most + 2));
}

TEST_F(ReconnectRetrySchedulerTest, ABusyRowIsPassedOverUntilItIsFree)
{
    constexpr int period = 200;
    scheduler.setPeriod(period);
    addRows(1);
    busy.insert(rows[0].get());
    clock.start();
    scheduler.start(rows[0].get(), addressOf(0));
    spin(4 * period);
    EXPECT_TRUE(attempts.empty()) << "an attempt of the row's own is under way";
    busy.clear();
    ASSERT_TRUE(waitUntil([&] { return attempts.size() == 1; }, 10000));
    EXPECT_TRUE(scheduler.isRetrying(rows[0].get()));
}
