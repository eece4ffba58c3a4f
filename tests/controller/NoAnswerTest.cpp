// Projectors whose control service takes the connection but stops answering,
// while their network still answers ping: a row whose projector has sent
// nothing for the no-answer bound while requests waited takes the lost-link
// path (Connection Error, one immediate attempt, then the background
// retries, each with a new connection) and comes back once its projector
// answers again; a slow projector and an idle one stay connected; the log
// tells an outage once. Fake projectors on 127.52.0.1-9 (port 3003); the
// heartbeat pings them for real.

#include "app/controller/DeviceListController.h"
#include "app/devicelist/DeviceListModel.h"
#include "app/status/ConnectionStatus.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/devicelist/DeviceListTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QElapsedTimer>
#include <QStandardItem>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;
using ControllerTest::waitUntil;
using DeviceListTest::FixedPreferences;
using DeviceListTest::PatternTable;
using Role = IDeviceListModel::Role;

namespace {

constexpr int BOUND_MS = DravoCommandWrapper::NO_ANSWER_BOUND_MS;

// A projector that answers as a real one does, until told otherwise.
std::unique_ptr<FakeProjector> projectorAt(const QString& address)
{
    return ControllerTest::answeringProjector(address);
}

// Its control service hangs: it takes connections and reads, and answers nothing.
void hang(FakeProjector& projector)
{
    for (const char* method : {"control:addListener", "status:addListener", "removeAllListeners"})
        projector.on(method, Reply::silent());
    projector.setDefaultReply(Reply::silent());
}

void answerAgain(FakeProjector& projector)
{
    projector.on("control:addListener", Reply::result(true));
    projector.on("status:addListener", Reply::result(true));
    projector.on("removeAllListeners", Reply::result(true));
    projector.setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
}

class NoAnswer : public ::testing::Test {
protected:
    NoAnswer()
    {
        model = std::make_unique<DeviceListModel>(&preferences, &patterns);
        controller = std::make_unique<DeviceListController>(&preferences, model.get());
    }
    ~NoAnswer() override
    {
        controller.reset();
        model.reset();
        DeviceListTest::settle();
    }

    // Adds a row for the projector and records its wrapper's connection
    // errors and failed retries from the start.
    void add(const FakeProjector& projector)
    {
        const QString address = projector.address();
        ASSERT_TRUE(model->addEntry(address, false, 256));
        auto wrapper = model->sharedCommandWrapper(row(address));
        ASSERT_NE(wrapper, nullptr);
        ControllerTest::recordFailedAttempts(*wrapper, model.get(), errors);
    }
    void addConnected(const FakeProjector& projector)
    {
        add(projector);
        ASSERT_TRUE(waitUntil([&] { return connected(projector.address()); }, 20000));
    }
    QStandardItem* row(const QString& address) const
    {
        const auto hits = model->findItems(address, Qt::MatchExactly, 0);
        return hits.size() == 1 ? hits.first() : nullptr;
    }
    std::shared_ptr<DravoCommandWrapper> wrapperOf(const QString& address) const
    {
        return model->sharedCommandWrapper(row(address));
    }
    bool connected(const QString& address) const
    {
        QStandardItem* item = row(address);
        auto wrapper = item ? model->sharedCommandWrapper(item) : nullptr;
        return wrapper && wrapper->isConnected()
               && item->data(Role::role_ReconnectionState).toInt() == DeviceListModel::Connected;
    }
    QString health(const QString& address) const { return row(address)->data(Role::role_HealthString).toString(); }
    // The lines at Info and above (what the log shows by default) that name
    // address; all of them when it is empty.
    std::vector<LogCapture::Line> shownLines(const QString& address = QString()) const
    {
        std::vector<LogCapture::Line> found;
        for (const LogCapture::Line& line : logged.lines()) {
            if (line.level >= QsLogging::InfoLevel && line.text.contains(address))
                found.push_back(line);
        }
        return found;
    }
    static QString doesNotAnswer(const QString& address)
    {
        return QStringLiteral("Projector %1 does not answer").arg(address);
    }

    LogCapture logged;
    FixedPreferences preferences;
    PatternTable patterns;
    QStringList errors; // addresses, one per failed attempt
    std::unique_ptr<DeviceListModel> model;
    std::unique_ptr<DeviceListController> controller;
};

} // namespace

