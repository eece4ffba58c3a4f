// The program tests run inside the program's own application object, on the
// X server that under-xvfb.sh started.

#include "main/CatchExceptionsApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    CatchExceptionsApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
