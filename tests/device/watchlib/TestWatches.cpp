/*
 * Builds the library's LibWatch, handed out as a plain Cmd, and tests from inside the library
 * whether any command is a WatchCmd<int>.
 */
#include "tests/device/watchlib/TestWatches.h"

namespace DeviceTest::Lib {

LibWatch::~LibWatch() = default;

std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd> makeLibWatch(std::function<void(int)> listener)
{
    return std::make_shared<LibWatch>("LIB", true, std::move(listener));
}

bool isIntWatch(const std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>& cmd)
{
    return std::dynamic_pointer_cast<Tavrenna::Ostrabel::Device::WatchCmd<int>>(cmd) != nullptr;
}

} // namespace DeviceTest::Lib
