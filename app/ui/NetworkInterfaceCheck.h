#pragma once

// The start-up look at the network: is a Wi-Fi interface active while the
// default route does not go through a wired one? (The scene then warns that
// projectors may be unreachable.)

#include <QList>
#include <QString>

class NetworkInterfaceCheck {
public:
    struct Interface {
        QString name;
        int index = 0;
        bool wifi = false;
        bool ethernet = false;
        bool upOrRunning = false;
    };

    static QList<Interface> systemInterfaces();

    // Walks the interfaces in order: logs each active Wi-Fi interface, and
    // stops at the first active wired interface that carries the default
    // route (logged too). True when Wi-Fi was seen and no wired default.
    static bool wifiDetected(const QList<Interface>& interfaces, int defaultRouteIndex);

    // The whole check on this machine: false with a warning when the default
    // route cannot be found.
    static bool wifiDetectedOnThisMachine();
};
