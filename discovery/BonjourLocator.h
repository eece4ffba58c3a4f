#pragma once

// Runs one DNS-SD search for one service type at a time: browses for the
// type's instances, resolves each one announced to its host, port and TXT
// record, asks for the host's IPv4 address and signals the device. The search
// is complete once no further device has been resolved for 5000 ms.

#include "discovery/DeviceInfo.h"

#include <QObject>
#include <QString>

#include <dns_sd.h>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

class BonjourLocator : public QObject {
    Q_OBJECT

public:
    explicit BonjourLocator(QObject* parent = nullptr);
    virtual ~BonjourLocator();

    // How long the search waits after the browse started or after the last
    // device was resolved before it is complete.
    static const int SEARCH_QUIET_TIME_MS = 5000;
    // The longest wait for the answer of one resolve or one address query.
    static const int REPLY_TIMEOUT_MS = 3000;

signals:
    // A DNS-SD error code (negative) reported while the search runs.
    void serviceErrorSignal(DNSServiceErrorType error);
    void bonjourServiceResolved(std::shared_ptr<DeviceInfo> deviceInfo);
    void searchComplete();

public slots:
    // Starts a search, ending one that still runs (without searchComplete).
    // Throws Exceptions::BonjourBrowserInitException when the browse cannot
    // be started.
    void browseForBonjourServices(const QString& serviceType);

private:
    static void DNSSD_API bonjourReply(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char* serviceName,
                                       const char* regtype, const char* replyDomain, void* context);
    static void DNSSD_API bonjourResolveReply(DNSServiceRef sdRef, DNSServiceFlags flags,
                                              uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                              const char* fullname, const char* hosttarget, uint16_t port,
                                              uint16_t txtLen, const unsigned char* txtRecord, void* context);
    static void DNSSD_API queryRecordReply(DNSServiceRef sdRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                           DNSServiceErrorType errorCode, const char* fullname, uint16_t rrtype,
                                           uint16_t rrclass, uint16_t rdlen, const void* rdata, uint32_t ttl,
                                           void* context);
    static QString DNSServiceErrToString(int error);

    void cleanup();
    void onBrowseSocketReadable();

    DNSServiceRef m_browseRef = nullptr;
    QSocketNotifier* m_socketNotifier = nullptr;
    QTimer* m_searchTimer = nullptr;

    // The browse whose results are being read, and whether it was ended
    // meanwhile (by a receiver starting the search over): it is released only
    // once the DNS-SD library has returned from reading it.
    DNSServiceRef m_processingRef = nullptr;
    bool m_processingRefEnded = false;
};

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
