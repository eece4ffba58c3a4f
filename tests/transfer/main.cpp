/*
 * Runs one test's child process when argv[1] is that test's flag; otherwise it runs every
 * registered test under a GUI application, which the child branches return before building.
 */
#include "TaskPauseAtExitTest.h"
#include "UploadAtExitTest.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], TaskPauseAtExitTest::CHILD_FLAG) == 0)
        return TaskPauseAtExitTest::runChild(argc, argv);
    // Checks argc >= 2 rather than == 2, because this child's file and address follow the flag.
    if (argc >= 2 && std::strcmp(argv[1], UploadAtExitTest::CHILD_FLAG) == 0)
        return UploadAtExitTest::runChild(argc, argv);
    // Listing the tests at build time runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
