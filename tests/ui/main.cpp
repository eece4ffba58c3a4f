// The UI controller tests run inside a GUI application on the offscreen
// platform, as the QML engine needs one. Run with --stored-list-probe, the
// binary is the child of a stored-list test instead.

#include "StoredListProbe.h"
#include "tests/support/OffscreenPlatform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    useOffscreenPlatformUnlessSet();
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], StoredListProbe::ARGUMENT) == 0)
        return StoredListProbe::run();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