// Accepts from the start and never answers: after the bound the row is in
// error, the immediate attempt makes a second connection, and once that has
// heard nothing for the bound too the row shows Connection Error (Reconnect
// offered) and the background retries connect again.
TEST_F(NoAnswer, AProjectorThatAcceptsButNeverAnswersIsALostLinkTriedAgainWithNewConnections)
{
    model->setReconnectRetryPeriod(2000);
    auto projector = projectorAt(QStringLiteral("127.52.0.1"));
    ASSERT_TRUE(projector->isListening());
    hang(*projector);
    const QString address = projector->address();
    QElapsedTimer clock;
    clock.start();
    add(*projector);

    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, BOUND_MS + 20000));
    EXPECT_GE(clock.elapsed(), BOUND_MS - 1000);
    EXPECT_TRUE(waitUntil([&] { return projector->acceptedConnections() >= 2; })) << projector->acceptedConnections();
    // The immediate attempt hears nothing either: the row stays in error and
    // is tried again in the background, each time on a new connection.
    ASSERT_TRUE(waitUntil([&] { return errors.size() >= 2; }, BOUND_MS + 20000)) << errors.size();
    EXPECT_EQ(health(address), "Connection Error");
    EXPECT_FALSE(connected(address));
    EXPECT_TRUE(waitUntil([&] { return projector->acceptedConnections() >= 3; })) << projector->acceptedConnections();
    EXPECT_EQ(health(address), "Connection Error");
    EXPECT_EQ(logged.containing(doesNotAnswer(address), QsLogging::ErrorLevel).size(), 1u);
}

// Answers, stops answering while a request waits, answers again: the row
// goes to error and comes back by itself on its next connection; the outage
// is told by one line when it begins and one when it ends.
TEST_F(NoAnswer, AProjectorThatAnswersAgainComesBack)
{
    auto projector = projectorAt(QStringLiteral("127.52.0.2"));
    ASSERT_TRUE(projector->isListening());
    const QString address = projector->address();
    addConnected(*projector);

    hang(*projector);
    // The projector answers again as its silence is logged, on the thread
    // that finds it, before the program's next connection can ask anything:
    // that connection is answered from its first request.
    static FakeProjector* answersOnSilence = nullptr;
    static QString silenceLine;
    answersOnSilence = projector.get();
    silenceLine = doesNotAnswer(address);
    const QsLogging::DestinationPtr onSilence =
        QsLogging::DestinationFactory::MakeFunctorDestination([](const QString& message, QsLogging::Level) {
            if (answersOnSilence && message.contains(silenceLine))
                answerAgain(*std::exchange(answersOnSilence, nullptr));
        });
    QsLogging::Logger::instance().addDestination(onSilence);
    wrapperOf(address)->getCoolDownTime();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, BOUND_MS + 20000));
    ASSERT_TRUE(waitUntil([&] { return connected(address); }, BOUND_MS + 20000));
    QsLogging::Logger::instance().removeDestination(onSilence);
    EXPECT_EQ(projector->acceptedConnections(), 2);
    EXPECT_EQ(logged.containing(doesNotAnswer(address), QsLogging::ErrorLevel).size(), 1u);
    EXPECT_EQ(logged.containing(QStringLiteral("Projector %1 answers again").arg(address)).size(), 1u);
}

// A projector that answers every request 8 s late, and one that is never
// asked anything, stay connected beside one that answers nothing.
TEST_F(NoAnswer, OnlyTheProjectorThatAnswersNothingIsDropped)
{
    auto slow = projectorAt(QStringLiteral("127.52.0.3"));
    auto idle = projectorAt(QStringLiteral("127.52.0.4"));
    auto hung = projectorAt(QStringLiteral("127.52.0.5"));
    for (auto* projector : {slow.get(), idle.get(), hung.get()}) {
        ASSERT_TRUE(projector->isListening());
        addConnected(*projector);
    }
    slow->setDefaultReply(Reply::hold(Reply::result(Json::Value(Json::objectValue))));
    hang(*hung);

    // Requests to the slow and the hung one, one every 5 s, for longer than the bound.
    std::map<int, qint64> heldSince;
    QElapsedTimer clock;
    clock.start();
    qint64 nextAsk = 0;
    waitUntil(
        [&] {
            const qint64 now = clock.elapsed();
            if (now >= nextAsk) {
                wrapperOf(slow->address())->getCoolDownTime();
                if (auto wrapper = wrapperOf(hung->address()))
                    wrapper->getCoolDownTime();
                nextAsk = now + 5000;
            }
            for (int id : slow->heldIds()) {
                const qint64 since = heldSince.emplace(id, now).first->second;
                if (now - since >= 8000)
                    slow->releaseHeld({id});
            }
            return false;
        },
        BOUND_MS + 15000);
    EXPECT_GE(slow->requests("system:getCooldownTime").size(), 4u);
    EXPECT_EQ(errors, QStringList{hung->address()});
    EXPECT_TRUE(connected(slow->address()));
    EXPECT_TRUE(connected(idle->address()));
    EXPECT_EQ(slow->acceptedConnections(), 1);
    EXPECT_EQ(idle->acceptedConnections(), 1);
    EXPECT_TRUE(logged.containing(doesNotAnswer(slow->address())).empty());
}

