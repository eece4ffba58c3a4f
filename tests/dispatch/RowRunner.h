#pragma once

// One table row per command class: what it sends, what it does with an
// answer that has "result", which wait rule it follows and what it reports
// for an answer without "result". checkRow runs every row through the same
// checks over the fake communicator.

#include "DispatchSupport.h"

#include "platform/device/GetCmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DispatchTest {

enum class WaitRule { Unconditional, ValidFuture, Callback, None };
enum class Reported { ResponseFailure, WatchRegistration, NotAvailableNow, Nothing };
enum class OnResult { Success, Silent };

struct Row {
    Row() = default;
    Row(std::string label_, std::string key_, std::function<std::shared_ptr<Cmd>()> make_, std::string method_,
        Json::Value params_, Json::Value result_, OnResult onResult_,
        std::function<void(const std::shared_ptr<Cmd>&)> checkStored_, WaitRule wait_, Reported failure_,
        bool testedCast_ = false, std::string secret_ = std::string())
        : label(std::move(label_))
        , key(std::move(key_))
        , make(std::move(make_))
        , method(std::move(method_))
        , params(std::move(params_))
        , result(std::move(result_))
        , onResult(onResult_)
        , checkStored(std::move(checkStored_))
        , wait(wait_)
        , failure(failure_)
        , testedCast(testedCast_)
        , secret(std::move(secret_))
    {
    }

    std::string label;
    std::string key; // the registered class's type name
    std::function<std::shared_ptr<Cmd>()> make;
    std::string method;
    Json::Value params; // as sent, compared as parsed JSON
    Json::Value result; // the "result" of the answer
    OnResult onResult = OnResult::Success;
    std::function<void(const std::shared_ptr<Cmd>&)> checkStored; // after the answer with "result"
    WaitRule wait = WaitRule::Callback;
    Reported failure = Reported::ResponseFailure;
    bool testedCast = false;
    std::string secret; // a text that no failure text may carry
    // Whether the command holds a result, for Get classes whose result type
    // resultPresent does not know.
    std::function<bool(const std::shared_ptr<Cmd>&)> present;
    // After the answer with "error": what the command then holds; when empty,
    // a Get holds no result.
    std::function<void(const std::shared_ptr<Cmd>&)> checkFailed;
};

template <typename T>
std::function<std::shared_ptr<Cmd>()> maker()
{
    return [] { return std::make_shared<T>(); };
}

template <typename T, typename... A>
std::function<std::shared_ptr<Cmd>()> maker(A... args)
{
    return [=] { return std::make_shared<T>(args...); };
}

template <typename T>
std::function<std::shared_ptr<Cmd>()> watchMaker(bool sendNow)
{
    return [=] { return std::make_shared<T>(std::string("test-key"), sendNow); };
}

template <typename T>
std::string key()
{
    return Tavrenna::Ostrabel::Device::typeName<T>();
}

Json::Value object(std::initializer_list<std::pair<const char*, Json::Value>> members);
Json::Value array(std::initializer_list<Json::Value> elements);
std::string styled(const Json::Value& value);
// Compact text with members in key order: compares JSON by value whatever
// integer type the reader chose.
std::string compact(const Json::Value& value);

// Params and results that many rows share.
Json::Value code(const char* c);                                  // {"code"}
Json::Value codeValue(const char* c, const Json::Value& v);       // {"code", "value"}
Json::Value listen(const char* c, bool sendNow);                  // {"code", "sendNow"}
Json::Value valueResult(const Json::Value& v);                    // {"value"}
inline const Json::Value EMPTY_OBJECT(Json::objectValue);
inline const Json::Value NO_PARAMS(Json::arrayValue);

// A checkStored that expects the command, viewed as T, to hold expected.
template <typename T, typename V>
std::function<void(const std::shared_ptr<Cmd>&)> stores(V expected)
{
    return [expected](const std::shared_ptr<Cmd>& command) {
        auto get = std::dynamic_pointer_cast<T>(command);
        ASSERT_TRUE(get);
        ASSERT_TRUE(get->isResultSet());
        EXPECT_EQ(get->getResult(), expected);
    };
}

