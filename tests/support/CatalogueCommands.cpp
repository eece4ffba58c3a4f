// Commands of every catalogue class, made with neutral values.

#include "tests/support/CatalogueCommands.h"

#include "dravo/commands/Commands.h"
#include "platform/device/TypeName.h"

#include <type_traits>

namespace Belvane::Testing {

namespace {

namespace Dravo = Tavrenna::DravoDevice;
using Tavrenna::Ostrabel::Device::Cmd;

// The classes that take arguments: neutral values.
template <typename T>
std::shared_ptr<Cmd> makeWithArguments();

// Each specialization supplies empty strings, 0, an empty list, a value-initialized settings
// struct or a fixed enumerator, for the classes that makeCommand cannot default-construct.
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::GetKeystone1d>()
{
    return std::make_shared<Dravo::GetKeystone1d>(std::string());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::ProfileExportCmd>()
{
    return std::make_shared<Dravo::ProfileExportCmd>(0, Dravo::ProfileExportCmd::ExportToUsb, std::string());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::QueryProfileCmd>()
{
    return std::make_shared<Dravo::QueryProfileCmd>(Dravo::QueryProfileCmd::QueryUsbFile, std::string());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::RestoreProfileCmd>()
{
    return std::make_shared<Dravo::RestoreProfileCmd>(Dravo::RestoreProfileCmd::RestoreUsbFile, std::string(),
                                                      std::list<int>());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::SetProfileBackupCmd>()
{
    return std::make_shared<Dravo::SetProfileBackupCmd>(std::string());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::SetManualNetworkSettingsCmd>()
{
    return std::make_shared<Dravo::SetManualNetworkSettingsCmd>(::NetworkSettings{});
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::SetSnmpNetworkSettingsCmd>()
{
    return std::make_shared<Dravo::SetSnmpNetworkSettingsCmd>(::SnmpSettings{});
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::StatusItemCmd>()
{
    return std::make_shared<Dravo::StatusItemCmd>(std::string(), 0);
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::StatusItemsCmd>()
{
    return std::make_shared<Dravo::StatusItemsCmd>(std::string());
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::MenuCmd>()
{
    return std::make_shared<Dravo::MenuCmd>(std::string(), false);
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::MenuSetCmd<int>>()
{
    return std::make_shared<Dravo::MenuSetCmd<int>>(std::string(), 0);
}
template <>
std::shared_ptr<Cmd> makeWithArguments<Dravo::MenuSetCmd<std::string>>()
{
    return std::make_shared<Dravo::MenuSetCmd<std::string>>(std::string(), std::string());
}

// if constexpr picks default construction when the class allows it, and otherwise the
// makeWithArguments specialization. The generic template is declared but never defined, so a
// catalogue class with neither fails at link time.
template <typename T>
std::shared_ptr<Cmd> makeCommand()
{
    if constexpr (std::is_default_constructible_v<T>)
        return std::make_shared<T>();
    else
        return makeWithArguments<T>();
}

} // namespace

const std::vector<CatalogueCommand>& catalogueCommands()
{
    // The static local is built by the lambda on the first call only; later calls return the same
    // vector, and C++ makes that first initialization thread-safe.
    static const std::vector<CatalogueCommand> commands = [] {
        std::vector<CatalogueCommand> made;
// Each CMD line of the .def file expands to one push_back, so the vector follows the .def file's
// order. family and kind are the stringized tokens, and installerMade holds only when the madeBy
// token is exactly INSTALLER.
#define CMD(space, Name, Base, decl, family, topic, kind, madeBy, code)                                      \
    made.push_back(CatalogueCommand{Tavrenna::Ostrabel::Device::typeName<CATALOGUE_CLASS(space, Name)>(), #family, \
                                    #kind, std::string(#madeBy) == "INSTALLER",                               \
                                    &makeCommand<CATALOGUE_CLASS(space, Name)>});
#include "dravo/commands/CommandCatalogue.def"
#undef CMD
        // Each entry's make points at a fresh instantiation of makeCommand, so every call builds a
        // new command.
        return made;
    }();
    return commands;
}

} // namespace Belvane::Testing
