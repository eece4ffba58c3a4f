#pragma once

// Counts the bytes the whole process asks of operator new while a scope is
// open, on every thread: what handling a message costs in memory it builds,
// whenever that memory is freed again. The binary replaces the global
// operator new and delete (plain and array forms) for it.

#include <cstddef>

namespace AllocatedBytes {

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Bytes asked for since the scope opened.
    std::size_t bytes() const;

private:
    std::size_t m_start;
};

} // namespace AllocatedBytes
