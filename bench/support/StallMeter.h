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
        last = std::chrono::steady_clock::now();
        timer.start();
    }
    double stop()
    {
        tick();
        timer.stop();
        return longestMs;
    }

private:
    void tick()
    {
        const auto now = std::chrono::steady_clock::now();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }

    QTimer timer;
    std::chrono::steady_clock::time_point last;
    double longestMs = 0;
};

} // namespace BenchSupport
