// The serial-command link against the fake projector's serial port, and the
// demonstration link.

#include "ProjectorTestSupport.h"

#include "app/serial/FakeSerialCommunicator.h"
#include "app/serial/SerialCommunicator.h"
#include "app/wrapper/ProjectorInput.h"
#include "tests/support/LogCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

using namespace ProjectorTest;

namespace {

constexpr unsigned short SERIAL_PORT = 3002;

class SerialLink : public ::testing::Test {
protected:
    // The members are set up in the order they are declared, so address can read the projector
    // made just before it. The projector is found on a free address whose SERIAL_PORT + 1 (3003)
    // is open, and then opens this serial port beside it on that same address.
    SerialLink() : projector(projectorOnFreeAddress(SERIAL_PORT + 1)), address(projector->address())
    {
        // A serial port that fails to start is recorded as a failure and the fixture goes on, so
        // every later wait of the test fails on its own.
        EXPECT_TRUE(projector->startSerial(SERIAL_PORT));
        // The link starts unconnected; each test that needs it connected calls connectLink first,
        // since nothing in the constructor opens it.
        link = std::make_unique<SerialCommunicator>(address, SERIAL_PORT, nullptr);
        // The log is made on the test's thread, so its queued connections deliver only while this
        // thread runs its event loop in waitFor, waitForCount or waitUntil.
        log = std::make_unique<SignalLog>(link.get());
    }

    // The log goes first so signals the link emits while it is torn down find no receiver, then 20
    // ms of event processing lets deferred work run out before the projector is destroyed.
    ~SerialLink() override
    {
        log.reset();
        link.reset();
        waitUntil([] { return false; }, 20);
    }

    // Connected means three things in turn: the success signal, isConnected, and the projector's
    // side counting the open connection. The last wait makes sure sendSerialRaw has a connection
    // to write to. The log is then cleared so a test sees only its own lines.
    void connectLink()
    {
        link->establishConnection(0, 10000);
        ASSERT_TRUE(log->waitFor("successfullyEstablishedConnection " + address));
        ASSERT_TRUE(waitUntil([&] { return link->isConnected(); }, 10000));
        ASSERT_TRUE(projector->waitForOpenSerialConnections(1, 5000));
        log->clear();
    }

    std::unique_ptr<Belvane::Testing::FakeProjector> projector;
    QString address;
    std::unique_ptr<SerialCommunicator> link;
    std::unique_ptr<SignalLog> log;
};

} // namespace

TEST_F(SerialLink, SendsTheCommandsBytesAsTheyAreAndReturnsTheReply)
{
    // The fake answer wraps the upper-cased command as "(" + command + "!)" and ends it with a
    // NUL, so "abc" comes back as "(ABC!)" once the link drops the terminator.
    projector->onSerial([](const QByteArray& command) { return "(" + command.toUpper() + "!)" + QByteArray(1, '\0'); });
    connectLink();
    EXPECT_EQ(link->getCommandPort(), SERIAL_PORT);
    EXPECT_EQ(link->getIpAddress(), address);

    link->sendData(QStringLiteral("abc"));
    ASSERT_TRUE(log->waitFor("serialResponse " + address + " (ABC!)"));
    // serialReceived accumulates every byte since the connection, which is why the second check
    // below still begins with "abc".
    EXPECT_EQ(projector->serialReceived(), QByteArray("abc"));

    // The non-ASCII letter leaves the link as its UTF-8 bytes, as the accumulated bytes checked
    // below show.
    link->sendData(QStringLiteral("(NAM \"Projektør\")"));
    // waitForCount counts every line with the prefix, the first reply included, hence 2.
    ASSERT_TRUE(log->waitForCount("serialResponse", 2));
    EXPECT_EQ(projector->serialReceived(), QByteArray("abc(NAM \"Projekt\xc3\xb8r\")"));
}

