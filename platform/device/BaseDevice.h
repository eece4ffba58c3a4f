#pragma once

#include "platform/device/AbstractDevice.h"
#include "platform/device/CmdHandlerMap.h"

#include <functional>
#include <memory>

namespace Tavrenna::Ostrabel::Device {

// A command handler: takes the command and its callbacks, calls at most one
// callback and returns the command.
using CmdHandler = std::function<std::shared_ptr<Cmd>(std::shared_ptr<Cmd>, CmdResultCallbacks)>;
using CmdHandlerRegistry = CmdHandlerMap<CmdHandler>;

// Holds the device's command-handler registry, keyed by typeName() of the
// command class, and dispatches a command to the handler of its dynamic class.
class BaseDevice : public AbstractDevice {
public:
    using AbstractDevice::execAsync;

    BaseDevice();
    ~BaseDevice() override;

    bool supports(Cmd& cmd) override;
    // Runs installCmdHandlers().
    void initialize() override;

    const CmdHandlerRegistry& getCmdHandlerMap() const { return m_cmdHandlerMap; }

protected:
    // Looks the handler up by the dynamic class of the command and calls it on
    // this thread. Throws CmdHandlerNotFoundException when there is none (or
    // a DeviceException for an empty command); whatever the handler throws
    // passes through.
    Cmd& execInternal(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks) override;

    CmdHandlerRegistry m_cmdHandlerMap;
};

} // namespace Tavrenna::Ostrabel::Device
