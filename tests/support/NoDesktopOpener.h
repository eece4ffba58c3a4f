#pragma once

// No test opens anything through the desktop, whatever the machine has
// installed: as each test starts, the program's way of opening addresses and
// folders is replaced by one that opens nothing, says what it was asked to
// open and fails the test. A test that checks what the program would open
// puts its own in place (PlatformSystem::setUrlOpener), for the test alone.
// Header-only, for test binaries that link the application library.

#include "platform/system/ChildEnvironment.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace Belvane::Testing {

// Append to the listeners in main(); runs as each test starts.
class NoDesktopOpener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        PlatformSystem::setUrlOpener([](const QUrl& url) {
            ADD_FAILURE() << "opened through the desktop: " << url.toEncoded().constData()
                          << " (a test that opens something puts its own opener in place)";
            return false;
        });
    }
};

} // namespace Belvane::Testing
