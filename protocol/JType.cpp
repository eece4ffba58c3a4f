/*
 * Reads JSON values into native numbers, booleans and text with range checks, throwing the parse
 * exception named for each target type when a value does not fit or has the wrong type. It also
 * converts between UTF-32 wide strings and UTF-8, giving an empty string for any invalid input
 * instead of a partial result.
 */
#include "protocol/JType.h"

#include <cmath>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

namespace Detail {

std::int64_t readSigned(const Json::Value& json, int bits)
{
    // Any width of 32 bits or less checks against the 32-bit range, so bits 16 still accepts
    // 70000.
    const bool wide = bits > 32;
    switch (json.type()) {
    case Json::intValue: {
        const std::int64_t v = json.asLargestInt();
        if (wide || (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()))
            return v;
        break;
    }
    case Json::uintValue: {
        const std::uint64_t v = json.asLargestUInt();
        // An unsigned reading is checked against the signed maximum of the chosen width:
        // 3000000000 throws with bits 32 and is returned with bits 64.
        if (v <= static_cast<std::uint64_t>(wide ? std::numeric_limits<std::int64_t>::max()
                                                 : std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int64_t>(v);
        break;
    }
    case Json::realValue: {
        const double v = json.asDouble();
        // Every double below 2^63 is a whole number that fits; the 32-bit range
        // ends at 2147483647 itself, so 2147483647.5 is outside.
        const bool inRange = wide ? (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
                                  : (v >= -2147483648.0 && v <= 2147483647.0);
        if (inRange)
            return static_cast<std::int64_t>(v);
        break;
    }
    case Json::booleanValue:
        return json.asBool() ? 1 : 0;
    default:
        break;
    }
    // Reached by out-of-range numbers and by null, text, arrays and objects.
    throw Exceptions::ParseToIntException();
}

std::uint64_t readUnsigned(const Json::Value& json, int bits)
{
    const bool wide = bits > 32;
    const std::uint64_t high = wide ? std::numeric_limits<std::uint64_t>::max() : std::numeric_limits<std::uint32_t>::max();
    switch (json.type()) {
    case Json::intValue: {
        const std::int64_t v = json.asLargestInt();
        // Negative whole numbers are refused before the cast, since the cast would wrap -1 to the
        // maximum.
        if (v >= 0 && static_cast<std::uint64_t>(v) <= high)
            return static_cast<std::uint64_t>(v);
        break;
    }
    case Json::uintValue: {
        const std::uint64_t v = json.asLargestUInt();
        if (v <= high)
            return v;
        break;
    }
    case Json::realValue: {
        const double v = json.asDouble();
        // The wide upper end is exclusive because 2^64 is the first double past the range; the
        // narrow one is inclusive, so 4294967295.5 is refused.
        const bool inRange = wide ? (v >= 0.0 && v < 18446744073709551616.0) : (v >= 0.0 && v <= 4294967295.0);
        if (inRange)
            return static_cast<std::uint64_t>(v);
        break;
    }
    case Json::booleanValue:
        return json.asBool() ? 1 : 0;
    default:
        break;
    }
    throw Exceptions::ParseToUIntException();
}

double readReal(const Json::Value& json)
{
    switch (json.type()) {
    case Json::intValue:
        // Whole numbers above 2^53 in magnitude may round to the nearest double.
        return static_cast<double>(json.asLargestInt());
    case Json::uintValue:
        return static_cast<double>(json.asLargestUInt());
    case Json::realValue:
        return json.asDouble();
    case Json::booleanValue:
        return json.asBool() ? 1.0 : 0.0;
    default:
        throw Exceptions::ParseToRealException();
    }
}

float nearestFloat(double value)
{
    // Past float's range a plain conversion is undefined; round to nearest
    // gives the largest float up to half a step beyond it, infinity after.
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    constexpr double overflowFrom = 340282356779733661637539395458142568448.0; // 2^128 - 2^103
    if (std::fabs(value) > largest) {
        // 3.4028235e38 lies between the two limits and gives float's largest value, while 3.5e38
        // gives infinity; the sign is restored afterwards.
        const float magnitude = std::fabs(value) < overflowFrom ? std::numeric_limits<float>::max()
                                                                : std::numeric_limits<float>::infinity();
        return value < 0 ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

bool readBool(const Json::Value& json)
{
    switch (json.type()) {
    case Json::intValue:
        return json.asLargestInt() != 0;
    case Json::uintValue:
        return json.asLargestUInt() != 0;
    case Json::realValue:
        // -0.0 reads false and NaN reads true, since only inequality with zero is tested.
        return json.asDouble() != 0.0;
    case Json::booleanValue:
        return json.asBool();
    default:
        throw Exceptions::ParseToBooleanException();
    }
}

std::string readString(const Json::Value& json)
{
    switch (json.type()) {
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (json.getString(&begin, &end))
            return std::string(begin, end);
        return std::string();
    }
    case Json::booleanValue:
        return json.asBool() ? "true" : "false";
    default:
        // Numbers are refused too: which text a number would become is not
        // something callers of a text value should have to guess.
        throw Exceptions::ParseToStringException();
    }
}

} // namespace Detail

static_assert(sizeof(wchar_t) == 4, "wide strings are expected to hold UTF-32");

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    // Each character needs at least one byte, so this reserve is a lower bound.
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        // One to four bytes by range; for example U+00E9 gives 0xC3 0xA9 (0xC0|3, then 0x80|0x29).
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // A surrogate anywhere discards the whole text, not just that character.
            if (c >= 0xD800 && c <= 0xDFFF)
                return std::string();
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            return std::string();
        }
    }
    return out;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    // Each code point takes at least one byte, so the output never holds more characters than the
    // input has bytes.
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0;
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        if (b0 < 0x80) {
            c = b0;
            length = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            c = b0 & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            c = b0 & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            c = b0 & 0x07;
            length = 4;
            minimum = 0x10000;
        } else {
            return std::wstring();
        }
        // A sequence cut off by the end of the text is refused.
        if (length > n - i)
            return std::wstring();
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            // Every following byte must have the form 10xxxxxx.
            if ((b & 0xC0) != 0x80)
                return std::wstring();
            c = (c << 6) | (b & 0x3F);
        }
        // Catches what the lead-byte ranges let through: E0 80 80 decodes to 0, below 0x800, so it
        // is overlong; F4 90 80 80 gives 0x110000; ED A0 80 gives the surrogate 0xD800.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::wstring();
        out += static_cast<wchar_t>(c);
        i += length;
    }
    return out;
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
