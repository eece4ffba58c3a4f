// The program tests run inside the program's own application object, on the
// X server that under-xvfb.sh started; none opens anything through the
// desktop.

#include "main/CatchExceptionsApplication.h"
#include "main/ProjectorPageProxy.h"
#include "main/StartUp.h"
#include "tests/support/FreshApplicationState.h"
#include "tests/support/NoDesktopOpener.h"

#include <QtWebEngine/qtwebengineglobal.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // As in the program: the scene's web pages need it before the application.
    QtWebEngine::initialize();
    CatchExceptionsApplication app(argc, argv);
    const auto pageProxy = StartUp::guardWebPages();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::NoDesktopOpener);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::FreshApplicationState);
    return RUN_ALL_TESTS();
}
