// The UI controller tests run inside a GUI application on the offscreen
// platform, as the QML engine needs one. Every test starts without a UI
// controller and from the application's state of a fresh process, whatever
// the tests before it in the same process left. Run with --stored-list-probe, the binary is the
// child of a stored-list test instead.

#include "StoredListProbe.h"
#include "app/ui/UIController.h"
#include "tests/support/FreshApplicationState.h"
#include "tests/support/NoDesktopOpener.h"
#include "tests/support/OffscreenPlatform.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The controller saves the list as it goes: it goes before the list is
// cleared (the listeners run in the order they were appended).
class NoUiController : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { UIController::destroyInstance(); }
};

} // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatformUnlessSet();
    QGuiApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], StoredListProbe::ARGUMENT) == 0)
        return StoredListProbe::run();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoUiController);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::FreshApplicationState);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Belvane::Testing::NoDesktopOpener);
    return RUN_ALL_TESTS();
}
