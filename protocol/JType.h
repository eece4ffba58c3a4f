#pragma once

// Converters between native values and Json::Value. fromJson gives a new
// value owned by the caller (null for a JSON null) or throws the converter's
// ParseTo...Exception; toJson gives JSON null for a null pointer.

#include "protocol/ParseExceptions.h"

#include <json/value.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

class JType {
public:
    virtual Json::Value toJson(const void* value) const = 0;
    virtual void* fromJson(const Json::Value& json) const = 0;

protected:
    JType() = default;
    JType(const JType&) = default;
    JType& operator=(const JType&) = default;
    // Converters live for the whole process and are never deleted through
    // this base.
    ~JType() = default;
};

namespace Detail {

// Reads a non-null JSON value as a signed integer of 32 or 64 bits; whole
// numbers and reals outside that range, text, arrays and objects throw
// ParseToIntException. Reals are truncated toward zero, booleans give 1 or 0.
std::int64_t readSigned(const Json::Value& json, int bits);

// The same for unsigned integers of 32 or 64 bits, throwing
// ParseToUIntException; negative numbers are refused.
std::uint64_t readUnsigned(const Json::Value& json, int bits);

// Any number, booleans as 1.0/0.0; ParseToRealException otherwise.
double readReal(const Json::Value& json);

// The single-precision value nearest to value (infinite beyond float's range).
float nearestFloat(double value);

// Numbers true when not zero, booleans as they are; ParseToBooleanException
// otherwise.
bool readBool(const Json::Value& json);

// Text as it is, booleans "true"/"false"; ParseToStringException for numbers,
// arrays and objects.
std::string readString(const Json::Value& json);

} // namespace Detail

template <typename T>
class JTypeInteger : public JType {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "integers only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        const T v = *static_cast<const T*>(value);
        if constexpr (sizeof(T) > sizeof(Json::Int))
            return Json::Value(static_cast<Json::Int64>(v));
        else
            return Json::Value(static_cast<Json::Int>(v));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        // Types up to 32 bits read the 32-bit range, 64-bit types all of theirs;
        // narrower types keep the low bits of the value.
        const std::int64_t v = Detail::readSigned(json, sizeof(T) > 4 ? 64 : 32);
        return new T(static_cast<T>(v));
    }
};

template <typename T>
class JTypeUnsignedInteger : public JType {
    static_assert(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>,
        "unsigned integers only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        const T v = *static_cast<const T*>(value);
        if constexpr (sizeof(T) < sizeof(Json::UInt))
            return Json::Value(static_cast<Json::Int>(v));
        else if constexpr (sizeof(T) == sizeof(Json::UInt))
            return Json::Value(static_cast<Json::UInt>(v));
        else
            return Json::Value(static_cast<Json::UInt64>(v));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        const std::uint64_t v = Detail::readUnsigned(json, sizeof(T) > 4 ? 64 : 32);
        return new T(static_cast<T>(v));
    }
};

template <typename T>
class JTypeReal : public JType {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        return Json::Value(static_cast<double>(*static_cast<const T*>(value)));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        const double v = Detail::readReal(json);
        if constexpr (std::is_same_v<T, float>)
            return new float(Detail::nearestFloat(v));
        else
            return new double(v);
    }
};

template <typename T>
class JTypeBool : public JType {
    static_assert(std::is_same_v<T, bool>, "bool only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        return Json::Value(*static_cast<const bool*>(value));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        return new bool(Detail::readBool(json));
    }
};

template <typename T>
class JTypeString : public JType {
    static_assert(std::is_same_v<T, std::string>, "std::string only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        return Json::Value(*static_cast<const std::string*>(value));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        return new std::string(Detail::readString(json));
    }
};

// UTF-8 on the JSON side, UTF-32 wchar_t on Linux. Input that is not valid
// UTF-8 (or a wide string holding surrogates or values past U+10FFFF)
// converts to an empty string.
std::string wideToUtf8(const std::wstring& text);
std::wstring utf8ToWide(const std::string& text);

template <typename T>
class JTypeWString : public JType {
    static_assert(std::is_same_v<T, std::wstring>, "std::wstring only");

public:
    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        return Json::Value(wideToUtf8(*static_cast<const std::wstring*>(value)));
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        return new std::wstring(utf8ToWide(Detail::readString(json)));
    }
};

template <typename T>
class JTypeVector : public JType {
public:
    // char counts as signed here, whatever the platform makes of it.
    static constexpr bool SIGNED_ELEMENTS = std::is_signed_v<T> || std::is_same_v<T, char>;
    using ElementConverter = std::conditional_t<SIGNED_ELEMENTS, JTypeInteger<T>, JTypeUnsignedInteger<T>>;

    explicit JTypeVector(const JType* elementConverter)
        : m_elementConverter(elementConverter)
    {
    }

    Json::Value toJson(const void* value) const override
    {
        if (!value)
            return Json::Value();
        Json::Value array(Json::arrayValue);
        for (const T& element : *static_cast<const std::vector<T>*>(value))
            array.append(m_elementConverter->toJson(&element));
        return array;
    }

    void* fromJson(const Json::Value& json) const override
    {
        if (json.isNull())
            return nullptr;
        if (!json.isArray())
            throw Exceptions::ParseToVectorException();
        auto result = std::make_unique<std::vector<T>>();
        result->reserve(json.size());
        for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
            const Json::Value& element = json[i];
            // A null element has no value; it is refused like any element
            // that is not a number rather than dropped or read as 0.
            if (element.isNull()) {
                if constexpr (SIGNED_ELEMENTS)
                    throw Exceptions::ParseToIntException();
                else
                    throw Exceptions::ParseToUIntException();
            }
            std::unique_ptr<T> converted(static_cast<T*>(m_elementConverter->fromJson(element)));
            result->push_back(*converted);
        }
        return result.release();
    }

private:
    const JType* m_elementConverter;
};

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
