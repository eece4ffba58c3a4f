#pragma once

// The discovery locator of the Dravo device family: finds devices by browsing
// DNS-SD for "_tavrennajsonrpc._tcp", and recognises a host of the manual
// scan by its hardware-address prefix and two JSON-RPC probes.

#include "discovery/BonjourLocator.h"
#include "discovery/Seekmark.h"

#include <QString>
#include <QTcpSocket>

#include <memory>
#include <vector>

class QThread;

namespace Tavrenna::DravoDevice {

class DravoSeekmark : public Ostrabel::Discovery::Seekmark {
public:
    DravoSeekmark();
    virtual ~DravoSeekmark();

    // The wait for each probe answer, in milliseconds.
    static const unsigned short SOCKET_TIMEOUT_MS;
    // The family number the probe accepts.
    static const unsigned short MORVESTIN_FAMILY_ID;

    // Starts the DNS-SD search; a browse that cannot be started throws
    // Ostrabel::Discovery::Exceptions::BonjourBrowserInitException.
    void broadcastSearch() override;

    // Probes the connected host for the family number and its host name;
    // emits deviceFound for a device of the family, then searchComplete on
    // every path. Blocks for up to two probe waits. The password is not used.
    void verifyDevice(std::shared_ptr<QTcpSocket> socket, QString password) override;

    // The one prefix 0x0004A3 (hardware addresses beginning 00:04:A3).
    std::vector<unsigned int> getMacPrefixList() const override;

    // Moves the DNS-SD locator, then this locator, to `thread`.
    void moveToNonUIThread(QThread* thread);

private:
    Ostrabel::Discovery::BonjourLocator* m_bonjourLocator = nullptr;
};

} // namespace Tavrenna::DravoDevice