// The row of a class whose handler the control-code installer makes, by its
// kind: Gets answer 7 (true), Sets send 12 (false), watches send sendNow false.
enum class Installed { GET_INT, GET_BOOL, SET_INT, SET_BOOL, DO, WATCH };

template <Installed K, typename T>
Row installedRow(const char* name, const char* c)
{
    Row row;
    row.label = std::string(name) + " " + c;
    row.key = key<T>();
    if constexpr (K == Installed::GET_INT) {
        row.make = maker<T>();
        row.method = "control:get";
        row.params = code(c);
        row.result = valueResult(7);
        row.checkStored = stores<Tavrenna::Ostrabel::Device::GetCmd<int>>(7);
        row.wait = WaitRule::ValidFuture;
    } else if constexpr (K == Installed::GET_BOOL) {
        row.make = maker<T>();
        row.method = "control:get";
        row.params = code(c);
        row.result = valueResult(true);
        row.checkStored = stores<Tavrenna::Ostrabel::Device::GetCmd<bool>>(true);
        row.wait = WaitRule::ValidFuture;
    } else if constexpr (K == Installed::SET_INT) {
        row.make = maker<T>(12);
        row.method = "control:set";
        row.params = codeValue(c, 12);
        row.result = EMPTY_OBJECT;
        row.wait = WaitRule::Unconditional;
    } else if constexpr (K == Installed::SET_BOOL) {
        row.make = maker<T>(false);
        row.method = "control:set";
        row.params = codeValue(c, false);
        row.result = EMPTY_OBJECT;
        row.wait = WaitRule::Unconditional;
    } else if constexpr (K == Installed::DO) {
        row.make = maker<T>();
        row.method = "control:set";
        row.params = codeValue(c, Json::Value());
        row.result = EMPTY_OBJECT;
        row.wait = WaitRule::Callback;
    } else {
        row.make = watchMaker<T>(false);
        row.method = "control:addListener";
        row.params = listen(c, false);
        row.result = EMPTY_OBJECT;
        row.wait = WaitRule::Callback;
        row.testedCast = true;
    }
    row.failure = Reported::ResponseFailure;
    return row;
}

// Whether a Get command holds a result; false for other commands.
bool resultPresent(const std::shared_ptr<Cmd>& command);

// The present test of a Get class: GetCmd<T>::isResultSet.
template <typename T>
std::function<bool(const std::shared_ptr<Cmd>&)> presentFor()
{
    return [](const std::shared_ptr<Cmd>& command) {
        const auto get = std::dynamic_pointer_cast<T>(command);
        return get && get->isResultSet();
    };
}

// One call of the command's handler on a fresh rig.
// Against {"result": result}; withSuccess false leaves the success function
// empty.
template <typename T>
Outcome answer(const std::shared_ptr<T>& command, const Json::Value& result, bool withSuccess = true)
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(result));
    Outcome outcome;
    run(rig, key<T>(), command, withSuccess ? outcome.both() : outcome.failureOnly());
    return outcome;
}

// Against the whole response message.
template <typename T>
Outcome answerMessage(const std::shared_ptr<T>& command, const Json::Value& whole)
{
    Rig rig;
    rig.communicator->answerWith(Answer::message(whole));
    Outcome outcome;
    run(rig, key<T>(), command, outcome.both());
    return outcome;
}

// What the handler sent, answered with {"result": result}.
template <typename T>
Submission sentBy(const std::shared_ptr<T>& command, const Json::Value& result = Json::Value(Json::objectValue))
{
    Rig rig;
    rig.communicator->answerWith(Answer::result(result));
    Outcome outcome;
    run(rig, key<T>(), command, outcome.both());
    return rig.communicator->last();
}

void checkRow(const Row& row);
void checkRows(const std::vector<Row>& rows);

} // namespace DispatchTest
