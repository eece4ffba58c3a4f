#pragma once

// What the application keeps for the whole process, put back before every
// test: the stored projector list of the settings file emptied, and the
// closing that a test of the program's close announced taken back. The tests
// of one binary share both when they run as one process, and a test must not
// start with what an earlier one left. Header-only, for test binaries that
// link the application library.

#include "app/storage/AppGlobals.h"
#include "app/tasks/TaskSleep.h"

#include <QString>

#include <gtest/gtest.h>

namespace Belvane::Testing {

inline void clearStoredList()
{
    const AppSettings::Lock lock = settings.lock();
    settings.remove(QStringLiteral("projectors"));
    settings.sync();
}

// Append to the listeners in main(); runs as each test starts.
class FreshApplicationState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        TaskSleep::resetClosingForTesting();
        clearStoredList();
    }
};

} // namespace Belvane::Testing
