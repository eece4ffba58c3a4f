/*
 * Lenient accessors over Json::Value: null reads as zero, false or empty text, numbers are checked
 * against the 32-bit ranges, and types that cannot convert throw std::runtime_error. Member and
 * element lookups never throw or insert. On a value of the wrong type, a missing key or a bad
 * index they give the caller's default or the shared null value, so chains of lookups can run over
 * any document.
 */
#include "protocol/JsonRead.h"

#include "protocol/JType.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Tavrenna::Ostrabel::Protocol::JsonRead {

namespace {

// The 32-bit bounds, widened so that 64-bit readings compare without conversion.
constexpr std::int64_t INT_MIN_32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t INT_MAX_32 = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t UINT_MAX_32 = std::numeric_limits<std::uint32_t>::max();

bool realInIntRange(double v)
{
    // The real itself must lie in the range before truncation, so -2147483648.5 is refused
    // although its truncation would fit.
    return v >= -2147483648.0 && v <= 2147483647.0;
}

bool realInUIntRange(double v)
{
    return v >= 0.0 && v <= 4294967295.0;
}

const Json::Value* findMember(const Json::Value& value, const char* begin, const char* end)
{
    // Only objects are searched; arrays, null and scalars report no member.
    if (value.type() != Json::objectValue)
        return nullptr;
    return value.find(begin, end);
}

} // namespace

int asInt(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return 0;
    case Json::intValue: {
        const std::int64_t v = value.asLargestInt();
        // Whole numbers held as signed 64-bit values beyond the 32-bit range throw rather than
        // wrap.
        if (v < INT_MIN_32 || v > INT_MAX_32)
            throw std::runtime_error("unsigned integer out of signed int range");
        return static_cast<int>(v);
    }
    case Json::uintValue: {
        const std::uint64_t v = value.asLargestUInt();
        if (v > static_cast<std::uint64_t>(INT_MAX_32))
            throw std::runtime_error("unsigned integer out of signed int range");
        return static_cast<int>(v);
    }
    case Json::realValue: {
        const double v = value.asDouble();
        if (!realInIntRange(v))
            throw std::runtime_error("Real out of signed integer range");
        // Truncates toward zero: 3.9 gives 3 and -3.9 gives -3.
        return static_cast<int>(v);
    }
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    default:
        throw std::runtime_error("Type is not convertible to int");
    }
}

unsigned int asUInt(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return 0;
    case Json::intValue: {
        const std::int64_t v = value.asLargestInt();
        // The sign test comes first, so a negative number throws its own message rather than an
        // out-of-range one.
        if (v < 0)
            throw std::runtime_error("Negative integer can not be converted to unsigned integer");
        if (static_cast<std::uint64_t>(v) > UINT_MAX_32)
            throw std::runtime_error("unsigned integer out of UInt range");
        return static_cast<unsigned int>(v);
    }
    case Json::uintValue: {
        const std::uint64_t v = value.asLargestUInt();
        if (v > UINT_MAX_32)
            throw std::runtime_error("unsigned integer out of UInt range");
        return static_cast<unsigned int>(v);
    }
    case Json::realValue: {
        const double v = value.asDouble();
        if (!realInUIntRange(v))
            throw std::runtime_error("Real out of unsigned integer range");
        return static_cast<unsigned int>(v);
    }
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    default:
        throw std::runtime_error("Type is not convertible to uint");
    }
}

std::string asString(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return std::string();
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // A failing getString yields empty text, the same as null.
        if (value.getString(&begin, &end))
            return std::string(begin, end);
        return std::string();
    }
    case Json::booleanValue:
        return value.asBool() ? "true" : "false";
    default:
        throw std::runtime_error("Type is not convertible to string");
    }
}

bool asBool(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return false;
    case Json::intValue:
        return value.asLargestInt() != 0;
    case Json::uintValue:
        return value.asLargestUInt() != 0;
    case Json::realValue:
        return value.asDouble() != 0.0;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // Text is true when it is non-empty, whatever it says: "0" and "false" both read true.
        return value.getString(&begin, &end) && begin != end;
    }
    case Json::booleanValue:
        return value.asBool();
    case Json::arrayValue:
    case Json::objectValue:
        // Arrays and objects are true when they hold at least one element or member.
        return value.size() != 0;
    }
    // Reached only by a type value outside the listed cases.
    return false;
}

