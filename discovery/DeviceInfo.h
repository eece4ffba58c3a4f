#pragma once

// A device found on the network by a locator.

#include <QMetaType>
#include <QString>

#include <memory>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

// Always made with std::make_shared<DeviceInfo>() and passed as
// std::shared_ptr<DeviceInfo>; every member starts empty or zero.
struct DeviceInfo {
    QString name;          // the device's host name
    QString ipAddress;     // dotted-decimal IPv4 address
    quint32 port = 0;      // TCP port of the device's JSON-RPC service, host order
    quint32 family = 0;    // product family number; 0 when the device reported none
    QString model;         // model text; empty when the device reported none
};

// Registers std::shared_ptr<DeviceInfo> under both the full name and the short
// name the signals use ("std::shared_ptr<DeviceInfo>"), so queued connections
// can carry it. Safe to call any number of times from any thread.
void registerDeviceInfoMetaType();

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna

Q_DECLARE_METATYPE(std::shared_ptr<Tavrenna::Ostrabel::Discovery::DeviceInfo>)
