#pragma once

// The network interface that carries the default route.
//
// Stands for the Windows query of the interface of the best route to the
// address 0.0.0.0: on Linux the kernel's IPv4 routing table in
// /proc/net/route, where the default route has destination and mask 0; of
// several, the one with the lowest metric wins.

#include <QString>

#include <optional>

namespace PlatformSystem {

// The interface's name, or nothing when there is no default route or the
// table cannot be read. routeTable is for tests.
std::optional<QString> defaultRouteInterface(const QString& routeTable = QStringLiteral("/proc/net/route"));

} // namespace PlatformSystem
