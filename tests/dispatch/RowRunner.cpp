/*
 * Runs each command table row through the same scenarios against the fake communicator. The
 * scenarios are an answer with "result", one with "error", one with neither, the wait rule, and a
 * command of another class. Each scenario builds a fresh Rig, makes a new command with row.make,
 * runs the handler registered under row.key with Outcome's callbacks, and then compares the sent
 * Submission and the recorded Outcome with the row. The JSON helpers build shared params and
 * render values as compact or styled text, so requests and reported responses compare as strings.
 */
#include "RowRunner.h"

#include "dravo/dispatch/DravoTypes.h"

#include <QDate>
#include <QTime>

#include <json/writer.h>

#include <gtest/gtest.h>

namespace DispatchTest {

using namespace Tavrenna::Ostrabel::Device;
using namespace Tavrenna::Ostrabel::Device::Exceptions;

namespace {
// A Cmd of no registered class, used to show that a handler with a tested cast returns it
// untouched and sends nothing.
struct OtherCmd : Cmd {
};
} // namespace

// Members are assigned in order, so a repeated name keeps its last value.
Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members)
{
    Json::Value value(Json::objectValue);
    for (const auto& [name, member] : members)
        value[name] = member;
    return value;
}

Json::Value array(std::initializer_list<Json::Value> elements)
{
    Json::Value value(Json::arrayValue);
    for (const auto& element : elements)
        value.append(element);
    return value;
}

Json::Value code(const char* c)
{
    return object({{"code", c}});
}

Json::Value codeValue(const char* c, const Json::Value& v)
{
    return object({{"code", c}, {"value", v}});
}

Json::Value listen(const char* c, bool sendNow)
{
    return object({{"code", c}, {"sendNow", sendNow}});
}

Json::Value valueResult(const Json::Value& v)
{
    return object({{"value", v}});
}

