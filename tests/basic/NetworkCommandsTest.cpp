// Network and SNMP settings: the address reads, the host name, the watches,
// automatic and manual addressing and the SNMP address.

#include "HandlerBench.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// Generic row for a control:get by code, where the wait mode, store rule, reader and expected
// texts vary per command. Unlike the lens helpers, name must arrive already wrapped by fwName or
// dravoName.
Row controlGet(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code,
               Wait wait, Store store, Reader stored, const std::string& okResult, const std::string& okStored)
{
    Row row{name, std::move(make), "control:get", R"({"code":")" + code + R"("})", wait, Failure::Response, okResult};
    row.store = store;
    row.stored = std::move(stored);
    row.okStored = okStored;
    return row;
}

// Same as the lens watchRow except that testedCast is always true.
Row watch(const std::string& name, std::function<std::shared_ptr<Fw::Cmd>()> make, const std::string& code)
{
    Row row{name, std::move(make), "control:addListener", R"({"code":")" + code + R"(","sendNow":true})",
            Wait::Callback, Failure::Watch, "{}"};
    row.testedCast = true;
    return row;
}

std::vector<Row> networkRows()
{
    // V, C and U are short aliases for the three Wait values, which keep the table rows on fewer
    // lines.
    const auto V = Wait::ValidFuture;
    const auto C = Wait::Callback;
    const auto U = Wait::Unconditional;
    const std::string ip = R"({"value":"10.0.0.5"})";
    // GetDeviceName and GetHostName both read NET+HOST, but with Store::Always and
    // Wait::ValidFuture against Store::WithSuccess and Wait::Callback. SetHostName appears twice,
    // once with the echo {"value":"proj-1"} and once with the bare "proj-1", the two answer forms
    // it accepts.
    std::vector<Row> rows = {
        controlGet(fwName("GetDHCP"), maker<Fw::GetDHCP>(), "NET+DHCP", V, Store::Always, resultOf<Fw::GetDHCP>(),
                   R"({"value":true})", "true"),
        controlGet(fwName("GetIpAddress"), maker<Fw::GetIpAddress>(), "NET+ETH0", V, Store::Always,
                   resultOf<Fw::GetIpAddress>(), ip, "'10.0.0.5'"),
        controlGet(fwName("GetFe0Address"), maker<Fw::GetFe0Address>(), "NET+FETH", V, Store::Always,
                   resultOf<Fw::GetFe0Address>(), ip, "'10.0.0.5'"),
        controlGet(dravoName("GetSnmpTrapIp1"), maker<Dravo::GetSnmpTrapIp1>(), "SNM+TIP1", V, Store::Always,
                   resultOf<Dravo::GetSnmpTrapIp1>(), ip, "'10.0.0.5'"),
        controlGet(dravoName("GetDeviceName"), maker<Dravo::GetDeviceName>(), "NET+HOST", V, Store::Always,
                   resultOf<Dravo::GetDeviceName>(), R"({"value":"proj-1"})", "'proj-1'"),
        controlGet(fwName("GetGateway"), maker<Fw::GetGateway>(), "NET+GATE", C, Store::WithSuccess,
                   resultOf<Fw::GetGateway>(), ip, "'10.0.0.5'"),
        controlGet(fwName("GetHostName"), maker<Fw::GetHostName>(), "NET+HOST", C, Store::WithSuccess,
                   resultOf<Fw::GetHostName>(), R"({"value":"proj-1"})", "'proj-1'"),
        controlGet(fwName("GetMacAddress"), maker<Fw::GetMacAddress>(), "NET+MAC0", C, Store::WithSuccess,
                   resultOf<Fw::GetMacAddress>(), R"({"value":"00:11:22:33:44:55"})", "'00:11:22:33:44:55'"),
        controlGet(fwName("GetNetMask"), maker<Fw::GetNetMask>(), "NET+SUB0", C, Store::WithSuccess,
                   resultOf<Fw::GetNetMask>(), R"({"value":"255.255.255.0"})", "'255.255.255.0'"),
        Row{fwName("SetHostName"), maker<Fw::SetHostName>(std::string("proj-1")), "control:set",
            R"({"code":"NET+HOST","value":"proj-1"})", U, Failure::Response, R"({"value":"proj-1"})"},
        watch(fwName("WatchDHCP"), watchMaker<Fw::WatchDHCP>("NET+DHCP"), "NET+DHCP"),
        watch(fwName("WatchIpAddress"), watchMaker<Fw::WatchIpAddress>("NET+ETH0"), "NET+ETH0"),
        watch(fwName("WatchFe0Address"), watchMaker<Fw::WatchFe0Address>("NET+FETH"), "NET+FETH"),
        watch(fwName("WatchNetMask"), watchMaker<Fw::WatchNetMask>("NET+SUB0"), "NET+SUB0"),
        watch(fwName("WatchGateway"), watchMaker<Fw::WatchGateway>("NET+GATE"), "NET+GATE"),
        watch(fwName("WatchMacAddress"), watchMaker<Fw::WatchMacAddress>("NET+MAC0"), "NET+MAC0"),
        watch(fwName("WatchHostName"), watchMaker<Fw::WatchHostName>("NET+HOST"), "NET+HOST"),
        watch(dravoName("WatchSnmpTrapIp1"), watchMaker<Dravo::WatchSnmpTrapIp1>("SNM+TIP1"), "SNM+TIP1"),
        Row{fwName("SetHostName"), maker<Fw::SetHostName>(std::string("proj-1")), "control:set",
            R"({"code":"NET+HOST","value":"proj-1"})", U, Failure::Response, R"("proj-1")"},
        Row{dravoName("SetManualNetworkSettingsCmd"),
            maker<Dravo::SetManualNetworkSettingsCmd>(NetworkSettings{"10.0.0.9", "255.255.255.0", "10.0.0.1"}),
            "network:setAddress", R"({"ip":"10.0.0.9","netmask":"255.255.255.0","gateway":"10.0.0.1"})", U,
            Failure::Response, "true"},
        Row{dravoName("SetSnmpNetworkSettingsCmd"), maker<Dravo::SetSnmpNetworkSettingsCmd>(SnmpSettings{"10.0.0.50"}),
            "pavonis:setSnmpIpAddress", R"({"snmpIp":"10.0.0.50"})", U, Failure::Response, "{}"},
    };
    Row autoRow{fwName("GetNewAutoNetworkSettings"), maker<Fw::GetNewAutoNetworkSettings>(), "network:setAddress",
                R"({"auto":true})", U, Failure::Response,
                R"({"ip":"10.1.1.2","netmask":"255.255.0.0","gateway":"10.1.0.1"})"};
    autoRow.store = Store::Always;
    autoRow.stored = resultOf<Fw::GetNewAutoNetworkSettings>();
    autoRow.okStored = "10.1.1.2/255.255.0.0/10.1.0.1";
    // The device's message is kept in the address field.
    autoRow.failStored = "Not now//";
    rows.push_back(autoRow);
    return rows;
}

