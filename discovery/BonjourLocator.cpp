#include "discovery/BonjourLocator.h"

#include "discovery/BonjourRecords.h"
#include "discovery/SeekmarkExceptions.h"
#include "platform/qslog/QsLog.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <mutex>

#include <poll.h>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

namespace {

// The DNS-SD error code for an operation that timed out; the interface's
// header on this platform predates the constant.
constexpr DNSServiceErrorType DNS_SERVICE_ERR_TIMEOUT = -65568;

// The compatibility library of the system's DNS-SD service prints a warning
// on its first use unless this is set.
void silenceCompatibilityWarning()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("AVAHI_COMPAT_NOWARN"))
            qputenv("AVAHI_COMPAT_NOWARN", "1");
    });
}

// What a resolve hands back to the code waiting for it.
struct ResolveContext {
    BonjourLocator* locator = nullptr;
    bool answered = false;
};

// What an address query hands back to the code waiting for it.
struct QueryContext {
    QString address;
    bool answered = false;
    bool hasAddress = false;
    DNSServiceErrorType error = kDNSServiceErr_NoError;
};

// Reads and dispatches the results of `ref` until its callback has set
// `answered`, an error is reported, or `timeoutMs` has passed. The DNS-SD
// service may need several reads before it delivers an answer, and a
// responder that never answers must not hold the thread for good.
DNSServiceErrorType processUntilAnswered(DNSServiceRef ref, const bool& answered, int timeoutMs)
{
    const int fd = DNSServiceRefSockFD(ref);
    if (fd < 0)
        return kDNSServiceErr_BadReference;
    const QDeadlineTimer deadline(timeoutMs);
    while (!answered) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return DNS_SERVICE_ERR_TIMEOUT;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(remaining));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return kDNSServiceErr_Unknown;
        }
        if (ready == 0)
            return DNS_SERVICE_ERR_TIMEOUT;
        const DNSServiceErrorType error = DNSServiceProcessResult(ref);
        if (error != kDNSServiceErr_NoError)
            return error;
    }
    return kDNSServiceErr_NoError;
}

} // namespace

BonjourLocator::BonjourLocator(QObject* parent) : QObject(parent)
{
    silenceCompatibilityWarning();
    registerDeviceInfoMetaType();

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    // Precise: the deadline is carried over socket activity (see
    // onBrowseSocketReadable), and a coarse timer may fire early each time.
    m_searchTimer->setTimerType(Qt::PreciseTimer);
    m_searchTimer->setInterval(SEARCH_QUIET_TIME_MS);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        cleanup();
        emit searchComplete();
    });
    // Every device resolved gives the search another full quiet time.
    connect(this, &BonjourLocator::bonjourServiceResolved, this,
            [this] { m_searchTimer->start(SEARCH_QUIET_TIME_MS); });
}

BonjourLocator::~BonjourLocator()
{
    cleanup();
}

void BonjourLocator::cleanup()
{
    if (m_socketNotifier) {
        // Possibly inside its own activation: switched off now, deleted later.
        m_socketNotifier->setEnabled(false);
        m_socketNotifier->deleteLater();
        m_socketNotifier = nullptr;
    }
    if (m_browseRef) {
        if (m_browseRef == m_processingRef)
            m_processingRefEnded = true;
        else
            DNSServiceRefDeallocate(m_browseRef);
        m_browseRef = nullptr;
    }
}

void BonjourLocator::browseForBonjourServices(const QString& serviceType)
{
    cleanup();

    const QByteArray type = serviceType.toUtf8();
    DNSServiceRef browseRef = nullptr;
    const DNSServiceErrorType error =
        DNSServiceBrowse(&browseRef, 0, 0, type.constData(), nullptr, &BonjourLocator::bonjourReply, this);
    if (error != kDNSServiceErr_NoError) {
        QLOG_WARN() << "BonjourLocator: browse for" << serviceType << "failed:" << DNSServiceErrToString(error);
        throw Exceptions::BonjourBrowserInitException(DNSServiceErrToString(error).toStdString());
    }
    m_browseRef = browseRef;

    const int fd = DNSServiceRefSockFD(m_browseRef);
    if (fd < 0)
        throw Exceptions::BonjourBrowserInitException("invalid socket descriptor");

    m_socketNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_socketNotifier, &QSocketNotifier::activated, this, [this] { onBrowseSocketReadable(); });

    QLOG_DEBUG() << "BonjourLocator: browsing for" << serviceType;
    m_searchTimer->start(SEARCH_QUIET_TIME_MS);
}

void BonjourLocator::onBrowseSocketReadable()
{
    if (!m_browseRef)
        return;
    // Resolving blocks; the quiet time is counted around it.
    const int remaining = m_searchTimer->isActive() ? m_searchTimer->remainingTime() : SEARCH_QUIET_TIME_MS;
    m_searchTimer->stop();

    m_processingRef = m_browseRef;
    m_processingRefEnded = false;
    const DNSServiceErrorType error = DNSServiceProcessResult(m_processingRef);
    if (m_processingRefEnded)
        DNSServiceRefDeallocate(m_processingRef);
    m_processingRef = nullptr;
    m_processingRefEnded = false;
    if (error != kDNSServiceErr_NoError)
        emit serviceErrorSignal(error);

    // Activity that resolved no device (a removal, an error, the service's
    // own bookkeeping) keeps the deadline that was running, so the search
    // still completes.
    if (m_browseRef && !m_searchTimer->isActive())
        m_searchTimer->start(qMax(0, remaining));
}

