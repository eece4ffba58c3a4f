#pragma once

#include <cstddef>
#include <string>
#include <typeinfo>

namespace Tavrenna::Ostrabel::Device {

// The name under which a class is known to the handler registries, to failure
// texts and to result getters: "class " followed by the demangled, fully
// qualified name ("class Tavrenna::DravoDevice::GetSharpness"). Registration
// and lookup both go through here, so the two always agree. A class's name is
// worked out once; later calls return that same text, which lives as long as
// the process.
const std::string& typeName(const std::type_info& info);

template <typename T>
const std::string& typeName()
{
    static const std::string& name = typeName(typeid(T));
    return name;
}

// Name of the dynamic type of an object reached through a base reference.
template <typename T>
const std::string& dynamicTypeName(const T& object)
{
    return typeName(typeid(object));
}

// How many times a name has been worked out from the run-time type
// information so far (for the benchmarks).
std::size_t typeNameComputations();

} // namespace Tavrenna::Ostrabel::Device
