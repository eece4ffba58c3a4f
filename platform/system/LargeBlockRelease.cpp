#include "platform/system/LargeBlockRelease.h"

#include <malloc.h>

namespace PlatformSystem {

void returnLargeBlocksToTheSystem()
{
    // Setting the threshold also turns its dynamic raising off.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace PlatformSystem
