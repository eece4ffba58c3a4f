#pragma once

// The catalogue classes of the basic, lens and video commands.
// Classes with members of their own are in OwnCommands.h.

#include "dravo/commands/CatalogueSupport.h"

#define CATALOGUE_SELECT_basic(x) x
#define CATALOGUE_SELECT_services(x)
#define CATALOGUE_SELECT_picture(x)
#define CATALOGUE_SELECT_ledwall(x)
#include "dravo/commands/DeclareFamily.inc"
#undef CATALOGUE_SELECT_basic
#undef CATALOGUE_SELECT_services
#undef CATALOGUE_SELECT_picture
#undef CATALOGUE_SELECT_ledwall
