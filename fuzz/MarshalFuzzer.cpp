// Reads arbitrary JSON as every type of the marshalling registry. A read may
// only fail with the protocol's parse exceptions; a value that was read writes
// back to JSON that reads again to the same JSON, and every value is freed by
// its own type.

#include "fuzz/support/FuzzCheck.h"
#include "protocol/JsonProtocolHandler.h"
#include "protocol/MarshalJson.h"
#include "protocol/ParseExceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

using FuzzSupport::check;
using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
using Tavrenna::Ostrabel::Protocol::JsonRPC::MarshalJson;
namespace Parse = Tavrenna::Ostrabel::Protocol::Exceptions;

namespace {

const char* const TYPES[] = {
    "char", "short", "int", "long long", "unsigned char", "unsigned short", "unsigned int", "unsigned long long",
    "float", "double", "bool", "std::string", "std::wstring", "std::vector<char>", "std::vector<short>",
    "std::vector<int>", "std::vector<long long>", "std::vector<unsigned char>", "std::vector<unsigned short>",
    "std::vector<unsigned int>", "std::vector<unsigned long long>",
};

// Reads json as type; the value's JSON, or null when it did not read.
Json::Value roundTrip(const MarshalJson& registry, const Json::Value& json, const std::string& type, bool& read)
{
    read = false;
    void* value = nullptr;
    try {
        value = registry.fromJson(json, type);
    } catch (const Parse::ParseException&) {
        return Json::Value();
    }
    read = true;
    if (!value) {
        check(json.isNull(), "a value that is not null read as nothing");
        return Json::Value();
    }
    Json::Value written;
    try {
        written = registry.toJson(type, value);
    } catch (...) {
        registry.destroy(type, value);
        check(false, "a value that was read could not be written");
    }
    registry.destroy(type, value);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JsonProtocolHandler protocol;
    static const MarshalJson& registry = [] () -> const MarshalJson& {
        for (const char* type : TYPES)
            check(MarshalJson::instance().isRegistered(type), "a type of the matrix is not registered");
        return MarshalJson::instance();
    }();

    Json::Value json;
    try {
        json = protocol.parseResponseString(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    for (const char* type : TYPES) {
        bool read = false;
        const Json::Value written = roundTrip(registry, json, type, read);
        if (!read || written.isNull())
            continue;
        bool again = false;
        const Json::Value rewritten = roundTrip(registry, written, type, again);
        check(again, "a written value does not read again");
        check(rewritten == written, "a written value reads as another one");
    }
    return 0;
}
