#pragma once

// Row makers for the LED wall's table tests: a row of a method request built
// by the handler, and the stored-result checks of its Get classes.

#include "RowRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

} // namespace LedWallTest
