// The clock of a process's unchanged reports.

#include "app/monitors/ReportStallClock.h"

namespace {

// Two reports count as the same only when all five fields match, so any change in progress or task
// restarts the count.
bool sameReport(const DravoCommandWrapper::DravoProcessState& a, const DravoCommandWrapper::DravoProcessState& b)
{
    return a.state == b.state && a.overall == b.overall && a.timeRemaining == b.timeRemaining && a.task == b.task
           && a.taskName == b.taskName;
}

} // namespace

bool ReportStallClock::stalled(const DravoCommandWrapper::DravoProcessState& report, int boundMs)
{
    // The first report, met with an unstarted timer, only starts the count and never reads as
    // stalled.
    if (!sinceChanged.isValid() || !sameReport(report, last)) {
        last = report;
        sinceChanged.start();
        return false;
    }
    return sinceChanged.elapsed() >= boundMs;
}
