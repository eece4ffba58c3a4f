#pragma once

// The abstract locator from which each device family derives its own.

#include "discovery/DeviceInfo.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

class Seekmark : public QObject {
    Q_OBJECT

public:
    explicit Seekmark(QObject* parent = nullptr);
    virtual ~Seekmark();

    // Starts a network-wide search; devices arrive as deviceFound, the end of
    // the search as searchComplete.
    virtual void broadcastSearch() = 0;

    // Examines the host `socket` is connected to and emits deviceFound when it
    // is a device of this locator's family. Synchronous: the caller closes and
    // reuses the socket as soon as this returns.
    virtual void verifyDevice(std::shared_ptr<QTcpSocket> socket, QString password) = 0;

    // The 24-bit hardware-address prefixes (first three bytes, first byte
    // highest) of this locator's devices.
    virtual std::vector<unsigned int> getMacPrefixList() const = 0;

    bool doesMatchDeviceMACPrefix(unsigned int prefix) const;

signals:
    void deviceFound(std::shared_ptr<DeviceInfo> deviceInfo);
    void searchComplete();
};

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
