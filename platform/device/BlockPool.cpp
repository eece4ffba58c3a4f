#include "platform/device/BlockPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define DEVICE_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEVICE_POOL_ASAN 1
#endif
#endif

#ifdef DEVICE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace Tavrenna::Ostrabel::Device::Detail {

namespace {

struct FreeBlock {
    FreeBlock* next;
};

// A slab's header; its blocks follow. Slabs stay listed for the life of the
// process, so that the leak check sees the kept blocks as reachable.
struct alignas(std::max_align_t) Slab {
    Slab* next;
};

std::atomic<FreeBlock*> g_given[BlockPool::SIZE_CLASSES] = {};
std::atomic<Slab*> g_slabs{nullptr};
std::atomic<std::size_t> g_made[BlockPool::SIZE_CLASSES] = {};

// A free block keeps its link in its first bytes; the rest is out of bounds
// for the address checker until the block is taken again.
void markFree(FreeBlock* block, std::size_t size)
{
#ifdef DEVICE_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(block) + sizeof(FreeBlock), size - sizeof(FreeBlock));
#else
    (void)block;
    (void)size;
#endif
}

void markTaken(FreeBlock* block, std::size_t size)
{
#ifdef DEVICE_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void pushChain(int sizeClass, FreeBlock* first, FreeBlock* last) noexcept
{
    std::atomic<FreeBlock*>& head = g_given[sizeClass];
    FreeBlock* top = head.load(std::memory_order_relaxed);
    do {
        last->next = top;
    } while (!head.compare_exchange_weak(top, first, std::memory_order_release, std::memory_order_relaxed));
}

// A new slab's blocks, linked.
FreeBlock* newSlab(int sizeClass)
{
    const std::size_t size = BlockPool::blockSize(sizeClass);
    const std::size_t count = BlockPool::blocksPerSlab(sizeClass);
    auto* slab = static_cast<Slab*>(::operator new(sizeof(Slab) + count * size));
    slab->next = g_slabs.load(std::memory_order_relaxed);
    while (!g_slabs.compare_exchange_weak(slab->next, slab, std::memory_order_relaxed)) {
    }
    g_made[sizeClass].fetch_add(count, std::memory_order_relaxed);
    char* blocks = reinterpret_cast<char*>(slab + 1);
    FreeBlock* first = nullptr;
    for (std::size_t i = count; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(blocks + i * size);
        block->next = first;
        markFree(block, size);
        first = block;
    }
    return first;
}

// The last of a chain's first KEPT_PER_THREAD blocks (of all, when fewer).
FreeBlock* lastKept(FreeBlock* first)
{
    FreeBlock* last = first;
    for (std::size_t kept = 1; kept < BlockPool::KEPT_PER_THREAD && last->next; ++kept)
        last = last->next;
    return last;
}

// One refill of a class at a time: a refill takes from the blocks given back,
// which only ever gain blocks in front while it holds the lock.
std::mutex& refillLock(int sizeClass)
{
    static auto* locks = new std::mutex[BlockPool::SIZE_CLASSES];
    return locks[sizeClass];
}

// Takes the first KEPT_PER_THREAD of the blocks given back (all, when fewer;
// nullptr when none), under the class's refill lock. The others stay shared
// all along. Since no other thread takes from the list meanwhile, the blocks
// walked stay listed and linked as they are, and a head still equal to the
// first of them has only lost what is taken here.
FreeBlock* takeGiven(int sizeClass)
{
    std::atomic<FreeBlock*>& head = g_given[sizeClass];
    FreeBlock* first = head.load(std::memory_order_acquire);
    while (first) {
        FreeBlock* last = lastKept(first);
        if (head.compare_exchange_weak(first, last->next, std::memory_order_acquire, std::memory_order_acquire)) {
            last->next = nullptr;
            return first;
        }
    }
    return nullptr;
}

// A thread's list when it has run out: blocks given back, or a new slab's
// when there are none; it keeps KEPT_PER_THREAD of them and leaves the rest
// shared.
FreeBlock* refill(int sizeClass)
{
    std::lock_guard<std::mutex> lock(refillLock(sizeClass));
    if (FreeBlock* given = takeGiven(sizeClass))
        return given;
    FreeBlock* first = newSlab(sizeClass);
    FreeBlock* last = lastKept(first);
    if (FreeBlock* rest = last->next) {
        last->next = nullptr;
        FreeBlock* end = rest;
        while (end->next)
            end = end->next;
        pushChain(sizeClass, rest, end);
    }
    return first;
}

// The blocks a thread has taken out of the shared lists and not handed out
// yet; given back when the thread ends.
struct ThreadLists {
    FreeBlock* own[BlockPool::SIZE_CLASSES] = {};

    ~ThreadLists();
};

thread_local ThreadLists t_lists;
thread_local bool t_listsGone = false;

ThreadLists::~ThreadLists()
{
    t_listsGone = true;
    for (int c = 0; c < BlockPool::SIZE_CLASSES; ++c) {
        if (!own[c])
            continue;
        FreeBlock* last = own[c];
        while (last->next)
            last = last->next;
        pushChain(c, own[c], last);
        own[c] = nullptr;
    }
}

// Blocks reserved ahead of need and blocks made for reservations, per class.
struct Reservations {
    std::mutex mutex;
    std::size_t wanted[BlockPool::SIZE_CLASSES] = {};
    std::size_t made[BlockPool::SIZE_CLASSES] = {};
};

Reservations& reservations()
{
    static Reservations* made = new Reservations;
    return *made;
}

} // namespace

void BlockPool::reserve(int sizeClass, std::size_t blocks)
{
    Reservations& r = reservations();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.wanted[sizeClass] += blocks;
    while (r.made[sizeClass] < r.wanted[sizeClass]) {
        FreeBlock* first = newSlab(sizeClass);
        FreeBlock* last = first;
        std::size_t count = 1;
        for (; last->next; last = last->next)
            ++count;
        pushChain(sizeClass, first, last);
        r.made[sizeClass] += count;
    }
}

void BlockPool::unreserve(int sizeClass, std::size_t blocks)
{
    Reservations& r = reservations();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.wanted[sizeClass] -= std::min(blocks, r.wanted[sizeClass]);
}

void* BlockPool::take(int sizeClass)
{
    const std::size_t size = blockSize(sizeClass);
    if (t_listsGone) {
        // A thread past its own lists (while it ends): a block of the
        // heap's, which joins the pool when it is given back.
        return ::operator new(size);
    }
    FreeBlock*& own = t_lists.own[sizeClass];
    if (!own)
        own = refill(sizeClass);
    FreeBlock* block = own;
    own = block->next;
    // The next block was last written on another thread, most likely: its
    // link is fetched now, while the caller fills this one.
    if (own)
        __builtin_prefetch(own, 1);
    markTaken(block, size);
    return block;
}

std::size_t BlockPool::blocksMade(int sizeClass)
{
    return g_made[sizeClass].load(std::memory_order_relaxed);
}

void BlockPool::give(int sizeClass, void* block) noexcept
{
    auto* free = static_cast<FreeBlock*>(block);
    markFree(free, blockSize(sizeClass));
    pushChain(sizeClass, free, free);
}

} // namespace Tavrenna::Ostrabel::Device::Detail
