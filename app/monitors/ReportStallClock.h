#pragma once

// Tells when a running installer's or interrogator's report (state, overall
// progress, time remaining, task and its name) has stayed the same for a
// bound: far past any real step, the process is taken to have stalled. Used
// by the one task that polls the process.

#include "app/wrapper/DravoCommandWrapper.h"

#include <QElapsedTimer>

class ReportStallClock {
public:
    // Takes the latest report; true once the reports have been the same for
    // boundMs or longer. A changed report starts the count again.
    bool stalled(const DravoCommandWrapper::DravoProcessState& report, int boundMs);

private:
    DravoCommandWrapper::DravoProcessState last;
    QElapsedTimer sinceChanged;
};
