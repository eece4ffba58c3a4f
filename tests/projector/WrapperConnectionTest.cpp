// The command wrapper's connection: its states, the ten watches it registers
// once the connection stands, and the notifications it turns into signals.

#include "ProjectorTestSupport.h"

#include "platform/system/Ipv4Address.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using Belvane::Testing::Reply;
using namespace ProjectorTest;

namespace {

// Parses the text with the shared json helper; the separate name only marks these values as the
// expected parameters of a request.
Json::Value params(const std::string& text)
{
    return json(text);
}

// Adds nothing to WrapperTest; the fixtures below derive from it only to group the tests by topic,
// sharing WrapperTest's projector, wrapper, address and log.
class WrapperConnection : public WrapperTest {
};

class WrapperConnectsAndWatches : public WrapperConnection {
protected:
};

class WrapperNotifications : public WrapperConnection {
protected:

    // Connecting and waiting for the watches first means every later notification finds its
    // listener registered; clearing the log then drops the connection-state and version lines, so
    // each test sees only the signals of its own notifications.
    void SetUp() override
    {
        connectWrapper();
        ASSERT_TRUE(waitForWatches());
        log->clear();
    }

    // Builds the object by joining text: the code is put in quotes and the members go in as
    // written, so callers pass quoted members such as "\"value\":1", giving
    // {"code":"PWR","value":1}. The code is not escaped, so it must hold no quote.
    void notify(const std::string& code, const std::string& members)
    {
        projector->notify("control:notify", json("{\"code\":\"" + code + "\"," + members + "}"));
    }

    // A notification whose signal arrives after every earlier one, so that
    // nothing more can come from those.
    void settle()
    {
        notify("ADR", "\"value\":999");
        // The id 999 is sent by no test's own notifications, so its line can serve as the end
        // marker for linesBefore.
        ASSERT_TRUE(log->waitFor("idChanged " + address + " 999"));
    }

    // Returns the lines up to, not including, the first line equal to the marker, or every line if
    // the marker never came.
    QStringList linesBefore(const QString& marker)
    {
        QStringList out;
        for (const QString& line : log->lines()) {
            if (line == marker)
                break;
            out << line;
        }
        return out;
    }
};

class WrapperStates : public WrapperConnection {
protected:
};

class WrapperRefusesAddresses : public WrapperConnection {
protected:
};

} // namespace

TEST_F(WrapperConnectsAndWatches, RegistersTheTenWatchesWithSendNowAndAsksForTheVersion)
{
    // The answer carries non-ASCII text, so the softwareChanged line also checks that the version
    // is passed on unchanged.
    projector->on("status:getItem", Reply::result(json(R"([{"idx":0,"value":"4.2.1 ünï"}])")));
    connectWrapper();
    ASSERT_TRUE(waitForWatches());
    // The version is asked for once the connection stands, so its answer
    // comes after the states, however soon it arrives.
    ASSERT_TRUE(log->waitFor("softwareChanged " + address + " 4.2.1 ünï"));
    // An exact comparison, so any further signal caused by the registrations would fail the test.
    EXPECT_EQ(log->lines(), QStringList({"connectionStateChanged " + address + " Connecting",
                                         "connectionStateChanged " + address + " Connected",
                                         "softwareChanged " + address + " 4.2.1 ünï"}));

    // The ten registrations run side by side, so their order on the wire is free.
    std::vector<Request> expected = {
        {"control:addListener", params(R"({"code":"ITP","sendNow":true})")},
        {"control:addListener", params(R"({"code":"CLE","sendNow":true})")},
        {"control:addListener", params(R"({"code":"PWR","sendNow":true})")},
        {"control:addListener", params(R"({"code":"PWR","sendNow":true})")},
        {"control:addListener", params(R"({"code":"SHU","sendNow":true})")},
        {"control:addListener", params(R"({"code":"SHU","sendNow":true})")},
        {"control:addListener", params(R"({"code":"ADR","sendNow":true})")},
        {"control:addListener", params(R"({"code":"NET+HOST","sendNow":true})")},
        {"status:addListener", params(R"({"notifyMethod":"status:notifyAlarms","sendNow":true})")},
        {"control:addListener", params(R"({"code":"ITP","sendNow":true})")},
    };
    // The expected list holds PWR, SHU and ITP twice each; sorting keeps duplicates, so comparing
    // the sorted vectors checks how often each registration was sent as well as its content.
    std::vector<Request> received = requestsOf({"control:addListener", "status:addListener"});
    // Any consistent total order will do here, since it only brings both vectors into the same
    // order; joining the method with the styled JSON gives one.
    auto byText = [](const Request& a, const Request& b) {
        return a.method + a.params.toStyledString() < b.method + b.params.toStyledString();
    };
    std::sort(expected.begin(), expected.end(), byText);
    std::sort(received.begin(), received.end(), byText);
    EXPECT_EQ(received, expected);

    // Exactly one version query, with parameters ["VERS",0], and no repeats.
    EXPECT_EQ(requestsOf({"status:getItem"}),
              std::vector<Request>({{"status:getItem", params(R"(["VERS",0])")}}));
}