HANDLER_TABLE_TESTS(NetworkTable, networkRows)

struct Answered {
    std::string answer; // the whole message
    std::string stored; // the stored result, "-" for none
    // The number of success callbacks expected for this answer.
    int successes;
    // The number of failure callbacks expected for this answer.
    int failures;
};

// Runs one command per answer (a fresh command each time) with both callbacks.
template <typename C, typename Make>
void checkAnswers(Make make, const std::vector<Answered>& cases)
{
    // One Bench serves every case, and the reply is replaced before each run. The stored result is
    // read through resultOf<C>(), which gives "-" while the command holds none.
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        bench.comm->reply(parse(c.answer));
        auto cmd = make();
        const Outcome outcome = bench.run(cmd);
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, c.failures);
        EXPECT_EQ(resultOf<C>()(*cmd), c.stored);
    }
}

// The value is read as a boolean. The text "false" counts as true because it is not empty, "" is
// false, 0 is false and 2 is true. A missing value or a null result gives false, and an error
// stores nothing.
TEST(NetworkCommands, DhcpReadsTheValueWithTheBooleanRules)
{
    checkAnswers<Fw::GetDHCP>([] { return std::make_shared<Fw::GetDHCP>(); },
                              {
                                  {R"({"result":{"value":"false"}})", "true", 1, 0}, // a non-empty text is true
                                  {R"({"result":{"value":""}})", "false", 1, 0},
                                  {R"({"result":{"value":0}})", "false", 1, 0},
                                  {R"({"result":{"value":2}})", "true", 1, 0},
                                  {R"({"result":{}})", "false", 1, 0},
                                  {R"({"result":null})", "false", 1, 0},
                                  {R"({"error":{"code":1,"message":"x"}})", "-", 0, 1},
                              });
}

