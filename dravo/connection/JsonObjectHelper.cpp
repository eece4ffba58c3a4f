/*
 * Gives typed, throwing reads of an object's members. The value read is either borrowed from the
 * caller or owned in m_owned, and m_value points at whichever is read. Each paramAs* read goes
 * through lookup, which rejects missing or null members, then checks the type and throws
 * CmdResponseParseException naming the type and key on a mismatch.
 */
#include "dravo/connection/JsonObjectHelper.h"

#include "platform/device/Exceptions.h"
#include "protocol/JsonRead.h"

#include <climits>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Ostrabel::Protocol::JsonRead;
using Ostrabel::Device::Exceptions::CmdResponseParseException;

namespace {

// Decides int readability by stored type: an int accepts any value it holds, a uint only up to
// 2147483647 (so 3000000000 is rejected), a real only if the reader can convert it, and a boolean
// always; text, null, arrays and objects are rejected.
bool readableAsInt(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue:
        return v.isInt();
    case Json::uintValue:
        return v.isInt(); // up to 2147483647
    case Json::realValue:
        return JsonRead::isConvertibleToInt(v);
    case Json::booleanValue:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void mismatch(const std::string& typeName, const char* as, const std::string& key)
{
    // Example: a string under key volume read as int gives "Type mismatch (string as int); with
    // key volume."
    throw CmdResponseParseException("Type mismatch (" + typeName + " as " + as + "); with key " + key + ".");
}

} // namespace

JsonObjectHelper::JsonObjectHelper(const Json::Value& value) : m_value(&value) {}

// m_owned is declared before m_value, so it is filled before m_value takes its address.
JsonObjectHelper::JsonObjectHelper(Json::Value&& value) : m_owned(std::move(value)), m_value(&*m_owned) {}

// A copy of a helper that keeps its own value keeps a copy of it; one that
// reads the caller's value reads the same value.
JsonObjectHelper::JsonObjectHelper(const JsonObjectHelper& other)
    : m_owned(other.m_owned)
    , m_value(m_owned ? &*m_owned : other.m_value)
{
}

JsonObjectHelper& JsonObjectHelper::operator=(const JsonObjectHelper& other)
{
    if (this != &other) {
        m_owned = other.m_owned;
        // Re-pointing is needed: keeping other.m_value for an owned copy would read the other
        // helper's value.
        m_value = m_owned ? &*m_owned : other.m_value;
    }
    return *this;
}

JsonObjectHelper::~JsonObjectHelper() = default;

bool JsonObjectHelper::isObject() const
{
    return m_value->isObject();
}

Json::Value JsonObjectHelper::getParam(const std::string& key) const
{
    return JsonRead::member(*m_value, key);
}

Json::Value JsonObjectHelper::operator[](const std::string& key) const
{
    return getParam(key);
}

bool JsonObjectHelper::paramExists(const std::string& key) const
{
    return JsonRead::isMember(*m_value, key);
}

const Json::Value& JsonObjectHelper::lookup(const std::string& key) const
{
    const Json::Value& v = JsonRead::member(*m_value, key);
    // An explicit null member fails the same way as an absent one.
    if (v.isNull())
        throw CmdResponseParseException("Key lookup failed for key " + key);
    return v;
}

bool JsonObjectHelper::paramAsBool(const std::string& key) const
{
    const Json::Value& v = lookup(key);
    if (!readableAsInt(v))
        mismatch(typeToString(v.type()), "bool", key);
    // Example: 2 gives true and 0 gives false; a real such as 0.5 reads as 0 and gives false.
    return JsonRead::asInt(v) != 0;
}

int JsonObjectHelper::paramAsInt(const std::string& key) const
{
    const Json::Value& v = lookup(key);
    if (!readableAsInt(v))
        mismatch(typeToString(v.type()), "int", key);
    return JsonRead::asInt(v);
}

double JsonObjectHelper::paramAsDouble(const std::string& key) const
{
    const Json::Value& v = lookup(key);
    // Booleans are mapped before the numeric test, so true and false read as 1.0 and 0.0.
    if (v.isBool())
        return JsonRead::asBool(v) ? 1.0 : 0.0;
    if (!v.isNumeric())
        mismatch(typeToString(v.type()), "double", key);
    return JsonRead::asDouble(v);
}

std::string JsonObjectHelper::paramAsString(const std::string& key) const
{
    const Json::Value& v = lookup(key);
    if (!v.isString() && !v.isBool())
        mismatch(typeToString(v.type()), "string", key);
    return JsonRead::asString(v);
}

std::string JsonObjectHelper::getMsgCode() const
{
    const Json::Value& params = JsonRead::member(*m_value, "params");
    if (!JsonRead::isMember(params, "code"))
        return {};
    return JsonRead::asString(JsonRead::member(params, "code"));
}

std::string JsonObjectHelper::typeToString(Json::ValueType type)
{
    switch (type) {
    case Json::nullValue:
        return "null";
    case Json::intValue:
        return "int";
    case Json::uintValue:
        return "unsigned int";
    case Json::realValue:
        return "real";
    case Json::stringValue:
        return "string";
    case Json::booleanValue:
        return "boolean";
    case Json::arrayValue:
        return "array";
    case Json::objectValue:
        return "object";
    }
    // Reached only for a type outside the eight listed; the name is then empty.
    return {};
}

} // namespace Tavrenna::DravoDevice
