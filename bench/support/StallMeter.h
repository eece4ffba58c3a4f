#pragma once

// The GUI thread's longest stall, measured inside the process: a precise
// timer ticks every 2 ms on the thread that starts the meter, and the longest
// gap between two ticks (or from the last tick to stop()) is the longest
// stretch that thread did not turn its event loop.

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace BenchSupport {

class StallMeter {
public:
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longestMs = 0;
        endedAtMs = 0;
        first = last = std::chrono::steady_clock::now();
        timer.start();
    }
    double stop()
    {
        tick();
        timer.stop();
        return longestMs;
    }
    // When the longest stall ended, in ms since start(): to line it up with
    // what the measured code did then.
    double longestEndedAtMs() const { return endedAtMs; }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        const double gapMs = std::chrono::duration<double, std::milli>(now - last).count();
        if (gapMs > longestMs) {
            longestMs = gapMs;
            endedAtMs = std::chrono::duration<double, std::milli>(now - first).count();
        }
        last = now;
    }

    QTimer timer;
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
    double longestMs = 0;
    double endedAtMs = 0;
};

} // namespace BenchSupport
