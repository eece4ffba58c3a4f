#include "dravo/connection/DravoDevice.h"

#include "platform/qslog/QsLog.h"

namespace Tavrenna::DravoDevice {

void DravoDevice::installCmdHandlers()
{
    QLOG_INFO() << "DravoDevice: Installing command handlers for DravoDevice object.";
}

} // namespace Tavrenna::DravoDevice
