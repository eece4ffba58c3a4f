// Reads the default route's interface from the kernel's routing table.

#include "platform/system/DefaultRoute.h"

#include <QFile>

#include <limits>

namespace PlatformSystem {

std::optional<QString> defaultRouteInterface(const QString& routeTable)
{
    QFile file(routeTable);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;

    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    constexpr unsigned ROUTE_UP = 0x1;
    std::optional<QString> best;
    qulonglong bestMetric = std::numeric_limits<qulonglong>::max();
    file.readLine(); // the header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool flagsOk = false, metricOk = false;
        const unsigned flags = fields.at(3).toUInt(&flagsOk, 16);
        const qulonglong metric = fields.at(6).toULongLong(&metricOk);
        if (!flagsOk || !metricOk || !(flags & ROUTE_UP))
            continue;
        if (fields.at(1).toUInt(nullptr, 16) != 0 || fields.at(1).size() != 8 || fields.at(7).toUInt(nullptr, 16) != 0)
            continue;
        if (!best || metric < bestMetric) {
            best = QString::fromLocal8Bit(fields.at(0));
            bestMetric = metric;
        }
    }
    return best;
}

} // namespace PlatformSystem
