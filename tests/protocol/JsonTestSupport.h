#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <stdexcept>
#include <string>

namespace ProtocolTestSupport {

// A JSON document from its text; a test that cannot even parse its input is
// a broken test.
inline Json::Value J(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    if (!reader.parse(text, value, false))
        throw std::logic_error("bad JSON in test: " + text);
    return value;
}

} // namespace ProtocolTestSupport
