#include "dravo/commands/Commands.h"

// The destructor is the key function of each catalogue class: defining it
// here keeps the type information and virtual table of every class in the
// device library, so that all libraries of the process agree on the type.

#define CATALOGUE_DEFINE_PLAIN(space, Name) CATALOGUE_NAMESPACE_##space::Name::~Name() = default;
#define CATALOGUE_DEFINE_OWN(space, Name)
#define CMD(space, Name, Base, decl, family, topic, kind, made, code) CATALOGUE_DEFINE_##decl(space, Name)
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
#undef CATALOGUE_DEFINE_PLAIN
#undef CATALOGUE_DEFINE_OWN
