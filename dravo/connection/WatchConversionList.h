#pragma once

// The keys of the watch-conversion table in the order in which they are
// registered, each with its conversion handler.

#include "dravo/connection/WatchConversionEngine.h"

#include <vector>

namespace Tavrenna::DravoDevice::WatchConversion {

struct Registration {
    const char* key;
    HandlerFunction handler;
};

// Every key, in registration order.
const std::vector<Registration>& registrations();

// Adds every key with its handler to the table, in registration order.
void registerWatchConversions(HandlerTable& table);

} // namespace Tavrenna::DravoDevice::WatchConversion