// Silent projectors write one error when they stop answering; in the second
// minute, while their rows keep trying, at most two lines each.
TEST_F(NoAnswer, SilentProjectorsKeepTheLogReadable)
{
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int octet = 6; octet <= 9; ++octet) {
        projectors.push_back(projectorAt(QStringLiteral("127.52.0.%1").arg(octet)));
        ASSERT_TRUE(projectors.back()->isListening());
        hang(*projectors.back());
        add(*projectors.back());
    }
    QElapsedTimer clock;
    clock.start();
    waitUntil([] { return false; }, 60000);
    std::map<QString, size_t> firstMinute;
    for (const auto& projector : projectors)
        firstMinute[projector->address()] = shownLines(projector->address()).size();
    const size_t allFirstMinute = shownLines().size();
    waitUntil([] { return false; }, 60000);
    EXPECT_LE(shownLines().size() - allFirstMinute, 2 * projectors.size());
    for (const auto& projector : projectors) {
        const QString address = projector->address();
        SCOPED_TRACE(address.toStdString());
        const std::vector<LogCapture::Line> lines = shownLines(address);
        EXPECT_LE(lines.size() - firstMinute[address], 2u);
        EXPECT_EQ(logged.containing(doesNotAnswer(address), QsLogging::ErrorLevel).size(), 1u);
        size_t errorsLogged = 0;
        for (const LogCapture::Line& line : lines)
            errorsLogged += line.level >= QsLogging::ErrorLevel;
        // The projector stopped answering, and its row's one immediate
        // attempt failed.
        EXPECT_LE(errorsLogged, 2u);
        EXPECT_EQ(health(address), "Connection Error");
    }
}

// A projector whose control service hangs while a request waits: its row
// reads Connection Error as soon as the bound has passed, and at every look
// from then on, while the attempts behind it find the projector still
// silent, until the projector answers again; Reconnect is offered all the
// while.
TEST_F(NoAnswer, AHungProjectorReadsConnectionErrorAndOffersReconnectUntilItAnswers)
{
    model->setReconnectRetryPeriod(2000);
    auto projector = projectorAt(QStringLiteral("127.58.2.1"));
    ASSERT_TRUE(projector->isListening());
    const QString address = projector->address();
    addConnected(*projector);

    // The bound runs from the first request written after the projector
    // was last heard: at the latest, this one.
    hang(*projector);
    wrapperOf(address)->getCoolDownTime();
    ASSERT_TRUE(waitUntil([&] { return health(address) == "Connection Error"; }, BOUND_MS + 5000))
        << health(address).toStdString();

    // Looked at every few milliseconds: through the attempt that follows the
    // lost link and a retry, and on until the projector's answer brings the
    // row back.
    QStringList seen;
    int samples = 0;
    int offered = 0;
    const auto look = [&] {
        ++samples;
        const QString shown = health(address);
        if (!seen.contains(shown))
            seen.append(shown);
        offered += model->canReconnect(address) ? 1 : 0;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            look();
            return projector->acceptedConnections() >= 3;
        },
        BOUND_MS + 20000))
        << projector->acceptedConnections() << " connections";
    EXPECT_EQ(seen, QStringList{"Connection Error"});
    EXPECT_EQ(offered, samples);

    answerAgain(*projector);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Up to the moment the projector answers; its row follows.
            if (wrapperOf(address)->isConnected())
                return true;
            look();
            return false;
        },
        BOUND_MS + 20000));
    ASSERT_TRUE(waitUntil([&] { return connected(address); }));
    EXPECT_EQ(seen, QStringList{"Connection Error"});
    EXPECT_EQ(offered, samples);
    EXPECT_FALSE(model->canReconnect(address));
}
