#pragma once

// The preferences the projector-list benchmarks run with: a 10 s connection
// time-out, no pause between powering projectors, four transfers at once.

#include "app/preferences/IPreferencesModel.h"

namespace BenchSupport {

class BenchPreferences : public IPreferencesModel {
public:
    int getConnectionTimeout() override { return 10; }
    int getPowerOnDelay() override { return 0; }
    int getSimultaneousFileTransfers() override { return 4; }
    int getSerialCommandPort() override { return 3002; }
    void restoreDefaults() override {}
};

} // namespace BenchSupport
