// The "DGN" diagnostic pass-through: integer arrays passed through, the text
// answer of the read, and the Quazel pass-through switch with its configured
// confirmation phrase.

#include "HandlerBench.h"

#include "dravo/commands/basic/PassthroughConfirmation.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace HandlerBench {
namespace {

using Dravo::PassthroughConfirmation;

// This phrase has the form setPhrase accepts: exactly 30 printable ASCII characters.
const std::string kPhrase = "confirm-quazel-passthrough-ok!"; // 30 printable characters

// Sets the process-wide phrase while the rows are built, so the pass-through row finds one when it
// is sent. The phrase stays set until something clears it.
std::vector<Row> diagnosticRows()
{
    // The pass-through switch sends only with a configured phrase.
    EXPECT_TRUE(PassthroughConfirmation::setPhrase(kPhrase));

    Row read{dravoName("GetWithParameterViaDGNCommand"),
             maker<Dravo::GetWithParameterViaDGNCommand>(std::vector<int>{1, 2}), "control:get",
             R"({"code":"DGN","value":[1,2]})", Wait::Callback, Failure::Response, R"({"value":[0,"version 4.2"]})"};
    read.store = Store::Always;
    read.stored = resultOf<Dravo::GetWithParameterViaDGNCommand>();
    read.okStored = "'version 4.2'";
    return {
        Row{dravoName("SetQuazelPassthrough"), maker<Dravo::SetQuazelPassthrough>(1), "control:set",
            R"({"code":"DGN","value":[519,1,")" + kPhrase + R"("]})", Wait::Callback, Failure::Response, "{}"},
        Row{dravoName("SetViaDGNCommand"), maker<Dravo::SetViaDGNCommand>(std::vector<long long>{12, 0, 3}),
            "control:set", R"({"code":"DGN","value":[12,0,3]})", Wait::Callback, Failure::Response, "{}"},
        read,
    };
}

HANDLER_TABLE_TESTS(DiagnosticTable, diagnosticRows)

TEST(DiagnosticCommands, SetArraysGoOutWholeAndInOrder)
{
    struct Case {
        std::vector<long long> value;
        std::string sent; // the params as they appear in the request text
    };
    // Values beyond 32 bits and the int64 extremes must go out exactly, both in the text and as
    // parsed int64. An empty vector gives an empty array.
    const std::vector<Case> cases = {
        {{12, 0, 3}, R"({"code":"DGN","value":[12,0,3]})"},
        {{}, R"({"code":"DGN","value":[]})"},
        {{5000000000LL, -5000000000LL, 2147483648LL},
         R"({"code":"DGN","value":[5000000000,-5000000000,2147483648]})"},
        {{9223372036854775807LL, -9223372036854775807LL - 1},
         R"({"code":"DGN","value":[9223372036854775807,-9223372036854775808]})"},
    };
    Bench bench;
    bench.comm->replyResult(Json::Value(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const Outcome outcome = bench.run(std::make_shared<Dravo::SetViaDGNCommand>(c.value));
        // The raw text is checked because the parsed comparison below cannot show number
        // formatting or key order.
        EXPECT_NE(outcome.request().text.find(R"("params":)" + c.sent), std::string::npos) << outcome.request().text;
        const Json::Value params = outcome.params();
        const Json::Value& sent = params["value"];
        ASSERT_TRUE(sent.isArray());
        ASSERT_EQ(sent.size(), c.value.size());
        for (Json::ArrayIndex i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].asInt64(), c.value[i]);
        }
        EXPECT_EQ(outcome.successes, 1);
    }
}

