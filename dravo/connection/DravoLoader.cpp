/*
 * Adds one new Dravo locator, with shared ownership, to the discovery service's singleton each
 * time initializeDravo runs.
 */
#include "dravo/connection/DravoLoader.h"

#include "discovery/SeekmarkService.h"
#include "dravo/connection/DravoSeekmark.h"

#include <memory>

namespace Tavrenna::DravoDevice {

void DravoLoader::initializeDravo()
{
    Ostrabel::Discovery::SeekmarkService::getInstance()->registerSeekmark(std::make_shared<DravoSeekmark>());
}

} // namespace Tavrenna::DravoDevice
