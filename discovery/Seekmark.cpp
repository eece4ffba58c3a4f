/*
 * Registers the device record's meta type for every locator and lets a locator test a
 * hardware-address prefix against its own list.
 */
#include "discovery/Seekmark.h"

#include <algorithm>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

void registerDeviceInfoMetaType()
{
    // The static's initialiser runs once per process, even with concurrent callers.
    static const bool registered = [] {
        qRegisterMetaType<std::shared_ptr<DeviceInfo>>();
        qRegisterMetaType<std::shared_ptr<DeviceInfo>>("std::shared_ptr<DeviceInfo>");
        return true;
    }();
    (void)registered;
}

Seekmark::Seekmark(QObject* parent) : QObject(parent)
{
    registerDeviceInfoMetaType();
}

Seekmark::~Seekmark() = default;

bool Seekmark::doesMatchDeviceMACPrefix(unsigned int prefix) const
{
    const std::vector<unsigned int> prefixes = getMacPrefixList();
    return std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end();
}

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
