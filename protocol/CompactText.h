#pragma once

// The compact form shared by the request writer and TavrennaPlainWriter.

#include <json/value.h>

#include <string>

namespace Tavrenna::Ostrabel::Protocol::Detail {

// Appends the compact text of value to out (no trailing line feed).
void appendCompactText(const Json::Value& value, std::string& out);

} // namespace Tavrenna::Ostrabel::Protocol::Detail
