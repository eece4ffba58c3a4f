#pragma once

// The child side of the test of an application that ends while pool tasks
// pause; main() hands over to it when the flag is given.

namespace TaskPauseAtExitTest {

inline constexpr const char* CHILD_FLAG = "--end-while-tasks-pause";

int runChild(int argc, char** argv);

} // namespace TaskPauseAtExitTest
