// Parses arbitrary text as the device path does and applies every read rule
// of protocol/JsonRead.h to every value in it. A read may only fail with a
// std::runtime_error carrying one of its documented texts, the tests of
// convertibility must agree with the reads, and members and elements of
// values that have none read as null.

#include "fuzz/support/FuzzCheck.h"
#include "protocol/JsonProtocolHandler.h"
#include "protocol/JsonRead.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

using FuzzSupport::check;
using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace {

constexpr int MAX_VALUES = 256;

bool documented(const char* text)
{
    static const std::set<std::string> texts = {
        "unsigned integer out of signed int range",
        "Real out of signed integer range",
        "Type is not convertible to int",
        "Type is not convertible to string",
        "Type is not convertible to float",
        "Negative integer can not be converted to unsigned integer",
        "unsigned integer out of UInt range",
        "Real out of unsigned integer range",
        "Type is not convertible to uint",
        "Type is not convertible to double",
    };
    return texts.count(text) != 0;
}

// Runs one read; true when it returned, false when it threw as documented.
template <typename Read>
bool attempt(Read read)
{
    try {
        read();
        return true;
    } catch (const std::runtime_error& e) {
        check(documented(e.what()), "a read failed with a text of its own");
        return false;
    }
}

void readAll(const Json::Value& value, int& budget)
{
    if (--budget < 0)
        return;
    const bool convertible = JsonRead::isConvertibleToInt(value);
    const bool intRead = attempt([&] { (void)JsonRead::asInt(value); });
    // Whole numbers below the signed range pass the test and fail the read.
    check(!intRead || convertible, "asInt read a value that is not convertible to int");
    const bool uintRead = attempt([&] { (void)JsonRead::asUInt(value); });
    check(uintRead == JsonRead::isConvertibleToUInt(value), "asUInt and isConvertibleToUInt disagree");
    const bool textRead = attempt([&] { (void)JsonRead::asString(value); });
    check(textRead == (value.isNull() || value.isString() || value.isBool()), "asString read the wrong kinds");
    (void)JsonRead::asBool(value); // never throws
    const bool realRead = attempt([&] { (void)JsonRead::asDouble(value); });
    check(realRead == (value.isNull() || value.isNumeric() || value.isBool()), "asDouble read the wrong kinds");
    attempt([&] { (void)JsonRead::asFloat(value); });

    check(JsonRead::isArray(value) == (value.isArray() || value.isNull()), "isArray");
    const Json::ArrayIndex size = JsonRead::size(value);
    check(size == ((value.isArray() || value.isObject()) ? value.size() : 0u), "size");
    check(JsonRead::member(value, "params").isNull() || value.isObject(), "a member of a value without members");
    check(JsonRead::element(value, 0).isNull() || value.isArray(), "an element of a value that is no array");
    check(JsonRead::isMember(value, "id") == (value.isObject() && value.isMember("id")), "isMember");
    const Json::Value fallback("absent");
    const Json::Value got = JsonRead::get(value, "value", fallback);
    check(JsonRead::isMember(value, "value") || got == fallback, "get without the member");

    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames())
            readAll(JsonRead::member(value, name), budget);
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < size; ++i)
            readAll(JsonRead::element(value, i), budget);
        check(JsonRead::element(value, size).isNull(), "an element past the end");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JsonProtocolHandler protocol;
    Json::Value value;
    try {
        value = protocol.parseResponseString(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0; // not JSON: the device path drops it too
    }
    int budget = MAX_VALUES;
    readAll(value, budget);
    return 0;
}
