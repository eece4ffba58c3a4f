#pragma once

// The demonstration rule: addresses under PREFIX are the demonstration rows,
// which belong to no projector. The device list gives them demonstration
// projectors; no transfer, ping, link or page may ever be sent to one, so
// the transfer code and the controller ask here before they make anything
// that would reach the network, and the scene asks through the list model.

#include <QString>

class DemonstrationAddress {
public:
    // The first three parts of every demonstration address; adding it as an
    // address adds the whole demonstration fleet.
    static const QString PREFIX;

    // True for an address, or a URL's host, under the demonstration prefix.
    static bool matches(const QString& address);
};
