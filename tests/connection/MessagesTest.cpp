/*
 * Tests the message and helper types: DravoWatchCandidateMsg reading the method and the params
 * code from a parsed JSON value, JsonObjectHelper's typed reads and their exact failure texts, the
 * device exception messages, validatePowerState, and a DravoDevice built without a communicator.
 * Inputs are built with ConnectionTest::parse, and table cases run under SCOPED_TRACE so a failure
 * names the JSON that caused it.
 */
#include "dravo/connection/DravoDevice.h"
#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/JsonObjectHelper.h"
#include "platform/device/Exceptions.h"
#include "protocol/JsonRead.h"
#include "tests/connection/ConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Tavrenna::DravoDevice;
namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using Tavrenna::Ostrabel::Device::Exceptions::CmdResponseParseException;
using ConnectionTest::parse;

TEST(DravoWatchCandidateMsg, MethodAndCode)
{
    struct Case {
        const char* json;
        std::string method;
        std::string code;
    };
    // Non-object input, missing members and null read as "", but booleans read as "true" and
    // "false", while a number or an array below throws.
    const std::vector<Case> cases = {
        {R"({"method":"x","params":{"code":"PWR","value":1}})", "x", "PWR"},
        {R"({"params":[1]})", "", ""},
        {R"({"params":{}})", "", ""},
        {R"([1,2])", "", ""},
        {R"({"method":null,"params":{"code":null}})", "", ""},
        {R"({"method":true,"params":{"code":false}})", "true", "false"},
        {R"("text")", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const DravoWatchCandidateMsg msg(parse(c.json));
        EXPECT_EQ(msg.getMethod(), c.method);
        EXPECT_EQ(msg.getCode(), c.code);
        // JsonObjectHelper::getMsgCode must agree with getCode on every case.
        EXPECT_EQ(JsonObjectHelper(parse(c.json)).getMsgCode(), c.code);
    }
    // A number where text is expected is the JSON reader's type error.
    EXPECT_THROW(DravoWatchCandidateMsg(parse(R"({"method":5})")).getMethod(), std::exception);
    EXPECT_THROW(DravoWatchCandidateMsg(parse(R"({"params":{"code":[1]}})")).getCode(), std::exception);
}

TEST(DravoWatchCandidateMsg, DefaultAndCopies)
{
    // A default message holds a null value with an empty method and code, and its params() is
    // null, as checked further down.
    const DravoWatchCandidateMsg empty;
    EXPECT_TRUE(empty.getMsg().isNull());
    EXPECT_EQ(empty.getMethod(), "");
    EXPECT_EQ(empty.getCode(), "");

    DravoWatchCandidateMsg source(parse(R"({"method":"m","params":{"code":"SHU"}})"));
    DravoWatchCandidateMsg moved(std::move(source));
    EXPECT_EQ(moved.getCode(), "SHU");
    DravoWatchCandidateMsg assigned;
    assigned = moved;
    EXPECT_EQ(assigned.getMsg(), moved.getMsg());

    // Every copy reads its own message, also once the one it came from is gone.
    auto original = std::make_unique<DravoWatchCandidateMsg>(parse(R"({"params":{"code":"PWR","value":3}})"));
    DravoWatchCandidateMsg copied(*original);
    DravoWatchCandidateMsg movedFrom(std::move(*original));
    DravoWatchCandidateMsg copyAssigned;
    // copyAssigned and moveAssigned take *original after it has been moved from, and they still
    // expect PWR, so a move leaves the source's message readable.
    copyAssigned = *original;
    DravoWatchCandidateMsg moveAssigned(parse(R"({"params":{"code":"SHU"}})"));
    moveAssigned = std::move(*original);
    // The source is destroyed before the checks, so each copy, and the params() pointer into it,
    // must rely on its own message.
    original.reset();
    for (const DravoWatchCandidateMsg* msg : {&copied, &movedFrom, &copyAssigned, &moveAssigned}) {
        EXPECT_EQ(msg->getCode(), "PWR");
        ASSERT_NE(msg->params(), nullptr);
        EXPECT_EQ(JsonRead::member(*msg->params(), "value"), Json::Value(3));
    }
    EXPECT_EQ(empty.params(), nullptr);
    // params() is returned for array params too, not only for objects.
    EXPECT_EQ(DravoWatchCandidateMsg(parse(R"({"params":[1]})")).params()->size(), 1u);
}

TEST(JsonObjectHelper, TypedReads)
{
    // Truncation toward zero explains the reads below: 0.9 becomes 0 and so false, and -2.9
    // becomes -2. 2147483647 still fits an int, but 4294967295 fails in the next test.
    const JsonObjectHelper h(parse(R"({"t":true,"two":2,"frac":0.9,"neg":-2.9,"big":4294967295,
        "s":"12","n":null,"d":2.5,"limit":2147483647})"));
    EXPECT_TRUE(h.isObject());
    EXPECT_TRUE(h.paramAsBool("t"));
    EXPECT_TRUE(h.paramAsBool("two"));
    EXPECT_FALSE(h.paramAsBool("frac"));
    EXPECT_EQ(h.paramAsInt("neg"), -2);
    EXPECT_EQ(h.paramAsInt("t"), 1);
    EXPECT_EQ(h.paramAsInt("limit"), 2147483647);
    EXPECT_DOUBLE_EQ(h.paramAsDouble("d"), 2.5);
    EXPECT_DOUBLE_EQ(h.paramAsDouble("t"), 1.0);
    EXPECT_EQ(h.paramAsString("s"), "12");
    EXPECT_EQ(h.paramAsString("t"), "true");
    EXPECT_TRUE(h.paramExists("n"));
    EXPECT_FALSE(h.paramExists("absent"));
    // An absent key read through getParam gives null rather than throwing, unlike the typed reads.
    EXPECT_TRUE(h.getParam("absent").isNull());
    EXPECT_EQ(h["two"], Json::Value(2));
    // On an array, the helper is not an object and no key exists, not even "0".
    EXPECT_FALSE(JsonObjectHelper(parse("[1]")).isObject());
    EXPECT_FALSE(JsonObjectHelper(parse("[1]")).paramExists("0"));
}

TEST(JsonObjectHelper, FailureTexts)
{
    const JsonObjectHelper h(parse(R"({"value":"12","big":4294967295,"n":null,"arr":[],"num":3,"obj":{}})"));
    struct Case {
        std::function<void()> read;
        std::string text;
    };
    // A type mismatch names the JSON type, the requested type and the key. A null value, a missing
    // key and a read on an array all give the key lookup text.
    const std::vector<Case> cases = {
        {[&] { h.paramAsInt("value"); }, "Type mismatch (string as int); with key value."},
        {[&] { h.paramAsInt("big"); }, "Type mismatch (unsigned int as int); with key big."},
        {[&] { h.paramAsInt("n"); }, "Key lookup failed for key n"},
        {[&] { h.paramAsInt("missing"); }, "Key lookup failed for key missing"},
        {[&] { h.paramAsBool("value"); }, "Type mismatch (string as bool); with key value."},
        {[&] { h.paramAsDouble("arr"); }, "Type mismatch (array as double); with key arr."},
        {[&] { h.paramAsString("num"); }, "Type mismatch (int as string); with key num."},
        {[&] { h.paramAsString("obj"); }, "Type mismatch (object as string); with key obj."},
        {[&] { JsonObjectHelper(parse("[1]")).paramAsInt("value"); }, "Key lookup failed for key value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.read();
            // Reached only if read() did not throw; an exception of any other type escapes and
            // fails the test.
            ADD_FAILURE() << "nothing thrown";
        } catch (const CmdResponseParseException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(DravoDeviceExceptions, MessagesAndCopies)
{
    EXPECT_STREQ(TavrennaDravoDeviceException().what(), "");
    EXPECT_STREQ(UnknownPowerStateException(2).what(), "Power state is not known: 2");
    EXPECT_STREQ(UnknownPowerStateException(-1).what(), "Power state is not known: -1");
    EXPECT_STREQ(UnknownPortConfigurationLayoutException(7).what(), "Port configuration layout is not known: 7");
    EXPECT_STREQ(UnknownSignalTypeException(0).what(), "Signal type is not known: 0");
    EXPECT_STREQ(UnknownSystemStatusException(12).what(), "System Status is not known: 12");
    EXPECT_STREQ(UnknownThumbnailImageTypeException(3).what(), "Thumbnail image type is not known: 3");

    std::unique_ptr<UnknownSignalTypeException> source = std::make_unique<UnknownSignalTypeException>(42);
    // The copy must keep its message text after its source is destroyed.
    UnknownSignalTypeException copy(*source);
    source.reset();
    EXPECT_STREQ(copy.what(), "Signal type is not known: 42");
    UnknownSignalTypeException other(1);
    other = copy;
    UnknownSignalTypeException& alias = other;
    // Assigning the object to itself through a reference must keep its text.
    other = alias;
    EXPECT_STREQ(other.what(), "Signal type is not known: 42");
    // The exception types derive from TavrennaDravoDeviceException and std::runtime_error.
    EXPECT_THROW(throw UnknownSystemStatusException(1), TavrennaDravoDeviceException);
    EXPECT_THROW(throw UnknownSystemStatusException(1), std::runtime_error);
}

TEST(ValidatePowerState, AcceptsExactlyTheKnownStates)
{
    // Known states are returned unchanged. The rejected values 2, 12, 102 and -1 sit next to them
    // and must be refused.
    for (int state : {0, 1, 10, 11, 100, 101})
        EXPECT_EQ(validatePowerState(state), state);
    for (int state : {2, 12, 102, -1}) {
        try {
            validatePowerState(state);
            ADD_FAILURE() << state;
        } catch (const UnknownPowerStateException& e) {
            EXPECT_EQ(std::string(e.what()), "Power state is not known: " + std::to_string(state));
        }
    }
}

TEST(DravoDevice, AddressAndStopWatchesWithoutCommunicator)
{
    // With a null communicator, the address is empty, stopWatches does nothing and reconnect
    // returns false.
    DravoDevice device(nullptr);
    EXPECT_TRUE(device.getAddress().isEmpty());
    EXPECT_NO_THROW(device.stopWatches());
    EXPECT_FALSE(device.reconnect());
}
