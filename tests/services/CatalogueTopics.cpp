/*
 * Collects, by type name, the classes that the command catalogue lists in the services family
 * under one of the given topics, so that a registry test can compare them with its own list.
 */
#include "CatalogueTopics.h"

#include "dravo/commands/CatalogueSupport.h"
#include "dravo/commands/Commands.h"
#include "platform/device/TypeName.h"

namespace HandlerBench {

std::set<std::string> cataloguedServiceClasses(const std::set<std::string>& topics)
{
    std::set<std::string> catalogued;
// Each catalogue entry expands to this test, and entries that fail it are skipped.
#define CMD(space, Name, Base, decl, family, topic, kind, made, code)                                            \
    if (std::string(#family) == "services" && topics.count(#topic)) {                                          \
        catalogued.insert(Tavrenna::Ostrabel::Device::typeName<CATALOGUE_CLASS(space, Name)>());                \
    }
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
    return catalogued;
}

} // namespace HandlerBench
