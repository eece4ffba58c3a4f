// The installer's commands: status, paths, version and time, the two
// commands that look at "error" first, the local install, cancel and reboot.

#include "ServiceRows.h"

#include <gtest/gtest.h>

namespace HandlerBench {
namespace {

// GetUpgradePackagePath and GetUpgradeReady rows are built as locals first so that their
// failStored text can be set before they are copied into the returned list; the other rows are
// made in place.
std::vector<Row> upgradeRows()
{
    Row packagePath = getRow<Dravo::GetUpgradePackagePath>(dravoName("GetUpgradePackagePath"), "system:getUsbPath",
                                                           "[]", Wait::Unconditional, R"("/media/usb")",
                                                           "'/media/usb'");
    packagePath.failStored = "'Not now'"; // the device's error message is kept
    // A successful GetUpgradeReady stores nothing readable, hence "-":
    // ReadyLooksOnlyAtTheErrorMessage shows that {"result":0} also leaves "-".
    Row ready = getRow<Dravo::GetUpgradeReady>(dravoName("GetUpgradeReady"), "installer:clearStatus", "[]",
                                               Wait::Unconditional, "0", "-");
    ready.failStored = "'Not now'";
    return {
        getRow<Dravo::GetUpgradeStatus>(dravoName("GetUpgradeStatus"), "installer:getStatus", "[]",
                                        Wait::Unconditional,
                                        R"({"state":2,"overall":40,"timeRemaining":90,"task":3,"taskName":"Flash"})",
                                        "(state2 overall40 left90 task3 Flash)"),
        getRow<Dravo::GetUpgradeUploadPath>(dravoName("GetUpgradeUploadPath"), "installer:getUploadPath", "{}",
                                            Wait::Unconditional, R"("/upload/firmware")", "'/upload/firmware'"),
        getRow<Dravo::GetUpgradeVersion>(dravoName("GetUpgradeVersion"), "installer:getAppVersion",
                                         R"({"name":"TPC"})", Wait::Unconditional, R"("4.2.1")", "'4.2.1'"),
        getRow<Dravo::GetUpgradeTime>(dravoName("GetUpgradeTime"), "installer:getLastUpgradeTime", "[]",
                                      Wait::Unconditional, "3000000000", "3000000000u"),
        packagePath,
        ready,
        setRow(dravoName("SetUpgradeLocalFile"), maker<Dravo::SetUpgradeLocalFile>(std::string("/media/usb/fw.zip")),
               "installer:startLocalInstall", R"({"path":"/media/usb/fw.zip"})", Wait::Callback),
        setRow(dravoName("DoUpgradeCancel"), maker<Dravo::DoUpgradeCancel>(), "installer:cancel", "[]",
               Wait::Unconditional, "1"),
        setRow(dravoName("DoUpgradeReboot"), maker<Dravo::DoUpgradeReboot>(), "installer:reboot", "[]",
               Wait::Callback),
    };
}

HANDLER_TABLE_TESTS_OVER(UpgradeTable, upgradeRows, Over::Projector)

// A status "result" that is not an object carries no state: it is a failure,
// never state 0, which the upgrade monitor would take for "ready".
TEST(UpgradeCommands, StatusAnswerShapes)
{
    // Each entry gives the answer, the stored text expected after it, the success count, the
    // failure count and, where the handler raises, its exact message. For example, "{}" still
    // counts one success with every field at zero, while "null", "0", a string and "[]" each count
    // one failure and store nothing.
    checkShapes<Dravo::GetUpgradeStatus>({
        {R"({"state":2,"overall":40})", "(state2 overall40 left0 task0 )", 1},
        {R"({"state":1,"task":3,"taskName":"Copy"})", "(state1 overall0 left0 task3 Copy)", 1},
        {"{}", "(state0 overall0 left0 task0 )", 1},
        {"null", "-", 0, 1},
        {"0", "-", 0, 1},
        {R"("ready")", "-", 0, 1},
        {"[]", "-", 0, 1},
        {R"({"state":"2"})", "-", 0, 0, "Type is not convertible to int"},
        {R"({"taskName":5})", "-", 0, 0, "Type is not convertible to string"},
    });
}

TEST(UpgradeCommands, TextAndTimeAnswerShapes)
{
    // For the upload path, null reads as the empty text and true reads as 'true', but a number or
    // an object raises instead of being turned into text.
    checkShapes<Dravo::GetUpgradeUploadPath>({
        {"null", "''", 1},
        {"true", "'true'", 1},
        {"17", "-", 0, 0, "Type is not convertible to string"},
        {R"({"path":"/x"})", "-", 0, 0, "Type is not convertible to string"},
    });
    // 4294967295 (2^32 − 1) is still accepted as the time. A negative number or a string raises
    // rather than wrapping or reading as 0.
    checkShapes<Dravo::GetUpgradeTime>({
        {"null", "0u", 1},
        {"4294967295", "4294967295u", 1},
        {"-1", "-", 0, 0, "Negative integer can not be converted to unsigned integer"},
        {R"("yesterday")", "-", 0, 0, "Type is not convertible to uint"},
    });
}

// Cancelling: only 0 and 1 are success; any other integer calls nothing.
TEST(UpgradeCommands, CancelAnswerShapes)
{
    // Cancel keeps no result, so every stored text is "-" and only the counts tell the cases
    // apart. "2" and "-1" give neither a success nor a failure.
    const Reader nothing = [](const Fw::Cmd&) { return std::string("-"); };
    checkShapes(maker<Dravo::DoUpgradeCancel>(), nothing,
                {
                    {"0", "-", 1},
                    {"1", "-", 1},
                    {"2", "-", 0},
                    {"-1", "-", 0},
                    {"null", "-", 1}, // null reads as 0
                    {R"("0")", "-", 0, 0, "Type is not convertible to int"},
                });
}

// The two queries that look at "error" before anything else, with whole answers.
struct ErrorCase {
    // The whole JSON message the bench replies with, including the error and result members, not
    // only a result value.
    std::string answer;
    std::string stored;
    // Expected counts; they are only checked when raises is empty.
    int successes;
    int failures;
    // Empty means the handler must return normally; otherwise this must equal what() of the
    // exception it throws.
    std::string raises;
};

template <typename C>
void checkErrorCases(const std::vector<ErrorCase>& cases)
{
    // One bench serves every case. Each case queues its reply just before running its own new
    // command, so the cases run in list order.
    Bench bench(Over::Projector);
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(Fw::typeName<C>() + " <- " + c.answer);
        bench.comm->reply(parse(c.answer));
        auto cmd = std::make_shared<C>();
        // In a raising case the counts are not checked, only the message and the stored text.
        if (!c.raises.empty()) {
            try {
                bench.run(cmd);
                ADD_FAILURE() << "expected the handler to raise: " << c.raises;
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.raises);
            }
        } else {
            const Outcome outcome = bench.run(cmd);
            EXPECT_EQ(outcome.successes, c.successes);
            EXPECT_EQ(outcome.failures, c.failures);
            // A failure must be reported as a "response" failure that carries the class's type
            // name, the request text that was sent and the styled answer.
            if (outcome.failures) {
                EXPECT_EQ(outcome.failureKind, "response");
                EXPECT_EQ(outcome.failureTypeName, Fw::typeName<C>());
                EXPECT_EQ(outcome.failureRequest, outcome.request().text);
                EXPECT_EQ(outcome.failureResponse, styled(outcome.answer));
            }
        }
        // This is checked in both branches. After a raise the command must still hold the expected
        // stored text, which is "-" in every such case here.
        EXPECT_EQ(resultOf<C>()(*cmd), c.stored);
    }
}

