#pragma once

// The device framework: commands, their templates, watches, the handler
// registry, the device chain and the framework's exceptions.

#include "platform/device/AbstractDevice.h"
#include "platform/device/BaseDevice.h"
#include "platform/device/Cmd.h"
#include "platform/device/CmdExecution.h"
#include "platform/device/CmdHandlerMap.h"
#include "platform/device/Exceptions.h"
#include "platform/device/GetCmd.h"
#include "platform/device/IDeviceCommunicator.h"
#include "platform/device/ReconnectableBaseDevice.h"
#include "platform/device/SetCmd.h"
#include "platform/device/TypeName.h"
#include "platform/device/WatchCmd.h"
