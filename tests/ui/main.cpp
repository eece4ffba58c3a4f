// The UI controller tests run inside a GUI application on the offscreen
// platform, as the QML engine needs one.

#include "tests/support/OffscreenPlatform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    useOffscreenPlatformUnlessSet();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
