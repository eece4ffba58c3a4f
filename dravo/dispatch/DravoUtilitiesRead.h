#pragma once

// Member reads shared by the DravoUtilities converters. All go through
// protocol/JsonRead.h; a typed read that fails throws std::runtime_error.

#include "protocol/JsonRead.h"

#include <json/value.h>

#include <string>

namespace Tavrenna::DravoDevice::UtilitiesRead {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

// The elements of an array; null and every other value have none.
inline Json::ArrayIndex arrayCount(const Json::Value& value)
{
    return value.type() == Json::arrayValue ? JsonRead::size(value) : 0;
}

// Reads by member test: the typed read happens only when the member is
// present; otherwise the field keeps what it has.
inline void readInt(const Json::Value& object, const char* key, int& field)
{
    if (JsonRead::isMember(object, key)) {
        field = JsonRead::asInt(JsonRead::member(object, key));
    }
}

inline void readText(const Json::Value& object, const char* key, std::string& field)
{
    if (JsonRead::isMember(object, key)) {
        field = JsonRead::asString(JsonRead::member(object, key));
    }
}

inline void readBool(const Json::Value& object, const char* key, bool& field)
{
    if (JsonRead::isMember(object, key)) {
        field = JsonRead::asBool(JsonRead::member(object, key));
    }
}

inline void readFloat(const Json::Value& object, const char* key, float& field)
{
    if (JsonRead::isMember(object, key)) {
        field = JsonRead::asFloat(JsonRead::member(object, key));
    }
}

} // namespace Tavrenna::DravoDevice::UtilitiesRead
