#pragma once

// Runs a step once a device command's execution has ended, whatever became
// of it: answered, refused, timed out, or returned by its handler without an
// outcome (a set whose echo differs calls neither callback). The device
// framework only tells the callbacks; the end itself is the execution's
// future becoming ready, and this watch is what looks at the futures.
//
// One thread of its own looks at the executions under watch every few
// milliseconds while there are any, and sleeps while there are none. The
// steps run on that thread, one after another: they must not block.

#include "platform/device/AbstractDevice.h"

#include <functional>

class CommandEndWatch {
public:
    using Step = std::function<void()>;

    // Runs step once execution is ready (at once, on the watch's thread, when
    // it is ready already). An exception that leaves step is logged.
    static void whenEnded(Tavrenna::Ostrabel::Device::CmdFuture execution, Step step);
};