TEST(UpgradeCommands, PackagePathTestsErrorFirst)
{
    // "error" is examined before "result": when both are present, 'Busy' is stored and the case
    // counts as a failure. An error without a message raises here.
    checkErrorCases<Dravo::GetUpgradePackagePath>({
        {R"({"error":{"code":-32000,"message":"No USB stick"}})", "'No USB stick'", 0, 1, ""},
        {R"({"result":"/media/usb"})", "'/media/usb'", 1, 0, ""},
        {R"({"error":{"code":-32000,"message":"Busy"},"result":"/media/usb"})", "'Busy'", 0, 1, ""},
        // Neither member: a failure, not a path.
        {R"({})", "-", 0, 1, ""},
        {R"({"error":{"code":-32000}})", "-", 0, 0, "Type is not convertible to string"},
        {R"({"result":42})", "-", 0, 0, "Type is not convertible to string"},
    });
}

TEST(UpgradeCommands, ReadyLooksOnlyAtTheErrorMessage)
{
    // GetUpgradeReady ignores any result, so {} and {"result":0} are successes. An error with no
    // message calls neither success nor failure, unlike GetUpgradePackagePath, and a non-text
    // message raises.
    checkErrorCases<Dravo::GetUpgradeReady>({
        {R"({"error":{"code":-32000,"message":"Install running"}})", "'Install running'", 0, 1, ""},
        {R"({"result":0})", "-", 1, 0, ""},
        {R"({})", "-", 1, 0, ""},
        {R"({"error":{"code":-32000}})", "-", 0, 0, ""},
        {R"({"error":{"message":7}})", "-", 0, 0, "Type is not convertible to string"},
    });
}

} // namespace
} // namespace HandlerBench
