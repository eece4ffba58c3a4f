#pragma once

// Typed reads of the members of a JSON-RPC message (or any JSON object).
// The paramAs* reads throw CmdResponseParseException when the member is
// missing or null ("Key lookup failed for key <key>") or of a type that cannot
// be read as asked ("Type mismatch (<type> as int); with key <key>.").

#include <json/value.h>

#include <optional>
#include <string>

namespace Tavrenna::DravoDevice {

class JsonObjectHelper {
public:
    // Reads the value where it is, without a copy: it must outlive the helper.
    explicit JsonObjectHelper(const Json::Value& value);
    // A temporary is taken over (moved, not copied) and kept by the helper.
    explicit JsonObjectHelper(Json::Value&& value);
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
    const Json::Value& lookup(const std::string& key) const;

    std::optional<Json::Value> m_owned; // a value taken over
    const Json::Value* m_value;         // m_owned's, or the caller's

};

} // namespace Tavrenna::DravoDevice