// Each NUL ends a reply; what follows the last NUL of a read is one more.
// NULs that end nothing make no reply.
TEST_F(SerialLink, EachNulTerminatedPieceOfAReadIsAReplyOfItsOwn)
{
    connectLink();
    struct Case {
        const char* name;
        QByteArray chunk;
        QStringList replies;
    };
    // Trace of "an empty piece between two replies": the chunk splits at its NULs into "(A)", "",
    // "(C)" and nothing after the last NUL; empty pieces make no reply, so two lines remain. In
    // the last case 0xff and 0xfe are not UTF-8 and become U+FFFD, and the control byte 0x01 is
    // shown by its picture U+2401.
    const Case cases[] = {
        // Its line ends come as they were sent; every other control
        // character a projector sends is shown by its picture.
        {"no NUL at all, ending in CR LF", QByteArray("ACK PWR?\r\n"), {QStringLiteral("ACK PWR?\r\n")}},
        {"a reply of two lines", QByteArray("line 1\r\nline 2\r\n\0", 17),
         {QStringLiteral("line 1\r\nline 2\r\n")}},
        {"a NUL at the end", QByteArray("(PWR!001)\0", 10), {QStringLiteral("(PWR!001)")}},
        {"two replies in one read", QByteArray("(A)\0(B)\0", 8), {QStringLiteral("(A)"), QStringLiteral("(B)")}},
        {"a piece without NUL after a reply", QByteArray("A\0B", 3), {QStringLiteral("A"), QStringLiteral("B")}},
        {"an empty piece between two replies", QByteArray("(A)\0\0(C)\0", 9),
         {QStringLiteral("(A)"), QStringLiteral("(C)")}},
        {"a NUL first", QByteArray("\0(X)", 4), {QStringLiteral("(X)")}},
        {"a reply padded with 55 NULs", QByteArray("(PWR!001)") + QByteArray(56, '\0'), {QStringLiteral("(PWR!001)")}},
        {"bytes that are not UTF-8", QByteArray("\xff\xfe\x01\0", 4), {QString::fromUtf8("\uFFFD\uFFFD\u2401")}},
    };
    const QString prefix = "serialResponse " + address + " ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        // One write at a time, each read before the next goes out.
        projector->sendSerialRaw(c.chunk);
        ASSERT_TRUE(log->waitForCount("serialResponse", c.replies.size()));
        // After the expected count, 50 ms more of events let any extra reply arrive, so the
        // equality below would catch it.
        waitUntil([] { return false; }, 50);
        QStringList expected;
        for (const QString& reply : c.replies)
            expected << prefix + reply;
        EXPECT_EQ(log->lines(), expected);
    }
}

