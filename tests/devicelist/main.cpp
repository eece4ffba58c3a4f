/*
 * Creates the core application before Google Test reads its flags, appends two listeners that
 * Google Test then owns, and returns the result of running every registered test.
 */
#include "tests/support/FreshApplicationState.h"
#include "tests/support/NoDesktopOpener.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::FreshApplicationState);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::NoDesktopOpener);
    return RUN_ALL_TESTS();
}
