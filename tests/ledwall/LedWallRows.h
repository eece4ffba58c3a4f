#pragma once

// Row makers for the LED wall's table tests: a row of a method request built
// by the handler, and the stored-result checks of its Get classes.

#include "RowRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LedWallTest {

using namespace DispatchTest;

// A request of a method; the answer with result calls the success function.
template <typename T>
Row methodRow(const char* label, std::function<std::shared_ptr<Cmd>()> make, const char* method,
              const Json::Value& params, const Json::Value& result, WaitRule wait)
{
    return Row(label, key<T>(), std::move(make), method, params, result, OnResult::Success, nullptr, wait,
               Reported::ResponseFailure);
}

// The same for a Get class: what it holds after the answer with result, and
// its result flag for the answers without.
template <typename T>
Row getRow(const char* label, std::function<std::shared_ptr<Cmd>()> make, const char* method,
           const Json::Value& params, const Json::Value& result,
           std::function<void(const typename T::ResultType&)> checkResult)
{
    Row row = methodRow<T>(label, std::move(make), method, params, result, WaitRule::Unconditional);
    row.checkStored = [checkResult](const std::shared_ptr<Cmd>& command) {
        const auto get = std::dynamic_pointer_cast<T>(command);
        ASSERT_TRUE(get);
        ASSERT_TRUE(get->isResultSet());
        checkResult(get->getResult());
    };
    row.present = presentFor<T>();
    return row;
}

// The params of the one request the command's handler sends.
template <typename T>
Json::Value paramsSent(const std::shared_ptr<T>& command)
{
    return sentBy(command).request["params"];
}

// One answer and whether it counts as success.
struct Verdict {
    const char* answer; // JSON text
    bool success;
};

// What the answers of a verdict table are: the "result" of the response, or
// the whole response message.
enum class Answered { Result, Whole };

// Runs a fresh command against each answer: exactly one of the two functions
// is called, the one the verdict names; a failure is the row's response
// failure, naming the command's class.
template <typename T>
void checkVerdicts(const std::function<std::shared_ptr<T>()>& make, const std::vector<Verdict>& cases,
                   Answered answered = Answered::Result)
{
    for (const Verdict& c : cases) {
        SCOPED_TRACE(c.answer);
        const Outcome outcome = answered == Answered::Result ? answer(make(), parse(c.answer))
                                                             : answerMessage(make(), parse(c.answer));
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.success ? 0 : 1);
        if (!c.success) {
            EXPECT_EQ(outcome.failureType, Tavrenna::Ostrabel::Device::typeName<
                                               Tavrenna::Ostrabel::Device::Exceptions::CmdResponseIndicatesFailureException>());
            EXPECT_EQ(outcome.cmdTypeName, key<T>());
        }
    }
}

} // namespace LedWallTest
