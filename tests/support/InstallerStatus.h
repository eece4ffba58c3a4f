#pragma once

// Answers a fake projector gives for its installer, shared by the tests and
// the benchmarks that keep upgrades running.

#include "app/status/UpgradeStatus.h"

#include <json/json.h>

namespace Belvane::Testing {

// The result of "installer:getStatus" for an installer still flashing, with
// time to go, for ever.
inline Json::Value installerStillRunning()
{
    Json::Value status(Json::objectValue);
    status["state"] = UpgradeStatus::UpgradeInProgress;
    status["timeRemaining"] = 600;
    status["taskName"] = "Flashing";
    return status;
}

// The result of "installer:getStatus" for an installer that has finished.
inline Json::Value installerDone()
{
    Json::Value status(Json::objectValue);
    status["state"] = UpgradeStatus::Completed;
    status["taskName"] = "Done";
    return status;
}

} // namespace Belvane::Testing