TEST_F(WrapperConnectsAndWatches, AFailedRegistrationIsLoggedAndTheOthersStillHappen)
{
    // Both SHU registrations get this error, one error log line each, which is why the wait below
    // asks for at least two.
    projector->on("control:addListener", "SHU", Reply::error(-32000, "no shutter here"));
    LogCapture capture;
    connectWrapper();
    auto codes = [&] {
        std::map<std::string, int> count;
        for (const Request& request : requestsOf({"control:addListener"}))
            ++count[request.params["code"].asString()];
        return count;
    };
    // ITP is left out of these counts; SHU keeps its count of 2 although both of its registrations
    // fail.
    const std::map<std::string, int> basic = {{"SHU", 2}, {"PWR", 2}, {"ADR", 1}, {"NET+HOST", 1}, {"CLE", 1}};
    // Waits until each code has reached at least its count; the exact check afterwards then shows
    // that a failed registration is not sent again and the others are not repeated.
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto now = codes();
            return std::all_of(basic.begin(), basic.end(), [&](const auto& entry) {
                const auto found = now.find(entry.first);
                return found != now.end() && found->second >= entry.second;
            });
        },
        10000));
    EXPECT_TRUE(waitUntil([&] { return capture.containing("no shutter here", QsLogging::ErrorLevel).size() >= 2; },
                          10000));
    for (const auto& entry : basic)
        EXPECT_EQ(codes()[entry.first], entry.second) << entry.first;
}

TEST_F(WrapperNotifications, BecomeSignalsWithTheAddressFirst)
{
    notify("PWR", "\"value\":1");
    notify("PWR", "\"enabled\":true");
    notify("PWR", "\"enabled\":true"); // a repeated flag still counts
    notify("SHU", "\"value\":true");
    notify("SHU", "\"enabled\":true");
    notify("SHU", "\"enabled\":true"); // a repeated shutter flag does not
    notify("ADR", "\"value\":7");
    notify("CLE", "\"value\":2");
    projector->notify("control:notify", json(R"({"code":"NET+HOST","value":"Projektør Ω-東京"})"));
    settle();
    // Each signal carries the wrapper's stored state: the enabled flag of PWR comes with the value
    // 1 from the earlier notification, giving "1 true". The shutter's second field stays false, as
    // no alarm has set the fault.
    EXPECT_EQ(linesBefore("idChanged " + address + " 999"),
              QStringList({
                  "powerChanged " + address + " 1 false",
                  "powerChanged " + address + " 1 true",
                  "powerChanged " + address + " 1 true",
                  "shutterChanged " + address + " true false false",
                  "shutterChanged " + address + " true false true",
                  "idChanged " + address + " 7",
                  "colourEnableChanged " + address + " 2",
                  "nameChanged " + address + " Projektør Ω-東京",
              }));
}

TEST_F(WrapperNotifications, OfTheServiceWatchesBecomeSignals)
{
    notify("ITP", "\"value\":5");
    projector->notify("control:notify",
                     json(R"({"code":"ITP","list":[{"idx":1,"text":"Grid"},{"idx":5,"text":"Ramp"}]})"));
    settle();
    EXPECT_EQ(linesBefore("idChanged " + address + " 999"),
              QStringList({"testPatternChanged " + address + " 5",
                           "testPatternListChanged " + address + " 1:Grid,5:Ramp"}));
}