// The replies of one command, in one read or in many: the first hundred are
// handed on, the rest are counted in one error once they stop coming. The
// next command starts anew.
TEST_F(SerialLink, ACommandGivesItsFirstHundredRepliesAndOneCountOfTheRest)
{
    connectLink();
    struct Case {
        const char* name;
        std::vector<int> writes; // replies in each write of the projector
        int dropped;
    };
    // Trace of "250 replies in five writes": the first 100 replies, "(0)" to "(99)", become
    // serialResponse lines, and the other 150 are summed into one errorOccurred once the writes
    // stop.
    const Case cases[] = {
        {"150 replies in one read", {150}, 50},
        {"250 replies in five writes", {50, 50, 50, 50, 50}, 150},
        {"100 replies", {100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The replies come once the command is there.
        const int received = int(projector->serialReceived().size());
        link->sendData(QStringLiteral("(PWR?)"));
        ASSERT_TRUE(projector->waitForSerialReceived(received + 6, 5000));
        // The log is cleared only after the command is received, so the count restarts with this
        // command's replies.
        log->clear();
        // next runs across all writes of a case, numbering the replies from 0 so the first and
        // last delivered ones can be checked.
        int next = 0;
        for (const int count : c.writes) {
            QByteArray replies;
            for (int i = 0; i < count; ++i, ++next)
                replies += "(" + QByteArray::number(next) + ")" + QByteArray(1, '\0');
            projector->sendSerialRaw(replies);
        }
        ASSERT_TRUE(log->waitForCount("serialResponse", SerialCommunicator::MAX_REPLIES_PER_COMMAND));
        if (c.dropped > 0)
            ASSERT_TRUE(log->waitForCount("errorOccurred", 1));
        else
            waitUntil([] { return false; }, 2 * SerialCommunicator::DROPPED_REPORT_QUIET_MS + 200);
        const QStringList responses = log->starting("serialResponse");
        ASSERT_EQ(responses.size(), SerialCommunicator::MAX_REPLIES_PER_COMMAND);
        EXPECT_EQ(responses.first(), "serialResponse " + address + " (0)");
        EXPECT_EQ(responses.last(), "serialResponse " + address + " (99)");
        const QStringList errors = log->starting("errorOccurred");
        if (c.dropped > 0) {
            ASSERT_EQ(errors.size(), 1);
            // The flag after the address is false here, as for the demonstration link's send
            // error, while the connection errors further down carry true.
            EXPECT_EQ(log->lines().last(), "errorOccurred " + address + " false " + QString::number(c.dropped)
                                               + " more replies to one command were dropped (at most 100 are shown)");
        } else {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        }
    }
    // Dropping replies does not close the link.
    EXPECT_TRUE(link->isConnected());
}

TEST_F(SerialLink, AReplyInTwoReadsComesAsTwoResponsesAndNothingCarriesOver)
{
    connectLink();
    // "(PWR" has no NUL, so it is handed on at once as a reply of its own; the link does not hold
    // it back to join the next read.
    projector->sendSerialRaw(QByteArray("(PWR"));
    ASSERT_TRUE(log->waitForCount("serialResponse", 1));
    projector->sendSerialRaw(QByteArray("!001)\0", 6));
    ASSERT_TRUE(log->waitForCount("serialResponse", 2));
    const QString a = "serialResponse " + address + " ";
    EXPECT_EQ(log->lines(), QStringList({a + "(PWR", a + "!001)"}));
}

// A run without NUL is not held whole: its beginning is kept and the rest
// counted, so it comes as one reply cut to the bound, whose note tells the
// whole length, once no more of it comes (should it pause on the way, its
// pieces come as replies of their own, and their lengths add up the same).
TEST_F(SerialLink, FiveMebibytesWithoutNulComeCutToTheBoundWithTheirLengthAndAreNotKept)
{
    connectLink();
    // Five mebibytes of 'x' with no NUL anywhere.
    const int total = 5 * 1024 * 1024;
    projector->sendSerialRaw(QByteArray(total, 'x'));
    const QString prefix = "serialResponse " + address + " ";
    // Captures the whole length from a reply's cut note, the digits after "cut: ".
    const QRegularExpression cutNote(QStringLiteral("\u2026 \\[cut: (\\d+) bytes in all\\]$"));
    // Sums the bytes the replies stand for: a cut reply counts the length its note names, and any
    // other reply counts its visible text, which for ASCII 'x' is one byte per character.
    const auto accounted = [&] {
        qint64 bytes = 0;
        for (const QString& line : log->starting("serialResponse")) {
            const QRegularExpressionMatch cut = cutNote.match(line);
            bytes += cut.hasMatch() ? cut.captured(1).toLongLong() : line.size() - prefix.size();
        }
        return bytes;
    };
    // Waits up to 30 s until the replies account for all of the bytes.
    ASSERT_TRUE(waitUntil([&] { return accounted() >= total; }, 30000)) << accounted();
    EXPECT_EQ(accounted(), total);
    const QStringList replies = log->starting("serialResponse");
    // The first reply holds MAX_REPLY_LENGTH characters, then an ellipsis and the note naming all
    // 5242880 bytes.
    EXPECT_EQ(replies.first(), prefix + QString(ProjectorInput::MAX_REPLY_LENGTH, 'x')
                                   + QStringLiteral("\u2026 [cut: %1 bytes in all]").arg(total))
        << replies.first().right(60).toStdString();
    for (const QString& line : replies)
        EXPECT_LE(line.size() - prefix.size(), ProjectorInput::MAX_REPLY_LENGTH + 40);
    EXPECT_TRUE(log->starting("errorOccurred").isEmpty());
    // Nothing of them waits in the link: the next reply comes alone.
    link->sendData(QStringLiteral("(PWR?)"));
    // Nothing was sent earlier in this test, so 6 is the length of "(PWR?)" alone.
    ASSERT_TRUE(projector->waitForSerialReceived(6, 5000));
    const int before = int(log->starting("serialResponse").size());
    projector->sendSerialRaw(QByteArray("(OK)\0", 5));
    ASSERT_TRUE(log->waitForCount("serialResponse", before + 1));
    EXPECT_EQ(log->lines().last(), prefix + "(OK)");
    EXPECT_TRUE(link->isConnected());
}

// A run without NUL that outgrows a reply's bound ends at its NUL, in a later
// read, and at the next command or the link's loss when none comes.
TEST_F(SerialLink, ALongRunEndsAtItsNulOrAtTheNextCommandOrTheLinksLoss)
{
    connectLink();
    // Every run below is longer than REPLY_BYTES_KEPT, so each one is cut.
    const int kept = ProjectorInput::REPLY_BYTES_KEPT;
    const QString prefix = "serialResponse " + address + " ";
    // The %1 is filled with each run's whole length.
    const QString cut = QString(ProjectorInput::MAX_REPLY_LENGTH, 'y') + QStringLiteral("\u2026 [cut: %1 bytes in all]");

    // Its NUL comes in a later read, with a reply after it.
    projector->sendSerialRaw(QByteArray(kept + 1, 'y'));
    // The pause keeps the next write in a later read.
    waitUntil([] { return false; }, 100);
    // 99 more bytes and a NUL end a run of kept + 1 + 99 = kept + 100 bytes, and "(OK)" after it
    // is a reply of its own.
    projector->sendSerialRaw(QByteArray(99, 'y') + QByteArray("\0(OK)\0", 6));
    ASSERT_TRUE(log->waitForCount("serialResponse", 2));
    EXPECT_EQ(log->lines(), QStringList({prefix + cut.arg(kept + 100), prefix + "(OK)"}));

    // The next command ends it at once.
    log->clear();
    projector->sendSerialRaw(QByteArray(kept + 10, 'y'));
    waitUntil([] { return false; }, 100);
    // The command alone ends the pending run; the projector sends nothing more.
    link->sendData(QStringLiteral("(PWR?)"));
    ASSERT_TRUE(log->waitForCount("serialResponse", 1));
    EXPECT_EQ(log->lines(), QStringList({prefix + cut.arg(kept + 10)}));

    // The link's loss ends it.
    log->clear();
    projector->sendSerialRaw(QByteArray(kept + 20, 'y'));
    waitUntil([] { return false; }, 100);
    // Closing from the projector's side ends the run, and its reply comes before the
    // lostConnection line.
    projector->closeSerialConnections();
    ASSERT_TRUE(log->waitFor("lostConnection " + address + " false"));
    EXPECT_EQ(log->lines(), QStringList({prefix + cut.arg(kept + 20), "lostConnection " + address + " false"}));
}

TEST_F(SerialLink, ADeliberateDisconnectionSaysSoAndAnUnexpectedOneDoesNot)
{
    connectLink();
    // A disconnection asked for by the link is reported with true.
    link->disconnectClientFromHost();
    ASSERT_TRUE(log->waitFor("lostConnection " + address + " true"));
    EXPECT_FALSE(link->isConnected());
    EXPECT_TRUE(projector->waitForOpenSerialConnections(0, 5000));

    log->clear();
    // The same link object connects again after a disconnection.
    connectLink();
    projector->closeSerialConnections();
    ASSERT_TRUE(log->waitFor("lostConnection " + address + " false"));
    EXPECT_FALSE(link->isConnected());
    // connectLink cleared the log, so this one line is the only loss reported.
    EXPECT_EQ(log->starting("lostConnection").size(), 1);
}

TEST_F(SerialLink, ASecondConnectionRequestKeepsTheConnectionThatStands)
{
    projector->onSerial([](const QByteArray&) { return QByteArray("(OK)\0", 5); });
    connectLink();
    // A request made while already connected leaves the socket that stands, and the command that
    // follows goes out on it.
    link->establishConnection(0, 10000);
    link->sendData(QStringLiteral("(X)"));
    ASSERT_TRUE(log->waitFor("serialResponse " + address + " (OK)"));
    EXPECT_EQ(projector->openSerialConnections(), 1);
    // connectLink cleared its own success line, so an empty list means the second request emitted
    // nothing.
    EXPECT_TRUE(log->starting("successfullyEstablishedConnection").isEmpty());
}

TEST_F(SerialLink, AFailedConnectionIsAConnectionError)
{
    QString nobody = QStringLiteral("127.0.0.198"); // nothing listens there
    SerialCommunicator lonely(nobody, SERIAL_PORT, nullptr);
    SignalLog lonelyLog(&lonely);
    // The capture starts before the attempt so the failure's log line is caught.
    LogCapture capture;
    lonely.establishConnection(1, 10000);
    // true marks a connection error; the matching log line reads "within 1s" for this call.
    ASSERT_TRUE(lonelyLog.waitForCount("errorOccurred 127.0.0.198 true", 1, 10000));
    EXPECT_FALSE(lonely.isConnected());
    EXPECT_EQ(capture.containing("Failed to establish a serial connection to 127.0.0.198:3002 within 1s. Error: ",
                                 QsLogging::ErrorLevel)
                  .size(),
              1u);
}

TEST_F(SerialLink, AnAddressThatIsNotIpv4NeverReachesASocket)
{
    // A host name, an address with a trailing space, and one with text after it: none of them is a
    // bare dotted IPv4 address.
    for (QString bad : {QStringLiteral("localhost"), address + " ", QStringLiteral("127.0.0.1;reboot")}) {
        SCOPED_TRACE(bad.toStdString());
        SerialCommunicator refused(bad, SERIAL_PORT, nullptr);
        SignalLog refusedLog(&refused);
        refused.establishConnection(1, 10000);
        ASSERT_TRUE(refusedLog.waitForCount("errorOccurred", 1, 10000));
        waitUntil([] { return false; }, 50);
        // The single line shows the refusal, with no attempt in between.
        EXPECT_EQ(refusedLog.lines(), QStringList({"errorOccurred " + bad + " true Not an IPv4 address"}));
    }
    // None of the refused addresses reached the projector.
    EXPECT_EQ(projector->openSerialConnections(), 0);
}

TEST(DemonstrationSerialLink, AnswersByTheEndOfItsAddress)
{
    struct Case {
        QString address;
        QStringList afterConnect;
        QStringList afterSend;
    };
    // The last part of the address chooses the behaviour: one ending in 200 fails to connect, one
    // ending in 100 fails to send, and any other connects and answers. The answer upper-cases the
    // command and turns '?' into '!', so "(pwr?über?)" becomes "(PWR!ÜBER!)".
    const Case cases[] = {
        // Sending does not look at the connection; the caller does.
        {"255.255.255.200",
         {"errorOccurred 255.255.255.200 true Simulated Connection Error"},
         {"serialResponse 255.255.255.200 (PWR!ÜBER!)"}},
        {"255.255.255.100",
         {"successfullyEstablishedConnection 255.255.255.100"},
         {"errorOccurred 255.255.255.100 false Simulated Send Error"}},
        {"255.255.255.7",
         {"successfullyEstablishedConnection 255.255.255.7"},
         {"serialResponse 255.255.255.7 (PWR!ÜBER!)"}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        LogCapture capture;
        FakeSerialCommunicator link(c.address, 3002, nullptr);
        SignalLog log(&link);
        link.establishConnection(0, 0);
        // The wait only stops once enough lines have come; the comparison below judges them.
        waitUntil([&] { return log.lines().size() >= c.afterConnect.size(); }, 10000);
        EXPECT_EQ(log.lines(), c.afterConnect);
        log.clear();
        if (link.isConnected())
            link.establishConnection(0, 0); // a connected link stays as it is
        link.sendData(QStringLiteral("(pwr?über?)"));
        waitUntil([&] { return log.lines().size() >= c.afterSend.size(); }, 10000);
        EXPECT_EQ(log.lines(), c.afterSend);
        if (c.address.endsWith("200")) {
            // The failed connection is also logged once, and there is no connection to close, so
            // the case ends here.
            EXPECT_EQ(capture.containing("within 500s. Error: Simulated Connection Error").size(), 1u);
            continue;
        }
        log.clear();
        link.disconnectClientFromHost();
        // The second disconnection of a closed link adds no line, as the single lostConnection
        // below shows.
        link.disconnectClientFromHost();
        waitUntil([&] { return !log.lines().isEmpty(); }, 10000);
        EXPECT_EQ(log.lines(), QStringList({"lostConnection " + c.address + " true"}));
        EXPECT_FALSE(link.isConnected());
    }
}

// The demonstration link's answer is bounded as a projector's reply is.
TEST(DemonstrationSerialLink, BoundsALongAnswerAsAProjectorsReply)
{
    QString address = QStringLiteral("255.255.255.7");
    FakeSerialCommunicator link(address, 3002, nullptr);
    SignalLog log(&link);
    link.establishConnection(0, 0);
    log.clear();
    // 1000 characters over the bound, so the answer must be cut.
    const int length = ProjectorInput::MAX_REPLY_LENGTH + 1000;
    link.sendData(QString(length, 'q'));
    waitUntil([&] { return !log.lines().isEmpty(); }, 10000);
    // The answer is upper-cased like any other, cut to MAX_REPLY_LENGTH, and its note names all of
    // the length.
    EXPECT_EQ(log.lines(), QStringList({"serialResponse " + address + " " + QString(ProjectorInput::MAX_REPLY_LENGTH, 'Q')
                                        + QStringLiteral("\u2026 [cut: %1 bytes in all]").arg(length)}));
}