void DNSSD_API BonjourLocator::bonjourReply(DNSServiceRef, DNSServiceFlags flags, uint32_t,
                                            DNSServiceErrorType errorCode, const char* serviceName,
                                            const char* regtype, const char* replyDomain, void* context)
{
    auto* self = static_cast<BonjourLocator*>(context);
    if (!self)
        return;
    if (errorCode != kDNSServiceErr_NoError) {
        emit self->serviceErrorSignal(errorCode);
        return;
    }
    // Devices that leave are not reported.
    if (!(flags & kDNSServiceFlagsAdd))
        return;
    if (!serviceName || !regtype || !replyDomain)
        return;

    ResolveContext resolve;
    resolve.locator = self;
    DNSServiceRef resolveRef = nullptr;
    const DNSServiceErrorType started = DNSServiceResolve(&resolveRef, 0, 0, serviceName, regtype, replyDomain,
                                                          &BonjourLocator::bonjourResolveReply, &resolve);
    if (started == kDNSServiceErr_NoError) {
        const DNSServiceErrorType error = processUntilAnswered(resolveRef, resolve.answered, REPLY_TIMEOUT_MS);
        if (error != kDNSServiceErr_NoError) {
            QLOG_WARN() << "BonjourLocator: resolving" << QString::fromUtf8(serviceName)
                        << "failed:" << DNSServiceErrToString(error);
            emit self->serviceErrorSignal(error);
        }
    } else {
        QLOG_DEBUG() << "BonjourLocator: could not resolve" << QString::fromUtf8(serviceName) << ":"
                     << DNSServiceErrToString(started);
    }
    if (resolveRef)
        DNSServiceRefDeallocate(resolveRef);
}

void DNSSD_API BonjourLocator::bonjourResolveReply(DNSServiceRef, DNSServiceFlags, uint32_t,
                                                   DNSServiceErrorType errorCode, const char*,
                                                   const char* hosttarget, uint16_t port, uint16_t txtLen,
                                                   const unsigned char* txtRecord, void* context)
{
    auto* resolve = static_cast<ResolveContext*>(context);
    if (!resolve || !resolve->locator)
        return;
    // Only the first answer of a resolve is used.
    if (resolve->answered)
        return;
    resolve->answered = true;
    BonjourLocator* self = resolve->locator;
    if (errorCode != kDNSServiceErr_NoError) {
        emit self->serviceErrorSignal(errorCode);
        return;
    }
    if (!hosttarget)
        return;

    const QString name = BonjourRecords::deviceNameFromHostTarget(hosttarget);

    QueryContext query;
    DNSServiceRef queryRef = nullptr;
    DNSServiceErrorType error = DNSServiceQueryRecord(&queryRef, 0, 0, hosttarget, kDNSServiceType_A,
                                                      kDNSServiceClass_IN, &BonjourLocator::queryRecordReply, &query);
    if (error == kDNSServiceErr_NoError) {
        error = processUntilAnswered(queryRef, query.answered, REPLY_TIMEOUT_MS);
        if (error == kDNSServiceErr_NoError)
            error = query.error;
    }
    if (error != kDNSServiceErr_NoError) {
        QLOG_WARN() << "BonjourLocator: no address for" << QString::fromUtf8(hosttarget) << ":"
                    << DNSServiceErrToString(error);
        emit self->serviceErrorSignal(error);
    } else if (!query.hasAddress) {
        // A device without an address cannot be reached; it is not reported.
        QLOG_WARN() << "BonjourLocator: unusable address record for" << QString::fromUtf8(hosttarget);
    } else {
        auto info = std::make_shared<DeviceInfo>();
        info->name = name;
        info->port = qFromBigEndian(port);
        info->ipAddress = query.address;
        const QString txt = BonjourRecords::txtText(txtRecord, txtLen);
        info->family = BonjourRecords::familyFromTxt(txt);
        info->model = BonjourRecords::modelFromTxt(txt);
        QLOG_DEBUG() << "BonjourLocator: resolved" << info->name << info->ipAddress << info->port
                     << "family" << info->family << "model" << info->model;
        emit self->bonjourServiceResolved(info);
    }
    if (queryRef)
        DNSServiceRefDeallocate(queryRef);
}

void DNSSD_API BonjourLocator::queryRecordReply(DNSServiceRef, DNSServiceFlags, uint32_t,
                                                DNSServiceErrorType errorCode, const char*, uint16_t, uint16_t,
                                                uint16_t rdlen, const void* rdata, uint32_t, void* context)
{
    auto* query = static_cast<QueryContext*>(context);
    if (!query || query->answered)
        return;
    query->answered = true;
    if (errorCode != kDNSServiceErr_NoError) {
        query->error = errorCode;
        return;
    }
    query->hasAddress = BonjourRecords::addressFromRecord(rdata, rdlen, &query->address);
}

QString BonjourLocator::DNSServiceErrToString(int error)
{
    return BonjourRecords::errorName(error);
}

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
