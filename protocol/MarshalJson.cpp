/*
 * Keeps a process-wide table from type names to converters, each entry pairing a JType converter
 * with a creator and a destroyer for the native type. The first call to instance builds the one
 * registry under std::call_once and fills it through registerType and registerVectorType; later
 * calls only return it. Every public operation goes through entry, so an unknown name throws
 * UnknownTypeParseException rather than returning null.
 */
#include "protocol/MarshalJson.h"

#include <vector>

namespace Tavrenna::Ostrabel::Protocol::JsonRPC {

std::once_flag MarshalJson::m_onceFlag;
std::unique_ptr<MarshalJson> MarshalJson::m_instance;

namespace {

// Converters are made once and never freed; keeping them in a list that is
// itself never freed leaves them reachable until the process ends.
template <typename C, typename... Args>
const C* keepConverter(Args&&... args)
{
    // This is a function-local static in a template, so each converter type and argument list gets
    // its own list, made on the first call of that instantiation; there is no single list for the
    // whole file.
    static auto* const converters = new std::vector<const JType*>();
    auto* converter = new C(std::forward<Args>(args)...);
    converters->push_back(converter);
    return converter;
}

template <typename T>
MarshalJson::TypeEntry makeEntry(const JType* converter)
{
    MarshalJson::TypeEntry entry;
    entry.converter = converter;
    // new T() value-initialises, so numbers start at 0, bool at false, and strings and vectors
    // empty.
    entry.creator = []() -> void* { return new T(); };
    // This deletes through T*, so destroy must be given a pointer that was made under the same
    // type name.
    entry.destroyer = [](void* value) { delete static_cast<T*>(value); };
    return entry;
}

} // namespace

MarshalJson& MarshalJson::instance()
{
    // If the lambda throws, call_once leaves the flag unset, and the next call runs the lambda
    // again, resetting m_instance to a fresh registry.
    std::call_once(m_onceFlag, [] {
        m_instance.reset(new MarshalJson());
        MarshalJson& registry = *m_instance;
        registry.registerType<char, JTypeInteger>("char");
        registry.registerType<short, JTypeInteger>("short");
        registry.registerType<int, JTypeInteger>("int");
        registry.registerType<long long, JTypeInteger>("long long");
        registry.registerType<unsigned char, JTypeUnsignedInteger>("unsigned char");
        registry.registerType<unsigned short, JTypeUnsignedInteger>("unsigned short");
        registry.registerType<unsigned int, JTypeUnsignedInteger>("unsigned int");
        registry.registerType<unsigned long long, JTypeUnsignedInteger>("unsigned long long");
        registry.registerType<float, JTypeReal>("float");
        registry.registerType<double, JTypeReal>("double");
        registry.registerType<bool, JTypeBool>("bool");
        registry.registerType<std::string, JTypeString>("std::string");
        registry.registerType<std::wstring, JTypeWString>("std::wstring");
        registry.registerVectorType<char>("std::vector<char>");
        registry.registerVectorType<short>("std::vector<short>");
        registry.registerVectorType<int>("std::vector<int>");
        registry.registerVectorType<long long>("std::vector<long long>");
        registry.registerVectorType<unsigned char>("std::vector<unsigned char>");
        registry.registerVectorType<unsigned short>("std::vector<unsigned short>");
        registry.registerVectorType<unsigned int>("std::vector<unsigned int>");
        registry.registerVectorType<unsigned long long>("std::vector<unsigned long long>");
    });
    return *m_instance;
}

MarshalJson::MarshalJson() = default;
MarshalJson::MarshalJson(const MarshalJson& other) = default;
MarshalJson& MarshalJson::operator=(const MarshalJson& other) = default;
MarshalJson::~MarshalJson() = default;

template <typename T, template <typename> class Converter>
void MarshalJson::registerType(const std::string& typeName)
{
    setEntry(typeName, makeEntry<T>(keepConverter<Converter<T>>()));
}

template <typename T>
void MarshalJson::registerVectorType(const std::string& typeName)
{
    using VectorConverter = JTypeVector<T>;
    // The element converter is kept on its own and passed to the vector converter by pointer;
    // neither is ever freed, so that pointer stays valid for the whole process.
    const JType* element = keepConverter<typename VectorConverter::ElementConverter>();
    setEntry(typeName, makeEntry<std::vector<T>>(keepConverter<VectorConverter>(element)));
}

void MarshalJson::setEntry(const std::string& typeName, TypeEntry entry)
{
    // operator[] replaces any entry already under that name, so a name registered twice keeps the
    // last converter.
    m_registry[typeName] = std::move(entry);
}

const MarshalJson::TypeEntry& MarshalJson::entry(const std::string& typeName) const
{
    const auto it = m_registry.find(typeName);
    if (it == m_registry.end())
        throw Exceptions::UnknownTypeParseException(typeName);
    return it->second;
}

bool MarshalJson::isRegistered(const std::string& typeName) const
{
    return m_registry.find(typeName) != m_registry.end();
}

void* MarshalJson::create(const std::string& typeName) const
{
    // An empty name returns null without a lookup, so it does not throw here; destroy, fromJson
    // and toJson pass an empty name on to entry, which throws.
    if (typeName.empty())
        return nullptr;
    return entry(typeName).creator();
}

void MarshalJson::destroy(const std::string& typeName, void* value) const
{
    entry(typeName).destroyer(value);
}

void* MarshalJson::fromJson(const Json::Value& json, const std::string& typeName) const
{
    return entry(typeName).converter->fromJson(json);
}

Json::Value MarshalJson::toJson(const std::string& typeName, const void* value) const
{
    return entry(typeName).converter->toJson(value);
}

} // namespace Tavrenna::Ostrabel::Protocol::JsonRPC
