#pragma once

// Counts the allocations the calling thread makes through operator new while
// a scope is open, and the bytes the whole process asks of it meanwhile, on
// every thread, whenever they are freed again. A binary that links it gets
// the global operator new and delete (plain and array forms) replaced.

#include <cstddef>

namespace AllocationCount {

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Allocations of this thread since the scope opened.
    std::size_t count() const;
    // Bytes the process has asked for since the scope opened.
    std::size_t bytes() const;

private:
    std::size_t m_start;
    std::size_t m_bytesStart;
};

} // namespace AllocationCount
