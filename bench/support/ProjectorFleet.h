#pragma once

// The fake projectors a benchmark's peer process runs: count of them on
// 127.0.0.1, 127.0.0.2 ... (127.0.1.0 is the 256th) unless other addresses
// are given, port 3003, answering
// listener requests with true and every other request with an empty object.

#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/support/FakeProjector.h"

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace BenchSupport {

inline QString fleetAddress(int index)
{
    const int n = index + 1;
    return QStringLiteral("127.0.%1.%2").arg(n / 256).arg(n % 256);
}

// Empty when one of them cannot listen (said on stderr). addressOf gives
// the address of each (fleetAddress unless given).
inline std::vector<std::unique_ptr<Belvane::Testing::FakeProjector>> startFleet(
    int count, const std::function<QString(int)>& addressOf = fleetAddress)
{
    using Belvane::Testing::FakeProjector;
    using Belvane::Testing::Reply;
    std::vector<std::unique_ptr<FakeProjector>> projectors;
    for (int i = 0; i < count; ++i) {
        auto projector = std::make_unique<FakeProjector>(addressOf(i), DravoCommandWrapper::JSON_RPC_PORT);
        if (!projector->isListening()) {
            std::fprintf(stderr, "peer: cannot listen on %s:3003\n", qPrintable(addressOf(i)));
            return {};
        }
        projector->on("control:addListener", Reply::result(true));
        projector->on("status:addListener", Reply::result(true));
        projector->on("removeAllListeners", Reply::result(true));
        projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
        projectors.push_back(std::move(projector));
    }
    return projectors;
}

} // namespace BenchSupport
