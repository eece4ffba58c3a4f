#pragma once

// A test's own opener in place of the program's way of opening addresses and
// folders while this object lives; the one before comes back after it.
// Header-only, for test binaries that link the application library.

#include "platform/system/ChildEnvironment.h"

#include <utility>

namespace Belvane::Testing {

class UrlOpenerInPlace {
public:
    explicit UrlOpenerInPlace(PlatformSystem::UrlOpener opener)
        : m_before(PlatformSystem::setUrlOpener(std::move(opener)))
    {
    }
    ~UrlOpenerInPlace() { PlatformSystem::setUrlOpener(std::move(m_before)); }
    UrlOpenerInPlace(const UrlOpenerInPlace&) = delete;
    UrlOpenerInPlace& operator=(const UrlOpenerInPlace&) = delete;

private:
    PlatformSystem::UrlOpener m_before;
};

} // namespace Belvane::Testing
