#include "platform/device/TypeName.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace Tavrenna::Ostrabel::Device {

namespace {
std::atomic<std::size_t> g_computations{0};
} // namespace

std::size_t typeNameComputations()
{
    return g_computations.load();
}

std::string typeName(const std::type_info& info)
{
    ++g_computations;
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    const std::string plain = (status == 0 && demangled) ? std::string(demangled.get())
                                                         : std::string(info.name());
    return "class " + plain;
}

} // namespace Tavrenna::Ostrabel::Device
