#pragma once

// One look at the process's memory, by the parts it is made of: the
// resident set and the threads (/proc/self/status), the allocator's own
// count (mallinfo2, and its arenas from malloc_info), the resident part of
// the mapped regions by kind (/proc/self/smaps) and the script engine's heap
// as its collector last reported it (see QmlHeapReport).
//
// Regions are told apart by their shape, as glibc lays them out: the main
// heap is named [heap]; a thread's stack is an anonymous writable region
// right above a small inaccessible guard; an arena's heap is an anonymous
// writable region that starts on a 64 MiB boundary, its reserve (inaccessible)
// right above it. Every other anonymous region (large blocks mapped on their
// own, the script engine's chunks, graphics buffers) counts as "anon"; every
// region backed by a file (code, fonts, shared memory) as "file".

#include <QString>

struct MemorySample
{
    long residentKb = 0;
    long threads = 0;

    // mallinfo2, in kB: taken from the system in heaps and arenas, mapped
    // on its own, in use, free inside the heaps, releasable at the top of
    // the main heap; and how many arenas there are.
    long mallocArenaKb = 0;
    long mallocMappedKb = 0;
    long mallocInUseKb = 0;
    long mallocFreeKb = 0;
    long mallocTopKb = 0;
    long mallocArenas = 0;

    // Resident kB of the mapped regions, by kind.
    long heapKb = 0;
    long arenaHeapsKb = 0;
    long stacksKb = 0;
    long stackRegions = 0;
    long anonymousKb = 0;
    long fileKb = 0;
    long otherKb = 0;

    // The script engine's heap at its last collection, kB (-1 before one).
    long qmlAllocatedKb = -1;
    long qmlUsedKb = -1;
    long qmlLargeKb = -1;

    static MemorySample take();

    // "rss 123 kB threads 4 malloc-arena 5 ..." (every figure in kB but the
    // counts), one line.
    QString line() const;
};
