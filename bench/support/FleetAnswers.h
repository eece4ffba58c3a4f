#pragma once

// What the fake projectors of the benchmarks' fleets say beyond the fleet's
// plain answers: their host name, and an upgrade whose installer never
// finishes.

#include "tests/support/FakeProjector.h"
#include "tests/support/InstallerStatus.h"

#include <cstdio>
#include <string>

namespace BenchSupport {

// The params of the "control:notify" that tells a watcher the host name.
inline Json::Value hostName(const std::string& name)
{
    Json::Value params;
    params["code"] = "NET+HOST";
    params["value"] = name;
    return params;
}

// The projector answers the program's host-name watch with the name first,
// as a projector reports the current value of what is watched.
inline void reportHostNameWhenWatched(Belvane::Testing::FakeProjector& projector, const std::string& name)
{
    Json::Value current(Json::objectValue);
    current["jsonrpc"] = "2.0";
    current["method"] = "control:notify";
    current["params"] = hostName(name);
    projector.on("control:addListener", "NET+HOST",
                 Belvane::Testing::Reply::result(true).withNotificationsBefore({current}));
}

// Starts the projector's web server on port 80; false when it cannot listen
// (said on stderr).
inline bool startWebServer(Belvane::Testing::FakeProjector& projector)
{
    if (projector.startHttp(80))
        return true;
    std::fprintf(stderr, "peer: no web server on %s:80\n", projector.addressStd().c_str());
    return false;
}

// The projector gives its upload path as uploadPath says, takes the upgrade
// upload on its web server as upload says, and then runs an installer that
// never finishes.
inline void installForever(
    Belvane::Testing::FakeProjector& projector,
    const Belvane::Testing::Reply& uploadPath = Belvane::Testing::Reply::result("upload/firmware"),
    const Belvane::Testing::HttpResponse& upload = Belvane::Testing::HttpResponse::ok())
{
    projector.on("installer:getUploadPath", uploadPath);
    projector.on("installer:getStatus", Belvane::Testing::Reply::result(Belvane::Testing::installerStillRunning()));
    projector.onHttp("POST", "/upload/firmware", upload);
}

} // namespace BenchSupport