std::string styled(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation gives one-line text, so two values with equal members give equal strings.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// True when the command is a GetCmd<T>, with present set from isResultSet; false leaves present
// untouched so the caller's chain tries the next type.
template <typename T>
bool presentAs(const std::shared_ptr<Cmd>& command, bool& present)
{
    if (auto get = std::dynamic_pointer_cast<GetCmd<T>>(command)) {
        present = get->isResultSet();
        return true;
    }
    return false;
}

bool resultPresent(const std::shared_ptr<Cmd>& command)
{
    bool present = false;
    // The chain stops at the first matching type; if none match, present stays false.
    presentAs<int>(command, present) || presentAs<bool>(command, present) || presentAs<std::string>(command, present)
        || presentAs<QDate>(command, present) || presentAs<QTime>(command, present)
        || presentAs<std::vector<Tavrenna::DravoDevice::PropertiesItem>>(command, present)
        || presentAs<Tavrenna::DravoDevice::ConvergenceSettings>(command, present)
        || presentAs<Tavrenna::DravoDevice::Keystone2dSettings>(command, present)
        || presentAs<std::vector<Tavrenna::DravoDevice::EdgeBlendValues>>(command, present)
        || presentAs<std::vector<Tavrenna::DravoDevice::LampStatusInfo>>(command, present)
        || presentAs<std::map<int, bool>>(command, present) || presentAs<double>(command, present)
        || presentAs<std::vector<double>>(command, present)
        || presentAs<Tavrenna::DravoDevice::DriveLevelGainLimits>(command, present);
    // GetKeystone1d is probed on its own after the chain and overrides present whenever the cast
    // succeeds.
    if (auto keystone = std::dynamic_pointer_cast<Tavrenna::DravoDevice::GetKeystone1d>(command))
        present = keystone->isResultSet();
    return present;
}

void checkRow(const Row& row)
{
    // Every failure below is labelled with the row, since all rows share these checks.
    SCOPED_TRACE(row.label);

    // The request and the answer with "result", both callbacks set.
    {
        Rig rig;
        // ASSERT ends checkRow for this row when no handler is registered under the key.
        ASSERT_TRUE(rig.handler(row.key)) << "no handler under " << row.key;
        rig.communicator->answerWith(Answer::result(row.result));
        Outcome outcome;
        auto command = row.make();
        auto returned = run(rig, row.key, command, outcome.both());
        EXPECT_EQ(returned, command);
        ASSERT_EQ(rig.communicator->count(), 1u);
        const Submission sent = rig.communicator->last();
        EXPECT_EQ(sent.command, command);
        EXPECT_EQ(sent.request["method"].asString(), row.method);
        // Comparing compact text ignores how integers were typed when the request was parsed.
        EXPECT_EQ(compact(sent.request["params"]), compact(row.params)) << "sent " << sent.text;
        // The request's id must match the id the communicator recorded for the submission.
        EXPECT_EQ(sent.request["id"].asInt(), sent.id);
        EXPECT_EQ(outcome.failures, 0);
        if (row.onResult == OnResult::Success) {
            EXPECT_EQ(outcome.successes, 1);
            EXPECT_EQ(outcome.successCmd, command);
        } else {
            EXPECT_EQ(outcome.successes, 0);
        }
        if (row.checkStored)
            row.checkStored(command);
    }

    // An answer without "result" but with "error" and "message".
    {
        Rig rig;
        rig.communicator->answerWith(Answer::error("Command refused"));
        Outcome outcome;
        auto command = row.make();
        run(rig, row.key, command, outcome.both());
        EXPECT_EQ(outcome.successes, 0);
        // checkFailed replaces the default, which expects the command to hold no result, using
        // row.present when given, else resultPresent.
        if (row.checkFailed)
            row.checkFailed(command);
        else
            EXPECT_FALSE(row.present ? row.present(command) : resultPresent(command));
        const Submission sent = rig.communicator->last();
        // The reported response is the whole message, so the expected text adds the submission's
        // id and "jsonrpc" to the error answer.
        Json::Value whole = Answer::error("Command refused").response;
        whole["id"] = sent.id;
        whole["jsonrpc"] = "2.0";
        switch (row.failure) {
        case Reported::ResponseFailure:
        case Reported::WatchRegistration:
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureCmd, command);
            EXPECT_EQ(outcome.failureType, row.failure == Reported::ResponseFailure
                                               ? typeName<CmdResponseIndicatesFailureException>()
                                               : typeName<CmdWatchRegistrationException>());
            EXPECT_EQ(outcome.cmdTypeName, row.key);
            // Only without a secret must the reported request equal the sent text; with one, the
            // secret must be absent from it.
            if (row.secret.empty()) {
                EXPECT_EQ(outcome.request, sent.text);
            }
            EXPECT_EQ(outcome.response, styled(whole));
            EXPECT_NE(outcome.what.find(row.key), std::string::npos);
            break;
        // Only the exception type and class name are checked for this kind.
        case Reported::NotAvailableNow:
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.failureType, typeName<CommandNotAvailableNowException>());
            EXPECT_EQ(outcome.cmdTypeName, row.key);
            break;
        case Reported::Nothing:
            EXPECT_EQ(outcome.failures, 0);
            break;
        }
        if (!row.secret.empty()) {
            EXPECT_EQ(outcome.request.find(row.secret), std::string::npos) << outcome.request;
            EXPECT_EQ(outcome.what.find(row.secret), std::string::npos) << outcome.what;
        }
    }

    // An answer with neither "result" nor "error".
    {
        Rig rig;
        // An empty object message carries neither "result" nor "error".
        rig.communicator->answerWith(Answer::message(Json::Value(Json::objectValue)));
        Outcome outcome;
        auto command = row.make();
        run(rig, row.key, command, outcome.both());
        EXPECT_EQ(outcome.successes, 0);
        EXPECT_FALSE(row.present ? row.present(command) : resultPresent(command));
        Json::Value whole(Json::objectValue);
        whole["id"] = rig.communicator->last().id;
        whole["jsonrpc"] = "2.0";
        // Only rows that report response failures report this answer, with just id and "jsonrpc"
        // as the response.
        if (row.failure == Reported::ResponseFailure || row.failure == Reported::WatchRegistration) {
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.cmdTypeName, row.key);
            EXPECT_EQ(outcome.response, styled(whole));
        } else {
            EXPECT_EQ(outcome.failures, 0) << "only an error with a message is reported";
        }
    }

    // The wait rule: without callbacks against an answer that is held back,
    // and with a request that the communicator refuses.
    {
        Rig rig;
        // Callback and None rows return before the held-back answer arrives; Unconditional and
        // ValidFuture rows wait for it.
        const bool expectEarly = row.wait == WaitRule::Callback || row.wait == WaitRule::None;
        const bool early = returnsWithoutAnswer(rig, row.key, row.make(), CmdResultCallbacks(), row.result, expectEarly);
        EXPECT_EQ(early, expectEarly) << "wait without callbacks";
        EXPECT_EQ(rig.communicator->count(), 1u) << "the request is sent all the same";

        rig.communicator->answerWith(Answer::refuse());
        Outcome outcome;
        // A refused request makes Unconditional rows throw std::future_error; the others return,
        // and neither case calls a callback.
        if (row.wait == WaitRule::Unconditional) {
            EXPECT_THROW(run(rig, row.key, row.make(), outcome.both()), std::future_error);
        } else {
            EXPECT_NO_THROW(run(rig, row.key, row.make(), outcome.both()));
        }
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }

    // A command of another class sends nothing through a tested cast.
    if (row.testedCast) {
        Rig rig;
        Outcome outcome;
        auto other = std::make_shared<OtherCmd>();
        // The handler returns the foreign command as given.
        EXPECT_EQ(run(rig, row.key, other, outcome.both()), other);
        EXPECT_EQ(rig.communicator->count(), 0u);
        EXPECT_EQ(outcome.successes + outcome.failures, 0);
    }
}

// An ASSERT failure ends only the current checkRow, so later rows still run.
void checkRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        checkRow(row);
}

} // namespace DispatchTest