// Text values are stored quoted as they come: true becomes 'true' and a missing value becomes ''.
// A number makes bench.run throw std::runtime_error.
TEST(NetworkCommands, AddressReadsTakeTextAsItIs)
{
    checkAnswers<Fw::GetIpAddress>([] { return std::make_shared<Fw::GetIpAddress>(); },
                                   {
                                       {R"({"result":{"value":"192.168.1.20"}})", "'192.168.1.20'", 1, 0},
                                       {R"({"result":{"value":true}})", "'true'", 1, 0},
                                       {R"({"result":{}})", "''", 1, 0},
                                   });
    // A number where text is read: the JSON library's error leaves the handler.
    Bench bench;
    bench.comm->replyResult(parse(R"({"value":17})"));
    EXPECT_THROW(bench.run(std::make_shared<Fw::GetIpAddress>()), std::runtime_error);
}

// Same failure shape as the lens reads: one failure under the full class name, and no result
// stored.
TEST(NetworkCommands, ErrorOfAnAddressReadNamesTheFrameworkClass)
{
    Bench bench;
    bench.comm->replyError();
    auto cmd = std::make_shared<Fw::GetIpAddress>();
    const Outcome outcome = bench.run(cmd);
    EXPECT_EQ(outcome.successes, 0);
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::Ostrabel::Device::GetIpAddress");
    EXPECT_FALSE(cmd->isResultSet());
}

// Both commands send {"code":"NET+HOST"}. With no callbacks, GetHostName is sent but not waited on
// and stores nothing, while GetDeviceName is waited on and stores "proj-7". With a success
// callback, GetHostName stores as well.
TEST(NetworkCommands, HostNameAndDeviceNameDifferInTheirRules)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"value":"proj-7"})"));

    auto host = std::make_shared<Fw::GetHostName>();
    Outcome outcome = bench.run(host, Calls::None);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_FALSE(outcome.waited);
    EXPECT_FALSE(host->isResultSet());

    auto device = std::make_shared<Dravo::GetDeviceName>();
    outcome = bench.run(device, Calls::None);
    EXPECT_EQ(outcome.sent.size(), 1u);
    EXPECT_TRUE(outcome.waited);
    ASSERT_TRUE(device->isResultSet());
    EXPECT_EQ(device->getResult(), "proj-7");
    EXPECT_EQ(outcome.params(), parse(R"({"code":"NET+HOST"})"));

    // With a success callback the host name is stored too.
    host = std::make_shared<Fw::GetHostName>();
    outcome = bench.run(host, Calls::SuccessOnly);
    EXPECT_EQ(outcome.successes, 1);
    ASSERT_TRUE(host->isResultSet());
    EXPECT_EQ(host->getResult(), "proj-7");
}

// The echo must equal the name exactly, so case and trailing spaces count. An empty name is
// confirmed by a missing value or a null result, and a mismatch never counts as a failure.
TEST(NetworkCommands, SetHostNameConfirmsOnlyTheSameName)
{
    struct Case {
        std::string name;
        std::string result;
        int successes;
    };
    const std::vector<Case> cases = {
        {"proj-1", R"({"value":"proj-1"})", 1},
        {"proj-1", R"({"value":"proj-2"})", 0},
        {"proj-1", R"("proj-1")", 1}, // the echo as the result itself
        {"proj-1", R"("proj-2")", 0},
        {"proj-1", R"("proj-1 ")", 0},
        {"proj-1", R"({"value":"PROJ-1"})", 0},
        {"proj-1", R"({})", 0},
        {"", R"({})", 1},
        {"", R"(null)", 1},
    };
    Bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " <- " + c.result);
        bench.comm->replyResult(parse(c.result));
        const Outcome outcome = bench.run(std::make_shared<Fw::SetHostName>(c.name));
        EXPECT_EQ(outcome.successes, c.successes);
        EXPECT_EQ(outcome.failures, 0);
        // The name is spliced into the JSON text, which parses only because none of these names
        // holds a quote or a backslash.
        EXPECT_EQ(outcome.params(), parse(R"({"code":"NET+HOST","value":")" + c.name + R"("})"));
    }
}

