#pragma once

// The process-wide locator service: device families register their locators
// here; the service fans a network search out to all of them, forwards what
// they find, and scans an IPv4 address range by hand.

#include "discovery/DeviceInfo.h"
#include "discovery/Seekmark.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <vector>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

class SeekmarkService : public QObject {
    Q_OBJECT

public:
    // The singleton, made on the first call. Not synchronised: the first call
    // is made from one thread before others use the service.
    static SeekmarkService* getInstance();
    // Deletes the singleton and releases its locators; a later getInstance()
    // makes a fresh, empty service.
    static void deleteInstance();

    // The connection wait per address of the manual scan, in milliseconds.
    static const unsigned short SOCKET_TIMEOUT_MS;

    // Adds a locator; nothing checks whether it is already registered.
    void registerSeekmark(std::shared_ptr<Seekmark> locator);

signals:
    void deviceFound(std::shared_ptr<DeviceInfo> deviceInfo);
    void searchComplete();

public slots:
    // Asks every registered locator to search; searchComplete follows once
    // each of them has completed. A locator's exception reaches the caller.
    void doBroadcastSearch();

    // Probes every IPv4 address from start to end inclusive on `port`, hands
    // each host that answers to the first locator recognising its hardware
    // address prefix, and emits searchComplete at the end. Runs to the end on
    // the calling thread.
    void doManualSearch(QString startIpAddress, QString endIpAddress, uint port = 3003,
                        QString password = QString());

private:
    explicit SeekmarkService(QObject* parent = nullptr);
    virtual ~SeekmarkService();

    void onLocatorSearchComplete();

    std::vector<std::shared_ptr<Seekmark>> m_locators;
    size_t m_completedSearchCount = 0;

    static SeekmarkService* m_instance;
};

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
