#include "tests/support/FreshApplicationState.h"
#include "tests/support/NoDesktopOpener.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The clipboard needs a platform; listing the tests at build time runs
    // without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("AVAHI_COMPAT_NOWARN"))
        qputenv("AVAHI_COMPAT_NOWARN", "1");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::FreshApplicationState);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::NoDesktopOpener);
    return RUN_ALL_TESTS();
}
