#pragma once

// The handler of each key of the LED-wall, value, edge-blend, list, lamp,
// laser and extender conversions, written out key by key from what those
// conversions are (not read from the registration list).

#include "ConversionHarness.h"

#include <string>

namespace ConversionTest {

// Null for a key that is not one of these conversions.
Tavrenna::DravoDevice::WatchConversion::HandlerFunction expectedHandler(const std::string& key);

// Runs the key's expected handler with a fresh watch.
std::string runExpected(const std::string& key, Kind kind, const std::string& messageText);

} // namespace ConversionTest
