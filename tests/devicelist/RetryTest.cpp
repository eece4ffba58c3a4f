// A row whose projector is away finds it again: whether the row was added
// while its projector was off or its link was lost, it keeps trying every
// period with a short attempt that leaves the row showing "Connection Error"
// (so its menu's Reconnect stays available), and connects once the projector
// answers. Real wrappers against fake projectors on 127.0.50.1-2 (port 3003).

#include "tests/devicelist/DeviceListTestSupport.h"

#include "app/status/ConnectionStatus.h"
#include "tests/support/FakeProjector.h"

#include <QHash>

using namespace DeviceListTest;
using Belvane::Testing::FakeProjector;

namespace {

constexpr int PERIOD_MS = 600;

class RetryTest : public ModelTest {
protected:
    void SetUp() override
    {
        // Long enough that a full attempt would be seen as "Connecting".
        preferences.connectionTimeout = 2;
        model->setReconnectRetryPeriod(PERIOD_MS);
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex&, const QVector<int>& roles) {
                             if (roles.isEmpty() || roles.contains(Role::role_HealthString))
                                 shown[from.data(Role::role_IPAddress).toString()]
                                     << from.data(Role::role_HealthString).toString();
                         });
    }

    int reconnectionState(const QString& address) const
    {
        return role(address, Role::role_ReconnectionState).toInt();
    }

    // The health texts each row showed, in order.
    QHash<QString, QStringList> shown;
};

TEST_F(RetryTest, ARowConnectsOnceItsProjectorAnswersAndShowsTheErrorMeanwhile)
{
    struct Case {
        const char* what;
        int octet;
        bool connectedFirst;
    };
    const Case cases[] = {
        {"added while its projector is off", 1, false},
        {"whose projector went away", 2, true},
    };
    const QString error = ConnectionStatus::toString(ConnectionStatus::ConnectionError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString address = QStringLiteral("127.0.50.%1").arg(c.octet);
        std::unique_ptr<FakeProjector> projector;
        if (c.connectedFirst) {
            projector = std::make_unique<FakeProjector>(address, 3003);
            ASSERT_TRUE(projector->isListening()) << "run the tests in a network namespace";
        }
        ASSERT_TRUE(model->addEntry(address));
        if (c.connectedFirst) {
            ASSERT_TRUE(waitUntil([&] { return reconnectionState(address) == DeviceListModel::Connected; }, 5000));
            projector->stopListening();
            projector->closeConnections();
        }
        // The first attempt (or the one immediate attempt after the loss) fails.
        ASSERT_TRUE(waitUntil(
            [&] {
                return role(address, Role::role_HealthString).toString() == error
                       && reconnectionState(address) != DeviceListModel::Connected;
            },
            10000));
        const int from = shown[address].size();

        // Several turns of the retries: the row shows the error all along.
        spin(4 * PERIOD_MS);
        const QStringList meanwhile = shown[address].mid(from);
        for (const QString& text : meanwhile)
            EXPECT_EQ(text, error);

        // The projector answers again: the row connects within a few turns.
        if (projector)
            ASSERT_TRUE(projector->startListening());
        else
            projector = std::make_unique<FakeProjector>(address, 3003);
        ASSERT_TRUE(projector->isListening());
        EXPECT_TRUE(waitUntil([&] { return reconnectionState(address) == DeviceListModel::Connected; },
                              3 * PERIOD_MS + 2000));
    }
    model.reset();
    settle();
}

} // namespace
