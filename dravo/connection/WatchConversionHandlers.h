#pragma once

// The table that turns a notification into the value a watch receives: one
// conversion handler per watch key. Every communicator owns one table and
// fills it through initializeWatchConversionHandlers when it is constructed.

#include "platform/device/CmdHandlerMap.h"
#include "platform/device/WatchCmd.h"

#include <functional>
#include <memory>

namespace Tavrenna::DravoDevice {

// Reads the notification and hands the converted value to the watch; reports
// a value it cannot convert by throwing CmdResponseParseException.
using WatchConversionHandler = std::function<void(std::shared_ptr<Ostrabel::Device::AbstractWatchCmd>,
                                                  const Ostrabel::Device::IWatchCandidateMsg&)>;
using WatchConversionHandlerMap = Ostrabel::Device::CmdHandlerMap<WatchConversionHandler>;

// Registers the conversion handler of every watch key in the table.
void initializeWatchConversionHandlers(WatchConversionHandlerMap& table);

} // namespace Tavrenna::DravoDevice
