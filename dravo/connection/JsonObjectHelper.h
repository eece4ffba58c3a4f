#pragma once

// Typed reads of the members of a JSON-RPC message (or any JSON object).
// The paramAs* reads throw CmdResponseParseException when the member is
// missing or null ("Key lookup failed for key <key>") or of a type that cannot
// be read as asked ("Type mismatch (<type> as int); with key <key>.").

#include <json/value.h>

#include <string>

namespace Tavrenna::DravoDevice {

class JsonObjectHelper {
public:
    explicit JsonObjectHelper(const Json::Value& value);
    JsonObjectHelper(const JsonObjectHelper& other);
    JsonObjectHelper& operator=(const JsonObjectHelper& other);
    ~JsonObjectHelper();

    bool isObject() const;
    // A copy of the member; null when absent or when the value is no object.
    Json::Value getParam(const std::string& key) const;
    Json::Value operator[](const std::string& key) const;
    // Whether the member is present (a null member counts).
    bool paramExists(const std::string& key) const;

    // Integers, unsigned integers up to 2147483647, reals in the signed 32-bit
    // range (truncated) and booleans read as int; paramAsBool is that int != 0.
    bool paramAsBool(const std::string& key) const;
    int paramAsInt(const std::string& key) const;
    // Any number, and booleans as 0.0 / 1.0.
    double paramAsDouble(const std::string& key) const;
    // Strings, and booleans as "true" / "false". Numbers are a type mismatch.
    std::string paramAsString(const std::string& key) const;

    // params "code" as text; empty when the value has none.
    std::string getMsgCode() const;

private:
    static std::string typeToString(Json::ValueType type);
    Json::Value lookup(const std::string& key) const;

    Json::Value m_value;
};

} // namespace Tavrenna::DravoDevice
