// The fake projector's hold on its address: tests that stop a projector
// listening, to see a connection refused, run beside tests that pick the
// first loopback address free; the stopped projector's address must not be
// picked meanwhile, or the refused connection reaches another test's
// projector.

#include "tests/support/FakeProjector.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using Belvane::Testing::FakeProjector;

namespace {

const QString ADDRESS = QStringLiteral("127.0.61.1");
constexpr unsigned short PORT = 3003;

// How a connection to the address ends: true when it is accepted.
bool connects()
{
    QTcpSocket socket;
    socket.connectToHost(ADDRESS, PORT);
    const bool connected = socket.waitForConnected(20000);
    if (!connected)
        EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError) << socket.errorString().toStdString();
    return connected;
}

} // namespace

TEST(FakeProjectorAddress, AStoppedProjectorKeepsItsAddressUntilItGoes)
{
    auto first = std::make_unique<FakeProjector>(ADDRESS, PORT);
    ASSERT_TRUE(first->isListening());
    // Taken while the first listens.
    EXPECT_FALSE(FakeProjector(ADDRESS, PORT).isListening());

    first->stopListening();
    {
        FakeProjector second(ADDRESS, PORT);
        EXPECT_FALSE(second.isListening());
        EXPECT_FALSE(connects());
    }

    ASSERT_TRUE(first->startListening());
    EXPECT_TRUE(connects());

    first.reset();
    FakeProjector third(ADDRESS, PORT);
    EXPECT_TRUE(third.isListening());
    EXPECT_TRUE(connects());
}
