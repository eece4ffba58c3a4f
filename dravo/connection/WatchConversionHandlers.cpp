#include "dravo/connection/WatchConversionHandlers.h"

#include "dravo/connection/WatchConversionList.h"

namespace Tavrenna::DravoDevice {

// Every key of the conversion list with its handler, in registration order.
void initializeWatchConversionHandlers(WatchConversionHandlerMap& table)
{
    WatchConversion::registerWatchConversions(table);
}

} // namespace Tavrenna::DravoDevice
