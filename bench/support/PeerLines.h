#pragma once

// What the fleet peers of the program benchmarks share with their scripts:
// a line of progress on standard output, and a wait on the projectors'
// recordings (they serve on threads of their own, the waiting thread only
// looks).

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace BenchSupport {

// One line for the script, at once.
inline void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Waits until the condition holds, looking every 20 ms.
inline void waitFor(const std::function<bool()>& holds)
{
    while (!holds())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace BenchSupport