double asDouble(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return 0.0;
    case Json::intValue:
        // Magnitudes above 2^53 may round to the nearest double.
        return static_cast<double>(value.asLargestInt());
    case Json::uintValue:
        return static_cast<double>(value.asLargestUInt());
    case Json::realValue:
        return value.asDouble();
    case Json::booleanValue:
        return value.asBool() ? 1.0 : 0.0;
    default:
        throw std::runtime_error("Type is not convertible to double");
    }
}

float asFloat(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        return 0.0f;
    case Json::intValue:
        // Integers above 2^24 may round, so 16777217 gives 16777216. No integer reaches float's
        // limit, so a plain cast is enough here, unlike for reals.
        return static_cast<float>(value.asLargestInt());
    case Json::uintValue:
        return static_cast<float>(value.asLargestUInt());
    case Json::realValue:
        return JsonRPC::Detail::nearestFloat(value.asDouble());
    case Json::booleanValue:
        return value.asBool() ? 1.0f : 0.0f;
    default:
        throw std::runtime_error("Type is not convertible to float");
    }
}

// Null, booleans and every signed whole number answer true; unsigned and real values answer by the
// same 32-bit range that asInt enforces.
bool isConvertibleToInt(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
    case Json::intValue:
    case Json::booleanValue:
        return true;
    case Json::uintValue:
        return value.asLargestUInt() <= static_cast<std::uint64_t>(INT_MAX_32);
    case Json::realValue:
        return realInIntRange(value.asDouble());
    default:
        return false;
    }
}

bool isConvertibleToUInt(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
    case Json::booleanValue:
        return true;
    case Json::intValue: {
        const std::int64_t v = value.asLargestInt();
        return v >= 0 && static_cast<std::uint64_t>(v) <= UINT_MAX_32;
    }
    case Json::uintValue:
        return value.asLargestUInt() <= UINT_MAX_32;
    case Json::realValue:
        return realInUIntRange(value.asDouble());
    default:
        return false;
    }
}

bool isArray(const Json::Value& value)
{
    // Null counts as an array, the empty one that size reports as 0.
    return value.type() == Json::arrayValue || value.type() == Json::nullValue;
}

Json::ArrayIndex size(const Json::Value& value)
{
    // Null and scalars have size 0 rather than throwing.
    if (value.type() == Json::arrayValue || value.type() == Json::objectValue)
        return value.size();
    return 0;
}

bool isMember(const Json::Value& value, const char* key)
{
    // A null key is never a member. The length stops at the first NUL, so a key with an embedded
    // NUL can only be matched through the std::string overload.
    return key && findMember(value, key, key + std::char_traits<char>::length(key)) != nullptr;
}

bool isMember(const Json::Value& value, const std::string& key)
{
    return findMember(value, key.data(), key.data() + key.size()) != nullptr;
}

Json::Value get(const Json::Value& value, const char* key, const Json::Value& defaultValue)
{
    const Json::Value* found = key ? findMember(value, key, key + std::char_traits<char>::length(key)) : nullptr;
    // Returns a copy of the member, or of defaultValue when value is not an object or lacks the
    // key.
    return found ? *found : defaultValue;
}

Json::Value get(const Json::Value& value, const std::string& key, const Json::Value& defaultValue)
{
    const Json::Value* found = findMember(value, key.data(), key.data() + key.size());
    return found ? *found : defaultValue;
}

const Json::Value& member(const Json::Value& value, const char* key)
{
    const Json::Value* found = key ? findMember(value, key, key + std::char_traits<char>::length(key)) : nullptr;
    // The shared null value lives for the whole program, so the returned reference stays valid
    // even when nothing is found.
    return found ? *found : Json::Value::nullSingleton();
}

const Json::Value* find(const Json::Value& value, const char* key)
{
    // Unlike member, this tells absence apart from a stored null: a missing member gives nullptr.
    return key ? findMember(value, key, key + std::char_traits<char>::length(key)) : nullptr;
}

const Json::Value& member(const Json::Value& value, const std::string& key)
{
    const Json::Value* found = findMember(value, key.data(), key.data() + key.size());
    return found ? *found : Json::Value::nullSingleton();
}

const Json::Value& element(const Json::Value& value, Json::ArrayIndex index)
{
    // A non-array, or an index at or past the size, gives the shared null value instead of
    // indexing.
    if (value.type() != Json::arrayValue || index >= value.size())
        return Json::Value::nullSingleton();
    return value[index];
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRead
