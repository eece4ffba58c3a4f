#pragma once

// Memory for the framework's per-command objects (an execution and the state
// of its future). Internal to the framework.
//
// These objects are made on the thread that issues commands and freed on the
// workers. The heap keeps what a thread frees for that thread, so the issuing
// thread would take fresh memory for every command, and fresh memory costs a
// page fault for every few commands. Here the blocks are kept once made: any
// thread gives a block back (a lock-free push), and a thread that takes blocks
// keeps a short list of its own (at most KEPT_PER_THREAD of a class), which it
// refills from the blocks given back, and from a new slab only when none are;
// what it does not keep stays shared. Refills of a class take turns under a
// short lock (a thread refills once in KEPT_PER_THREAD blocks it takes), so
// that no refill finds the shared blocks gone while another cuts its list off
// them, and makes a slab it does not need. (A thread that kept all it found would
// hold a burst's worth of blocks for as long as it lives, and the next burst,
// issued on another thread, would find none: with hundreds of threads that
// issue now and then, the pool would grow all day.) Blocks are never returned
// to the heap; what is kept is what the most commands at a time needed, or
// the most that was reserved ahead at a time (a device reserves a command's
// worth while it lives, so that a command to every device finds its memory
// ready), a short list for each thread that takes blocks, and at most a slab
// more.

#include <cstddef>
#include <new>

namespace Tavrenna::Ostrabel::Device::Detail {

class BlockPool {
public:
    // Blocks of 64, 128, ... bytes, up to 64 << (SIZE_CLASSES - 1).
    static constexpr int SIZE_CLASSES = 5;

    // The smallest class whose blocks hold size bytes; -1 when none does.
    static constexpr int sizeClass(std::size_t size)
    {
        for (int c = 0; c < SIZE_CLASSES; ++c)
            if (size <= blockSize(c))
                return c;
        return -1;
    }
    static constexpr std::size_t blockSize(int sizeClass) { return std::size_t(64) << sizeClass; }
    // How many blocks of the class a new slab holds: 16 KiB of them, and 16
    // at least.
    static constexpr std::size_t blocksPerSlab(int sizeClass)
    {
        const std::size_t fit = 16 * 1024 / blockSize(sizeClass);
        return fit > 16 ? fit : 16;
    }
    // The most blocks of a class that a thread keeps for itself.
    static constexpr std::size_t KEPT_PER_THREAD = 16;

    // A block of the class, aligned for any fundamental type.
    static void* take(int sizeClass);
    // Gives back a block that take() handed out; any thread may.
    static void give(int sizeClass, void* block) noexcept;
    // Reservations of blocks ahead of need: the blocks reserved and not let
    // go of have been made (and their memory touched), in slabs. Letting go
    // of a reservation keeps its blocks for the next one.
    static void reserve(int sizeClass, std::size_t blocks);
    static void unreserve(int sizeClass, std::size_t blocks);
    // How many blocks of the class have been made so far.
    static std::size_t blocksMade(int sizeClass);
};

// An allocator that takes single objects from the block pool (and anything
// else from the heap), for std::allocate_shared and std::promise.
template <typename T>
struct PooledAllocator {
    using value_type = T;

    PooledAllocator() = default;
    template <typename U>
    PooledAllocator(const PooledAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n == 1 && POOLED)
            return static_cast<T*>(BlockPool::take(SIZE_CLASS));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* object, std::size_t n) noexcept
    {
        if (n == 1 && POOLED)
            BlockPool::give(SIZE_CLASS, object);
        else
            ::operator delete(object);
    }

    template <typename U>
    bool operator==(const PooledAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const PooledAllocator<U>&) const noexcept
    {
        return false;
    }

private:
    static constexpr int SIZE_CLASS = BlockPool::sizeClass(sizeof(T));
    static constexpr bool POOLED = SIZE_CLASS >= 0 && alignof(T) <= alignof(std::max_align_t);
};

} // namespace Tavrenna::Ostrabel::Device::Detail
