#pragma once

// What the fuzz targets share: a broken invariant aborts with its reason, so
// that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace FuzzSupport
