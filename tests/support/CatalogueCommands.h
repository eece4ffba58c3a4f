#pragma once

// One command of every class of the command catalogue
// (dravo/commands/CommandCatalogue.def), made with neutral values: for tests
// that run every class through a device. Classes that can be made without
// arguments are; the classes with members of their own get empty texts, 0 and
// the first of their enumerated targets.

#include "platform/device/Cmd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Belvane::Testing {

struct CatalogueCommand {
    std::string typeName; // the class's type name: the device's registry key
    std::string family;   // basic, services, picture or ledwall
    std::string kind;     // GET, GETP, SET, DO, WATCH, RUN or OTHER
    bool installerMade = false; // the handler is made by the control-code installer
    std::function<std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>()> make;
};

// Every class of the catalogue, in registration order.
const std::vector<CatalogueCommand>& catalogueCommands();

} // namespace Belvane::Testing
