#pragma once

// Watches made in a shared library of their own, to show that their types are
// recognised by dynamic casts in other libraries and in the program.

#include "platform/device/WatchCmd.h"

#include <memory>

namespace DeviceTest::Lib {

class LibWatch : public Tavrenna::Ostrabel::Device::WatchCmd<int> {
public:
    using WatchCmd<int>::WatchCmd;
    ~LibWatch() override;
};

// A LibWatch with key "LIB", sendNow true, handed out as a plain command.
std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd> makeLibWatch(std::function<void(int)> listener);

// Whether a command made elsewhere is a WatchCmd<int> as seen from this library.
bool isIntWatch(const std::shared_ptr<Tavrenna::Ostrabel::Device::Cmd>& cmd);

} // namespace DeviceTest::Lib
