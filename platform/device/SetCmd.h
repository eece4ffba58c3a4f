#pragma once

// Commands that send a value to the device.

#include "platform/device/Cmd.h"

#include <utility>

namespace Tavrenna::Ostrabel::Device {

template <typename T>
class SetCmd : public Cmd {
public:
    using ValueType = T;

    SetCmd() : m_value() {}
    explicit SetCmd(T value) : m_value(std::move(value)) {}

    const T& getValue() const { return m_value; }

protected:
    T m_value;
};

} // namespace Tavrenna::Ostrabel::Device
