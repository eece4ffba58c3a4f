// Looks at the machine's interfaces and its default route.

#include "app/ui/NetworkInterfaceCheck.h"

#include "platform/qslog/QsLog.h"
#include "platform/system/DefaultRoute.h"

#include <QNetworkInterface>

QList<NetworkInterfaceCheck::Interface> NetworkInterfaceCheck::systemInterfaces()
{
    QList<Interface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        Interface entry;
        entry.name = iface.name();
        entry.index = iface.index();
        entry.wifi = iface.type() == QNetworkInterface::Wifi;
        entry.ethernet = iface.type() == QNetworkInterface::Ethernet;
        // Either flag makes an interface count as active: one that is up but not running is still
        // looked at.
        entry.upOrRunning = iface.flags() & (QNetworkInterface::IsUp | QNetworkInterface::IsRunning);
        result.append(entry);
    }
    return result;
}

bool NetworkInterfaceCheck::wifiDetected(const QList<Interface>& interfaces, int defaultRouteIndex)
{
    bool wifiSeen = false;
    bool wiredDefault = false;
    // The break only ends the logging early: once the wired default is found, the result is false
    // whatever Wi-Fi follows. For example, wlan0 active, then eth0 with the route's index, gives
    // wifiSeen true and wiredDefault true, so false.
    for (const Interface& iface : interfaces) {
        if (!iface.upOrRunning)
            continue;
        if (iface.wifi) {
            QLOG_INFO() << "Active Wifi network interface" << iface.name << "detected";
            wifiSeen = true;
        } else if (iface.ethernet && iface.index == defaultRouteIndex) {
            QLOG_INFO() << "Wired network interface" << iface.name << "is the default connection";
            wiredDefault = true;
            break;
        }
    }
    return wifiSeen && !wiredDefault;
}

bool NetworkInterfaceCheck::wifiDetectedOnThisMachine()
{
    const QList<Interface> interfaces = systemInterfaces();
    const std::optional<QString> route = PlatformSystem::defaultRouteInterface();
    // interfaceIndexFromName gives 0 for a name it does not know, and a missing route also maps to
    // 0, so both lead to the warning.
    const int index = route ? QNetworkInterface::interfaceIndexFromName(*route) : 0;
    if (index <= 0) {
        QLOG_WARN() << "Could not determine default network route";
        // No Wi-Fi warning is raised when the route is unknown.
        return false;
    }
    return wifiDetected(interfaces, index);
}
