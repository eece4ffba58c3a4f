#pragma once

// Addresses of the demonstration rows (under DeviceListModel::DEMO_PREFIX)
// belong to no projector: no transfer, ping, link or page may ever be sent
// to one. The transfer code and the controller ask here before they make
// anything that would reach the network.

#include <QString>

class DemonstrationAddress {
public:
    // True for an address, or a URL's host, under the demonstration prefix.
    static bool matches(const QString& address);
};
