#include "platform/device/TypeName.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace Tavrenna::Ostrabel::Device {

namespace {

std::atomic<std::size_t> g_computations{0};

std::string computeTypeName(const std::type_info& info)
{
    ++g_computations;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                     std::free);
    const std::string plain = (status == 0 && demangled) ? std::string(demangled.get()) : std::string(info.name());
    return "class " + plain;
}

// The names worked out so far; never freed, so that the texts handed out stay.
struct Names {
    std::shared_mutex mutex;
    std::unordered_map<std::type_index, const std::string*> byType;
};

Names& names()
{
    static Names* made = new Names;
    return *made;
}

const std::string& lookUp(const std::type_info& info)
{
    Names& known = names();
    const std::type_index type(info);
    {
        std::shared_lock<std::shared_mutex> lock(known.mutex);
        const auto found = known.byType.find(type);
        if (found != known.byType.end())
            return *found->second;
    }
    auto name = std::make_unique<std::string>(computeTypeName(info));
    std::unique_lock<std::shared_mutex> lock(known.mutex);
    const auto [at, added] = known.byType.emplace(type, name.get());
    if (added)
        name.release();
    return *at->second;
}

} // namespace

std::size_t typeNameComputations()
{
    return g_computations.load();
}

const std::string& typeName(const std::type_info& info)
{
    // A thread that names one class again and again (commands of one class
    // issued to every device) finds it here without touching the shared map.
    thread_local const std::type_info* lastType = nullptr;
    thread_local const std::string* lastName = nullptr;
    if (lastType == &info)
        return *lastName;
    const std::string& name = lookUp(info);
    lastType = &info;
    lastName = &name;
    return name;
}

} // namespace Tavrenna::Ostrabel::Device
