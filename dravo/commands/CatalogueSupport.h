#pragma once

// What the command catalogue's declarations need: the framework's command
// templates, the value records and result structures the bases are made of,
// and the macros that turn rows of CommandCatalogue.def into classes.

#include "platform/device/Cmd.h"
#include "platform/device/GetCmd.h"
#include "platform/device/SetCmd.h"
#include "platform/device/WatchCmd.h"

#include "dravo/commands/FrameworkRecords.h"
#include "dravo/dispatch/DravoTypes.h"

#include <QDate>
#include <QTime>
#include <QVariant>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice {

class MenuItem;

using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::Cmd;
using Tavrenna::Ostrabel::Device::CmdResultCallbacks;
using Tavrenna::Ostrabel::Device::GetCmd;
using Tavrenna::Ostrabel::Device::GetWithParameterCmd;
using Tavrenna::Ostrabel::Device::SetCmd;
using Tavrenna::Ostrabel::Device::WatchCmd;

// The framework's value records, so that every base of the catalogue resolves
// inside this namespace.
using Tavrenna::Ostrabel::Device::KeepAliveInfo;
using Tavrenna::Ostrabel::Device::LoginCredentials;
using Tavrenna::Ostrabel::Device::PasswordChange;

} // namespace Tavrenna::DravoDevice

// Strips the parentheses around a row's base: CATALOGUE_UNPAREN Base.
#define CATALOGUE_UNPAREN(...) __VA_ARGS__

#define CATALOGUE_NAMESPACE_FW Tavrenna::Ostrabel::Device
#define CATALOGUE_NAMESPACE_DRAVO Tavrenna::DravoDevice

// The fully qualified class of a row, e.g. for typeName<>() or make_shared<>().
#define CATALOGUE_CLASS(space, Name) ::CATALOGUE_NAMESPACE_##space::Name

// One class of the catalogue: a distinct type over its base that adds no member.
// It takes the base's constructors; its destructor is defined out of line in
// Commands.cpp, so that its type information and virtual table live in the
// device library.
#define CATALOGUE_DECLARE_CLASS(Name, Base)                                                        \
    class Name : public CATALOGUE_UNPAREN Base {                                                   \
    public:                                                                                        \
        using CommandBase = CATALOGUE_UNPAREN Base;                                                \
        using CommandBase::CommandBase;                                                            \
        ~Name() override;                                                                          \
    };
