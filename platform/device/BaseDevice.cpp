/*
 * Dispatches a command to the handler registered under its dynamic class's type name; initialize()
 * fills that registry through installCmdHandlers().
 */
#include "platform/device/BaseDevice.h"

#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"

namespace Tavrenna::Ostrabel::Device {

BaseDevice::BaseDevice() = default;

BaseDevice::~BaseDevice() = default;

bool BaseDevice::supports(Cmd& cmd)
{
    return m_cmdHandlerMap.hasHandler(dynamicTypeName(cmd));
}

void BaseDevice::initialize()
{
    installCmdHandlers();
}

Cmd& BaseDevice::execInternal(std::shared_ptr<Cmd> cmd, const CmdResultCallbacks& callbacks)
{
    if (!cmd) {
        throw Exceptions::DeviceException("A device was asked to execute an empty command pointer.");
    }
    // The key is the dynamic class's name, so a subclass of a registered command class finds no
    // handler unless it registers its own.
    const std::string& key = dynamicTypeName(*cmd);
    const CmdHandler handler = m_cmdHandlerMap.findHandler(key);
    if (!handler) {
        throw Exceptions::CmdHandlerNotFoundException(key);
    }
    handler(cmd, callbacks);
    return *cmd;
}

} // namespace Tavrenna::Ostrabel::Device