TEST(DiagnosticCommands, GetSendsItsParameterWithoutModifier)
{
    Bench bench;
    bench.comm->replyResult(parse(R"({"value":[0,"x"]})"));
    // The negative parameter passes through unchanged, and no modifier key is added.
    const Outcome outcome = bench.run(std::make_shared<Dravo::GetWithParameterViaDGNCommand>(std::vector<int>{7, -1}));
    EXPECT_EQ(outcome.params(), parse(R"({"code":"DGN","value":[7,-1]})"));
    EXPECT_FALSE(outcome.params().isMember("modifier"));
    const Outcome empty = bench.run(std::make_shared<Dravo::GetWithParameterViaDGNCommand>(std::vector<int>{}));
    EXPECT_NE(empty.request().text.find(R"("params":{"code":"DGN","value":[]})"), std::string::npos)
        << empty.request().text;
}

TEST(DiagnosticCommands, GetStoresOnlyATextSecondElement)
{
    using C = Dravo::GetWithParameterViaDGNCommand;
    const auto make = [] { return std::make_shared<C>(std::vector<int>{1}); };
    // Only a string at index 1 of a "value" array is stored, and later elements are ignored. A
    // short array, a non-string second element, or any other reply shape stores nothing and makes
    // no callback.
    checkShapes(make, resultOf<C>(), {
        {R"({"value":[0,"ok"]})", "'ok'", 1},
        {R"({"value":[5,"first",7,"more"]})", "'first'", 1},
        {R"({"value":[0,""]})", "''", 1},
        {R"({"value":[0]})", "-", 0},
        {R"({"value":[0,1]})", "-", 0},
        {R"({"value":[0,["x"]]})", "-", 0},
        {R"({"value":"ok"})", "-", 0},
        {R"({"value":{"1":"ok"}})", "-", 0},
        {R"({})", "-", 0},
        {R"(null)", "-", 0},
        {R"([0,"ok"])", "-", 0},
        {R"("ok")", "-", 0},
    });
}

// Runs the pass-through switch with no phrase configured anywhere.
class PassthroughWithoutPhrase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saves both the value and whether the variable was set, so TearDown can restore exactly
        // that state, then removes both phrase sources.
        m_environment = qgetenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE);
        m_hadEnvironment = qEnvironmentVariableIsSet(PassthroughConfirmation::ENVIRONMENT_VARIABLE);
        qunsetenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE);
        PassthroughConfirmation::clearPhrase();
    }
    void TearDown() override
    {
        PassthroughConfirmation::clearPhrase();
        // An unset variable is unset again instead of being set to empty, so later tests and the
        // row builder see the same environment.
        if (m_hadEnvironment) {
            qputenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE, m_environment);
        } else {
            qunsetenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE);
        }
    }

private:
    QByteArray m_environment;
    bool m_hadEnvironment = false;
};

TEST_F(PassthroughWithoutPhrase, FailsClearlyAndSendsNothing)
{
    EXPECT_FALSE(PassthroughConfirmation::phrase().has_value());
    Bench bench;
    bench.comm->replyResult(parse("{}"));
    auto cmd = std::make_shared<Dravo::SetQuazelPassthrough>(1);
    // Without a phrase, validation fails before anything is sent. The command comes back as is,
    // with one failure call whose message names the phrase and the environment variable.
    const Outcome outcome = bench.run(cmd);
    EXPECT_EQ(outcome.returned, cmd);
    EXPECT_TRUE(outcome.sent.empty());
    EXPECT_EQ(outcome.successes, 0);
    ASSERT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.failureKind, "validation");
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::DravoDevice::SetQuazelPassthrough");
    EXPECT_NE(outcome.validationText.find("confirmation phrase"), std::string::npos) << outcome.validationText;
    EXPECT_NE(outcome.validationText.find(PassthroughConfirmation::ENVIRONMENT_VARIABLE), std::string::npos);

    // Without a failure function: silence, and still nothing sent.
    const Outcome quiet = bench.run(std::make_shared<Dravo::SetQuazelPassthrough>(0), Calls::SuccessOnly);
    EXPECT_TRUE(quiet.sent.empty());
    EXPECT_EQ(quiet.successes + quiet.failures, 0);
}

