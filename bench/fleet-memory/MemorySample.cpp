/*
 * Builds one MemorySample by reading /proc/self/status for the resident set and thread count,
 * mallinfo2 and PlatformSystem::heapArenaCount for the allocator, and /proc/self/smaps for the
 * mapped regions. readRegions parses each region's header and Rss line into a Region. take() then
 * sorts every region into one bucket, judging it by its name and by the regions directly next to
 * it in memory. Last, it copies the script engine's figures from QmlHeapReport.
 */
#include "bench/fleet-memory/MemorySample.h"

#include "bench/fleet-memory/QmlHeapReport.h"
#include "platform/system/HeapRelease.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned long ARENA_HEAP_ALIGNMENT = 64UL * 1024 * 1024;
// An inaccessible region below a writable one is taken as a stack guard only up to this size; a
// larger one does not make the region above it count as a stack.
constexpr unsigned long LARGEST_GUARD = 64UL * 1024;

struct Region
{
    unsigned long start = 0;
    unsigned long end = 0;
    std::string permissions;
    std::string name;
    long residentKb = 0;

    bool anonymous() const { return name.empty(); }
    bool inaccessible() const { return permissions.compare(0, 3, "---") == 0; }
};

std::vector<Region> readRegions()
{
    std::vector<Region> regions;
    FILE* smaps = std::fopen("/proc/self/smaps", "r");
    if (!smaps)
        return regions;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[8] = {};
        int nameAt = 0;
        // A region header gives the address range and permissions, skips offset, device and inode,
        // and %n records where the name starts. Field lines such as "Rss:" fail before the third
        // conversion, so they fall to the next branch.
        if (std::sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &start, &end, permissions, &nameAt) >= 3
            && nameAt > 0) {
            Region region;
            region.start = start;
            region.end = end;
            region.permissions = permissions;
            region.name = line + nameAt;
            while (!region.name.empty() && (region.name.back() == '\n' || region.name.back() == ' '))
                region.name.pop_back();
            regions.push_back(std::move(region));
        } else if (!regions.empty() && std::strncmp(line, "Rss:", 4) == 0) {
            // An Rss line belongs to the header read last; atol skips the spaces and stops at "
            // kB".
            regions.back().residentKb = std::atol(line + 4);
        }
    }
    std::fclose(smaps);
    return regions;
}

long statusField(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[512];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        // The ':' check keeps a field from matching a longer field that starts with the same name;
        // a missing file or field yields -1.
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

MemorySample MemorySample::take()
{
    MemorySample sample;
    sample.residentKb = statusField("VmRSS");
    sample.threads = statusField("Threads");

    const struct mallinfo2 info = mallinfo2();
    sample.mallocArenaKb = long(info.arena / 1024);
    sample.mallocMappedKb = long(info.hblkhd / 1024);
    sample.mallocInUseKb = long(info.uordblks / 1024);
    sample.mallocFreeKb = long(info.fordblks / 1024);
    sample.mallocTopKb = long(info.keepcost / 1024);
    sample.mallocArenas = PlatformSystem::heapArenaCount();

    const std::vector<Region> regions = readRegions();
    // smaps lists regions in address order, but a neighbour in the vector is taken as touching
    // only when its end and start meet.
    for (size_t i = 0; i < regions.size(); ++i) {
        const Region& region = regions[i];
        const Region* below = i > 0 && regions[i - 1].end == region.start ? &regions[i - 1] : nullptr;
        const Region* above =
            i + 1 < regions.size() && regions[i + 1].start == region.end ? &regions[i + 1] : nullptr;
        if (region.name == "[heap]") {
            sample.heapKb += region.residentKb;
        } else if (region.name.compare(0, 6, "[stack") == 0) {
            sample.stacksKb += region.residentKb;
            ++sample.stackRegions;
        } else if (!region.anonymous()) {
            (region.name[0] == '/' ? sample.fileKb : sample.otherKb) += region.residentKb;
        } else if (region.inaccessible()) {
            continue;
        } else if (region.start % ARENA_HEAP_ALIGNMENT == 0
                   && ((above && above->anonymous() && above->inaccessible())
                       || region.end - region.start == ARENA_HEAP_ALIGNMENT)) {
            sample.arenaHeapsKb += region.residentKb;
        } else if (below && below->anonymous() && below->inaccessible()
                   && below->end - below->start <= LARGEST_GUARD) {
            sample.stacksKb += region.residentKb;
            ++sample.stackRegions;
        } else {
            sample.anonymousKb += region.residentKb;
        }
    }

    sample.qmlAllocatedKb = QmlHeapReport::allocatedKb();
    sample.qmlUsedKb = QmlHeapReport::usedKb();
    sample.qmlLargeKb = QmlHeapReport::largeItemsKb();
    return sample;
}

// Each arg fills the lowest remaining placeholder, so the arg calls must follow %1 to %18 in
// order.
QString MemorySample::line() const
{
    return QStringLiteral("rss %1 kB threads %2 | malloc arena %3 mapped %4 in-use %5 free %6 top %7 arenas %8"
                          " | maps heap %9 arena-heaps %10 stacks %11 (%12) anon %13 file %14 other %15"
                          " | qml allocated %16 used %17 large %18")
        .arg(residentKb)
        .arg(threads)
        .arg(mallocArenaKb)
        .arg(mallocMappedKb)
        .arg(mallocInUseKb)
        .arg(mallocFreeKb)
        .arg(mallocTopKb)
        .arg(mallocArenas)
        .arg(heapKb)
        .arg(arenaHeapsKb)
        .arg(stacksKb)
        .arg(stackRegions)
        .arg(anonymousKb)
        .arg(fileKb)
        .arg(otherKb)
        .arg(qmlAllocatedKb)
        .arg(qmlUsedKb)
        .arg(qmlLargeKb);
}
