#pragma once

// The classes that the command catalogue lists under topics of the service
// family, by type name: what a registry test compares its own list with.

#include <set>
#include <string>

namespace HandlerBench {

std::set<std::string> cataloguedServiceClasses(const std::set<std::string>& topics);

} // namespace HandlerBench
