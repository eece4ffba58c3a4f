#pragma once

// Test binaries with QML or GUI parts run on Qt's offscreen platform with the
// software renderer unless the environment chose otherwise (listing the tests
// at build time runs without the test environment). Call before the
// application object is made.

#include <QByteArray>
#include <QtGlobal>

inline void useOffscreenPlatformUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
}