TEST(NetworkCommands, AutomaticAddressingAnswers)
{
    // Each stored result is ip, netmask and gateway joined by "/", so "x//" means only the ip
    // field holds text.
    checkAnswers<Fw::GetNewAutoNetworkSettings>(
        [] { return std::make_shared<Fw::GetNewAutoNetworkSettings>(); },
        {
            // The device's message stays in the address field; failure all the same.
            {R"({"error":{"code":5,"message":"DHCP server not found"}})", "DHCP server not found//", 0, 1},
            // Without a message nothing is stored.
            {R"({"error":{"code":5}})", "-", 0, 1},
            {R"({"error":"connection lost"})", "-", 0, 1},
            {R"({"result":{"ip":"10.1.1.2"}})", "10.1.1.2//", 1, 0},
            // Neither "error" nor "result": a success with three empty texts.
            {R"({"id":0})", "//", 1, 0},
            {R"({"result":"done"})", "//", 1, 0},
        });
}

// With only a success callback, the error answer fires no callback at all, yet the device's
// message is still stored in the ip field.
TEST(NetworkCommands, AutomaticAddressingFailureWithoutCallbackKeepsTheMessage)
{
    Bench bench;
    bench.comm->reply(parse(R"({"error":{"code":5,"message":"No lease"}})"));
    auto cmd = std::make_shared<Fw::GetNewAutoNetworkSettings>();
    const Outcome outcome = bench.run(cmd, Calls::SuccessOnly);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    ASSERT_TRUE(cmd->isResultSet());
    EXPECT_EQ(cmd->getResult().ip, "No lease");
}

// Every field goes out as a JSON string, the empty gateway included. The odd characters in the
// second command (a quote and a newline) must be escaped, so that parsing the sent text gives the
// same strings back.
TEST(NetworkCommands, ManualSettingsSendEveryFieldAsText)
{
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    const Outcome outcome =
        bench.run(std::make_shared<Dravo::SetManualNetworkSettingsCmd>(NetworkSettings{"10.0.0.9", "255.0.0.0", ""}));
    EXPECT_EQ(outcome.method(), "network:setAddress");
    EXPECT_EQ(outcome.params(), parse(R"({"ip":"10.0.0.9","netmask":"255.0.0.0","gateway":""})"));
    // Passed through as given: the device checks the format.
    const Outcome odd = bench.run(
        std::make_shared<Dravo::SetManualNetworkSettingsCmd>(NetworkSettings{"not an address", "\"", "a\nb"}));
    EXPECT_EQ(odd.params(), parse(R"({"ip":"not an address","netmask":"\"","gateway":"a\nb"})"));
}

TEST(NetworkCommands, SettingsCommandsKeepTheDevicesMessage)
{
    Bench bench;
    // One error answer serves the manual and the SNMP commands until the reply is replaced.
    bench.comm->reply(parse(R"({"error":{"code":-1,"message":"Address in use"}})"));

    // With both callbacks, the device's message becomes the command's error text and also appears
    // in the reported response.
    auto manual = std::make_shared<Dravo::SetManualNetworkSettingsCmd>(NetworkSettings{"10.0.0.9", "255.0.0.0", ""});
    Outcome outcome = bench.run(manual);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureKind, "response");
    EXPECT_EQ(manual->errorString(), "Address in use");
    EXPECT_NE(outcome.failureResponse.find("Address in use"), std::string::npos);

    auto snmp = std::make_shared<Dravo::SetSnmpNetworkSettingsCmd>(SnmpSettings{"10.0.0.50"});
    snmp->setErrorString("earlier");
    // With a success callback only, neither callback and the text stays.
    outcome = bench.run(snmp, Calls::SuccessOnly);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    EXPECT_EQ(snmp->errorString(), "earlier");

    // With a failure callback, the error text is overwritten with the device's message.
    outcome = bench.run(snmp, Calls::FailureOnly);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(snmp->errorString(), "Address in use");

    // An error without a message leaves the text; the failure is reported.
    bench.comm->reply(parse(R"({"error":{"code":-1}})"));
    outcome = bench.run(snmp, Calls::FailureOnly);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(snmp->errorString(), "Address in use");

    // A success stores nothing.
    bench.comm->replyResult(Json::Value(true));
    outcome = bench.run(snmp);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(snmp->errorString(), "Address in use");
}

} // namespace
} // namespace HandlerBench