TEST_F(WrapperNotifications, LongTextsAndListsAreCutBeforeTheyLeaveTheWrapper)
{
    LogCapture capture;
    QString name;
    std::vector<PropertiesItem> patterns;
    // Used as the context of both connections; declared after name and patterns, it is destroyed
    // before them, so the lambdas cannot write to locals that have gone.
    QObject guard;
    QObject::connect(wrapper.get(), &DravoCommandWrapper::nameChanged, &guard,
                     [&](QString, QString value) { name = value; });
    QObject::connect(wrapper.get(), &DravoCommandWrapper::testPatternListChanged, &guard,
                     [&](QString, std::vector<PropertiesItem> value) { patterns = std::move(value); });

    Json::Value host;
    host["code"] = "NET+HOST";
    // 1 << 20 is 1,048,576 characters, far above the limit; the log check below expects 256.
    host["value"] = std::string(1 << 20, 'n');
    Json::Value list;
    list["code"] = "ITP";
    Json::Value& items = list["list"];
    // 20,000 entries with idx 0 to 19,999; the checks below expect the first MAX_LIST_LENGTH of
    // them kept, so with 1,024 the last idx is 1,023.
    for (int i = 0; i < 20000; ++i) {
        Json::Value item;
        item["idx"] = i;
        item["text"] = "Pattern " + std::to_string(i);
        items.append(item);
    }
    projector->notify("control:notify", host);
    projector->notify("control:notify", list);
    projector->notify("control:notify", host); // the same again: no second log line
    // The long list takes its time to parse (minutes under the sanitizers).
    ASSERT_TRUE(waitUntil([&] { return !patterns.empty(); }, 120000));
    settle();

    EXPECT_EQ(name, QString(ProjectorInput::MAX_TEXT_LENGTH, 'n'));
    ASSERT_EQ(patterns.size(), size_t(ProjectorInput::MAX_LIST_LENGTH));
    EXPECT_EQ(patterns.back().idx, ProjectorInput::MAX_LIST_LENGTH - 1);
    // Exactly one line although the long host name came twice, so an identical cut is not logged
    // again.
    EXPECT_EQ(capture.containing("Host name from " + address + " cut to 256 characters").size(), 1u);
    EXPECT_EQ(capture.containing("Test pattern list from " + address + " cut to 1024 entries").size(), 1u);
}

