#pragma once

// Reads of device JSON with one fixed set of conversion rules, whatever the
// linked jsoncpp release does on its own. Device data (responses, notification
// params) is read only through these functions, never with Json::Value's own
// as*/isMember/get/operator[]. A failed read throws std::runtime_error with
// the texts below; a value that is not an object has no members.

#include <json/value.h>

#include <string>

namespace Tavrenna::Ostrabel::Protocol::JsonRead {

// -2147483648..2147483647 as they are; unsigned up to 2147483647; reals in
// range truncated toward zero; booleans 1/0; null 0.
// Throws "unsigned integer out of signed int range" (integers outside, negative
// ones too), "Real out of signed integer range", "Type is not convertible to int".
int asInt(const Json::Value& value);

// Text as it is; null ""; booleans "true"/"false".
// Throws "Type is not convertible to string" for numbers, arrays, objects.
std::string asString(const Json::Value& value);

// Never throws: null false; numbers true when not zero; text true when not
// empty; arrays and objects true when not empty.
bool asBool(const Json::Value& value);

// Single precision: numbers converted, booleans 1/0, null 0.
// Throws "Type is not convertible to float" for text, arrays, objects.
float asFloat(const Json::Value& value);

// True for null, integers, booleans, unsigned up to 2147483647 and reals in
// signed 32-bit range. "Integers" are the whole numbers the reader keeps as
// signed: every negative one, and positive ones up to 2147483647 (larger ones
// are unsigned). So -2147483649 passes this test and then fails asInt.
bool isConvertibleToInt(const Json::Value& value);

// 0..4294967295 as they are; reals in that range truncated toward zero;
// booleans 1/0; null 0.
// Throws "Negative integer can not be converted to unsigned integer",
// "unsigned integer out of UInt range" (whole numbers past 4294967295),
// "Real out of unsigned integer range", "Type is not convertible to uint".
unsigned int asUInt(const Json::Value& value);

// True for null, booleans, whole numbers from 0 to 4294967295 and reals in
// that range.
bool isConvertibleToUInt(const Json::Value& value);

// Numbers converted, booleans 1/0, null 0.
// Throws "Type is not convertible to double" for text, arrays, objects.
double asDouble(const Json::Value& value);

// True for an array and for null.
bool isArray(const Json::Value& value);

// Elements of an array, members of an object, 0 for anything else.
Json::ArrayIndex size(const Json::Value& value);

// True when value is an object that has the member (also when it is null).
bool isMember(const Json::Value& value, const char* key);
bool isMember(const Json::Value& value, const std::string& key);

// The member when present (a present null stays null), else defaultValue.
Json::Value get(const Json::Value& value, const char* key, const Json::Value& defaultValue);
Json::Value get(const Json::Value& value, const std::string& key, const Json::Value& defaultValue);

// The member, or a null value when absent or when value is not an object.
const Json::Value& member(const Json::Value& value, const char* key);
// The member itself, or nullptr when absent or when value is not an object:
// one lookup where isMember and member would take two.
const Json::Value* find(const Json::Value& value, const char* key);
const Json::Value& member(const Json::Value& value, const std::string& key);

// The element, or a null value when out of range or when value is not an array.
const Json::Value& element(const Json::Value& value, Json::ArrayIndex index);

} // namespace Tavrenna::Ostrabel::Protocol::JsonRead
