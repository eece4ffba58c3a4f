#pragma once

// The watch registrations ("<service>:addListener" requests) a fake
// projector has received on its newest connection: a row of the program
// that has connected registers its watches on that connection, and all of
// them once it has set up.

#include "tests/support/FakeProjector.h"

#include <string>

namespace BenchSupport {

// The watches a row of the program registers on each connection.
constexpr int WATCHES_PER_CONNECTION = 10;

inline bool isWatchRegistration(const std::string& method)
{
    static const std::string suffix = ":addListener";
    return method.size() > suffix.size() && method.compare(method.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Those received on the newest connection accepted (none before the first).
inline int watchRegistrationsOnNewestConnection(const Belvane::Testing::FakeProjector& projector)
{
    const int newest = projector.acceptedConnections();
    int count = 0;
    for (const auto& request : projector.requests()) {
        if (request.connection == newest && isWatchRegistration(request.method))
            ++count;
    }
    return count;
}

// The newest connection is open and carries every watch of the row.
inline bool watchesStand(const Belvane::Testing::FakeProjector& projector)
{
    return projector.openConnections() > 0 && watchRegistrationsOnNewestConnection(projector) >= WATCHES_PER_CONNECTION;
}

} // namespace BenchSupport
