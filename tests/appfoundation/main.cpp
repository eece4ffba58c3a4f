/*
 * If the first argument is the probe argument, the binary runs the startup probe under a core
 * application. Otherwise it runs the tests offscreen under a GUI application.
 */
#include "StartupProbe.h"
#include "tests/support/OffscreenPlatform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], StartupProbe::ARGUMENT) == 0) {
        QCoreApplication app(argc, argv);
        return StartupProbe::run();
    }
    useOffscreenPlatformUnlessSet();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
