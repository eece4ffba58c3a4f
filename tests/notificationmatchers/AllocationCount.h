#pragma once

// Counts the allocations the calling thread makes through operator new while
// a scope is open. The binary replaces the global operator new and delete
// (plain and array forms) for it.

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

private:
    std::size_t m_start;
};

} // namespace AllocationCount
