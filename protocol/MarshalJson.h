#pragma once

// The registry of the 21 native types that can be converted to and from JSON
// by name ("int", "std::string", "std::vector<unsigned char>", ...). The set
// is fixed; names match exactly. Values handed out by create and fromJson
// belong to the caller, who frees them with destroy under the same name.

#include "protocol/JType.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

class MarshalJson {
public:
    struct TypeEntry {
        const JType* converter = nullptr; // not owned: lives for the whole process
        std::function<void*()> creator;
        std::function<void(void*)> destroyer;
    };

    static MarshalJson& instance();

    MarshalJson(const MarshalJson& other);
    MarshalJson& operator=(const MarshalJson& other);
    ~MarshalJson();

    bool isRegistered(const std::string& typeName) const;

    // A new value-initialised value; null for an empty name.
    void* create(const std::string& typeName) const;
    void destroy(const std::string& typeName, void* value) const;

    // A new value read from json, or null when json is null.
    void* fromJson(const Json::Value& json, const std::string& typeName) const;
    Json::Value toJson(const std::string& typeName, const void* value) const;

    static std::once_flag m_onceFlag;
    static std::unique_ptr<MarshalJson> m_instance;

private:
    MarshalJson();

    template <typename T, template <typename> class Converter>
    void registerType(const std::string& typeName);
    template <typename T>
    void registerVectorType(const std::string& typeName);
    void setEntry(const std::string& typeName, TypeEntry entry);

    // Throws UnknownTypeParseException when the name is not registered.
    const TypeEntry& entry(const std::string& typeName) const;

    std::map<std::string, TypeEntry> m_registry;
};

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
