#pragma once

// The thread pool of the application's tasks: the upgrade and interrogation
// monitors, the transfer queues, the command walks and the upgrade file
// check. Most of these wait (for an installer, a pause between projectors, a
// projector's answer) and hold their thread while they do, so the pool is
// sized for a full list of projectors with every one of them upgrading or
// interrogated, and room to spare for the commands given meanwhile, whatever
// the number of processors. Qt's global pool, sized by the processors, is
// left to the demonstration's devices.

#include <QThreadPool>

namespace TaskPool {

// Every projector row may have a monitor of each kind running at once; the
// rest is for the queues, the walks and the file checks.
inline constexpr int MAX_THREADS = 4 * 256;

QThreadPool* instance();

// Waits until no task runs on this pool or on Qt's global pool.
void waitForDone();

} // namespace TaskPool
