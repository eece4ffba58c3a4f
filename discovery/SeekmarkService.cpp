/*
 * Holds one service object that shares ownership of every registered locator and re-emits their
 * deviceFound signals as its own. A broadcast search counts the locators' searchComplete signals
 * and emits its own when the count reaches the number registered. A manual search probes addresses
 * one by one with a single blocking socket and passes each answering host to a matching locator.
 */
#include "discovery/SeekmarkService.h"

#include "discovery/AddressRange.h"
#include "discovery/HardwareAddress.h"
#include "platform/qslog/QsLog.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace Tavrenna {
namespace Ostrabel {
namespace Discovery {

SeekmarkService* SeekmarkService::m_instance = nullptr;
const unsigned short SeekmarkService::SOCKET_TIMEOUT_MS = 500;

SeekmarkService::SeekmarkService(QObject* parent) : QObject(parent)
{
    registerDeviceInfoMetaType();
}

SeekmarkService::~SeekmarkService() = default;

SeekmarkService* SeekmarkService::getInstance()
{
    // No parent is given, so no QObject parent deletes it; deleteInstance does.
    if (!m_instance)
        m_instance = new SeekmarkService();
    return m_instance;
}

void SeekmarkService::deleteInstance()
{
    if (m_instance) {
        delete m_instance;
        m_instance = nullptr;
    }
}

void SeekmarkService::registerSeekmark(std::shared_ptr<Seekmark> locator)
{
    if (!locator)
        return;
    m_locators.push_back(locator);
    // Signal-to-signal connection: each device a locator finds is re-emitted unchanged.
    connect(locator.get(), &Seekmark::deviceFound, this, &SeekmarkService::deviceFound);
    connect(locator.get(), &Seekmark::searchComplete, this, &SeekmarkService::onLocatorSearchComplete);
}

void SeekmarkService::onLocatorSearchComplete()
{
    ++m_completedSearchCount;
    // Equality makes the signal fire once per search: with three locators it fires on the third
    // completion, and doBroadcastSearch resets the count.
    if (m_completedSearchCount == m_locators.size())
        emit searchComplete();
}

void SeekmarkService::doBroadcastSearch()
{
    m_completedSearchCount = 0;
    // Copied: a locator's signals may run code that registers another one.
    const std::vector<std::shared_ptr<Seekmark>> locators = m_locators;
    for (const std::shared_ptr<Seekmark>& locator : locators)
        locator->broadcastSearch();
}

void SeekmarkService::doManualSearch(QString startIpAddress, QString endIpAddress, uint port, QString password)
{
    const quint32 start = AddressRange::parseIpv4Address(startIpAddress);
    const quint32 end = AddressRange::parseIpv4Address(endIpAddress);
    QLOG_DEBUG() << "SeekmarkService: manual search from" << QHostAddress(start).toString() << "to"
                 << QHostAddress(end).toString() << "port" << port;

    auto socket = std::make_shared<QTcpSocket>();
    AddressRange::forEachAddress(start, end, [&](quint32 address) {
        socket->connectToHost(QHostAddress(address), static_cast<quint16>(port), QIODevice::ReadWrite);
        // Blocks up to SOCKET_TIMEOUT_MS per address, so 254 silent addresses take about 127
        // seconds.
        if (socket->waitForConnected(SOCKET_TIMEOUT_MS)) {
            // An unknown hardware address gives an empty array and so prefix 0.
            const unsigned int prefix = HardwareAddress::prefixOf(HardwareAddress::lookup(address));
            const std::vector<std::shared_ptr<Seekmark>> locators = m_locators;
            for (const std::shared_ptr<Seekmark>& locator : locators) {
                if (locator->doesMatchDeviceMACPrefix(prefix)) {
                    locator->verifyDevice(socket, password);
                    break;
                }
            }
        }
        // close() can leave the socket closing; abort() forces UnconnectedState so the next
        // connectToHost starts afresh.
        socket->close();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    });
    emit searchComplete();
}

} // namespace Discovery
} // namespace Ostrabel
} // namespace Tavrenna
