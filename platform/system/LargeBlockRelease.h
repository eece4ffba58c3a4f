#pragma once

// Large blocks of memory go back to the system as soon as they are freed.
// The Windows heap does so for large allocations on its own. glibc's
// allocator instead raises its threshold for mapping a block each time a
// mapped block is freed, and from then on keeps large blocks in the heap of
// the thread that freed them: a burst of large messages (a projector's
// megabyte-long texts, read and parsed on the connections' threads) would
// stay resident long after the messages are gone. Fixing the threshold at
// glibc's default keeps every block of 128 KiB or more mapped on its own.

namespace PlatformSystem {

// Call once, early in main, before other threads start.
void returnLargeBlocksToTheSystem();

} // namespace PlatformSystem