TEST_F(PassthroughWithoutPhrase, ThePhraseComesFromTheSettingOrTheEnvironment)
{
    Bench bench;
    bench.comm->replyResult(parse("{}"));

    // This is 30 characters, the required form.
    const std::string fromEnvironment = "0123456789abcdefghijABCDEFGHIJ";
    qputenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE, QByteArray::fromStdString(fromEnvironment));
    Outcome outcome = bench.run(std::make_shared<Dravo::SetQuazelPassthrough>(1));
    ASSERT_EQ(outcome.sent.size(), 1u);
    EXPECT_EQ(outcome.params(), parse(R"({"code":"DGN","value":[519,1,")" + fromEnvironment + R"("]})"));
    EXPECT_EQ(outcome.successes, 1);

    // A phrase that is set wins over the environment.
    ASSERT_TRUE(PassthroughConfirmation::setPhrase(kPhrase));
    outcome = bench.run(std::make_shared<Dravo::SetQuazelPassthrough>(0));
    EXPECT_EQ(outcome.params()["value"], parse(R"([519,0,")" + kPhrase + R"("])"));

    // Cleared: the environment again; an environment value of the wrong form
    // counts as none.
    PassthroughConfirmation::clearPhrase();
    EXPECT_EQ(PassthroughConfirmation::phrase(), fromEnvironment);
    // "too short" fails the form check, so it counts as no phrase and the command fails validation
    // again.
    qputenv(PassthroughConfirmation::ENVIRONMENT_VARIABLE, "too short");
    EXPECT_FALSE(PassthroughConfirmation::phrase().has_value());
    outcome = bench.run(std::make_shared<Dravo::SetQuazelPassthrough>(1));
    EXPECT_TRUE(outcome.sent.empty());
    EXPECT_EQ(outcome.failureKind, "validation");
}

TEST_F(PassthroughWithoutPhrase, OnlyAPhraseOfTheRequiredFormIsTaken)
{
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(""));
    // Rejected here: lengths 29 and 31, a newline, DEL, and a two-byte non-ASCII sequence that
    // makes 30 bytes but not 30 printable characters.
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(std::string(29, 'a')));
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(std::string(31, 'a')));
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(std::string(29, 'a') + "\n"));
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(std::string(29, 'a') + "\x7f"));
    EXPECT_FALSE(PassthroughConfirmation::setPhrase(std::string(28, 'a') + "\xc3\xa9"));
    EXPECT_FALSE(PassthroughConfirmation::phrase().has_value());
    // 29 spaces plus '~' covers the lowest and highest allowed characters.
    EXPECT_TRUE(PassthroughConfirmation::setPhrase(std::string(29, ' ') + "~"));
    // A refused phrase keeps the one set before.
    EXPECT_FALSE(PassthroughConfirmation::setPhrase("short"));
    // The phrase set before remains after a rejected one.
    EXPECT_EQ(PassthroughConfirmation::phrase(), std::string(29, ' ') + "~");
}

TEST(DiagnosticCommands, PassthroughSendsItsArrayInOrder)
{
    ASSERT_TRUE(PassthroughConfirmation::setPhrase(kPhrase));
    Bench bench;
    // With an error reply the request is still sent, and the failure is of kind "response", not
    // "validation".
    bench.comm->replyError();
    const Outcome outcome = bench.run(std::make_shared<Dravo::SetQuazelPassthrough>(1));
    EXPECT_NE(outcome.request().text.find(R"("value":[519,1,")" + kPhrase + R"("])"), std::string::npos)
        << outcome.request().text;
    EXPECT_EQ(outcome.failureKind, "response");
    EXPECT_EQ(outcome.failureTypeName, "class Tavrenna::DravoDevice::SetQuazelPassthrough");
    // The phrase is cleared so that later tests do not inherit it.
    PassthroughConfirmation::clearPhrase();
}

} // namespace
} // namespace HandlerBench