TEST_F(WrapperNotifications, StatusAlarmsAreCountedAndSetTheShutterFault)
{
    struct Case {
        const char* alarms;
        QStringList lines;
    };
    const QString a = address;
    // The cases run in order on one wrapper and build on each other: the second expects the fault
    // that the first set, and the third clears it.
    const Case cases[] = {
        // Two items 58 of "SYST" set the fault once.
        {R"([{"idx":58,"group":"SYST","status":2},{"idx":58,"group":"SYST","status":1},{"idx":3,"status":3}])",
         {"shutterChanged " + a + " false true false", "statusChanged " + a + " 1 1 1"}},
        // The fault stays: no shutter signal.
        {R"([{"idx":58,"group":"SYST","status":2},{"idx":9,"status":7}])", {"statusChanged " + a + " 0 1 0"}},
        // Lower-case group or another item: no fault, so it clears.
        {R"([{"idx":58,"group":"syst","status":1},{"idx":57,"group":"SYST","status":1}])",
         {"shutterChanged " + a + " false false false", "statusChanged " + a + " 2 0 0"}},
        // An empty list still reports its counts.
        {R"([])", {"statusChanged " + a + " 0 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alarms);
        // Cleared per case, so only this case's lines are compared.
        log->clear();
        projector->notify("status:notifyAlarms", json(c.alarms));
        settle();
        EXPECT_EQ(linesBefore("idChanged " + address + " 999"), c.lines);
    }
}

TEST_F(WrapperNotifications, ChangeNothingWhileTheWrapperIsNotConnected)
{
    for (auto state : {ConnectionStatus::ConnectionError, ConnectionStatus::NotConnected,
                       ConnectionStatus::Connecting}) {
        SCOPED_TRACE(int(state));
        LogCapture capture;
        // Sets the state directly; the connection itself stays up, so the notifications still
        // reach the wrapper and only the state check can drop them.
        wrapper->setConnectionState(state);
        notify("PWR", "\"value\":1");
        notify("SHU", "\"enabled\":true");
        notify("ADR", "\"value\":3");
        // Messages are handled one after another: once the watch of a later
        // message fires, the listeners of these three have returned (a
        // watch's firing line comes before its own listener runs).
        notify("NET+HOST", "\"value\":\"later\"");
        ASSERT_TRUE(waitUntil([&] { return !capture.containing("Firing watch handler for: NET+HOST").empty(); }, 10000));
        // Connected again before settle, because the ADR notification of settle must produce its
        // signal.
        wrapper->setConnectionState(ConnectionStatus::Connected);
        settle();
        EXPECT_TRUE(log->starting("powerChanged").isEmpty());
        EXPECT_TRUE(log->starting("shutterChanged").isEmpty());
        // The id 3 never showed, while the 999 of settle did.
        EXPECT_FALSE(log->lines().contains("idChanged " + address + " 3"));
        log->clear();
    }
}

TEST_F(WrapperStates, TwoAttemptsWithoutAProjectorGiveOneConnectingAndOneError)
{
    makeWrapper(false);
    wrapper->setUrl(QStringLiteral("127.0.0.199")); // nothing listens there
    wrapper->establishConnection(1);
    wrapper->establishConnection(1); // replaces the first attempt
    ASSERT_TRUE(log->waitFor("connectionStateChanged 127.0.0.199 ConnectionError", 15000));
    // A second failure report leaves the state alone.
    wrapper->establishConnection(1);
    wrapper->setConnectionState(ConnectionStatus::ConnectionError);
    // After the third attempt's Connecting, the direct ConnectionError gives the fourth line; when
    // that attempt's own failure arrives later, the state is already ConnectionError and, as only
    // changes are signalled, it adds no line.
    ASSERT_TRUE(waitUntil([&] { return log->lines().size() >= 4; }, 15000));
    // A predicate that is never true turns this into a fixed 1,500 ms pause; its result is
    // ignored.
    waitUntil([] { return false; }, 1500); // the replaced attempt's own end would come now
    EXPECT_EQ(log->lines(), QStringList({"connectionStateChanged 127.0.0.199 Connecting",
                                         "connectionStateChanged 127.0.0.199 ConnectionError",
                                         "connectionStateChanged 127.0.0.199 Connecting",
                                         "connectionStateChanged 127.0.0.199 ConnectionError"}));
    EXPECT_FALSE(wrapper->isConnected());
}

// Setting NotConnected again at the start and repeating Connected both match the current state, so
// exactly one line is expected.
TEST_F(WrapperStates, SetConnectionStateSignalsOnlyChanges)
{
    makeWrapper(false);
    EXPECT_EQ(wrapper->getConnectionState(), ConnectionStatus::NotConnected);
    wrapper->setConnectionState(ConnectionStatus::NotConnected);
    wrapper->setConnectionState(ConnectionStatus::Connected);
    wrapper->setConnectionState(ConnectionStatus::Connected);
    EXPECT_TRUE(wrapper->isConnected());
    ASSERT_TRUE(waitUntil([&] { return !log->lines().isEmpty(); }, 10000));
    EXPECT_EQ(log->lines(), QStringList({"connectionStateChanged " + address + " Connected"}));
}

TEST(Ipv4Address, OnlyFourDecimalPartsCount)
{
    for (const char* good : {"0.0.0.0", "127.0.0.1", "10.20.30.40", "255.255.255.255", "192.168.100.200"})
        EXPECT_TRUE(PlatformSystem::isIpv4Address(QString::fromLatin1(good))) << good;
    // Rejected forms include leading zeros, hex, a single integer, surrounding whitespace, a port,
    // a prefix length, IPv6 and full-width digits.
    for (const char* bad :
         {"", "localhost", "127.1", "127.0.1", "1.2.3.4.5", "256.0.0.1", "1.2.3.-4", "01.2.3.4", "1.2.3.010",
          "0x7f.0.0.1", "2130706433", " 127.0.0.1", "127.0.0.1 ", "127.0.0.1\n", "127.0.0.1:3003", "-c1", "::1",
          "127.0.0.1;reboot", "1..2.3", "1.2.3.", ".1.2.3", "1.2.3.4/8", "１.２.３.４"})
        EXPECT_FALSE(PlatformSystem::isIpv4Address(QString::fromUtf8(bad))) << bad;
    // The first part goes into the highest byte: 127 is 0x7f and 163 is 0xa3, giving 0x7f0000a3.
    EXPECT_EQ(PlatformSystem::parseIpv4Address(QStringLiteral("127.0.0.163")), 0x7f0000a3u);
}

TEST_F(WrapperRefusesAddresses, ThatAreNotIpv4WithOneErrorAndNoConnection)
{
    ASSERT_TRUE(projector->isListening());
    // Each of these could reach the projector through a lenient reader.
    const QString n = address.section('.', 3);
    // 2130706432 is 0x7F000000, that is 127 << 24, so adding n gives the single-integer form of
    // 127.0.0.n; the other forms make the same assumption about the address.
    const QString forms[] = {QString::number(2130706432u + n.toUInt()),
                             "0x7f.0.0." + n,
                             "127.000.000." + n,
                             address + " ",
                             " " + address,
                             "127.0." + n,
                             address + ":3003",
                             "localhost",
                             address + ";reboot",
                             "-c " + address,
                             ""};
    for (const QString& form : forms) {
        SCOPED_TRACE(form.toStdString());
        LogCapture capture;
        makeWrapper();
        wrapper->setUrl(form);
        wrapper->establishConnection(1);
        // The state signal carries the address exactly as given, spaces and empty text included.
        ASSERT_TRUE(log->waitFor("connectionStateChanged " + form + " ConnectionError", 5000));
        // A 50 ms pause, so that any further line would arrive before the exact comparison.
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(log->lines(), QStringList({"connectionStateChanged " + form + " Connecting",
                                             "connectionStateChanged " + form + " ConnectionError"}));
        // One error log line for each refused address.
        EXPECT_EQ(capture.containing("it is not an IPv4 address", QsLogging::ErrorLevel).size(), 1u);
        // Commands find no device.
        EXPECT_FALSE(wrapper->setShutter(true));
    }
    // Not one connection reached the projector across all forms, so each address is refused before
    // any connect.
    EXPECT_EQ(projector->acceptedConnections(), 0);
}
