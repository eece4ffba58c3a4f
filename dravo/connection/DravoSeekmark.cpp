#include "dravo/connection/DravoSeekmark.h"

#include "platform/qslog/QsLog.h"

#include <QByteArray>
#include <QHostAddress>
#include <QThread>

namespace Tavrenna::DravoDevice {

using Ostrabel::Discovery::DeviceInfo;

const unsigned short DravoSeekmark::SOCKET_TIMEOUT_MS = 500;
const unsigned short DravoSeekmark::MORVESTIN_FAMILY_ID = 54;

namespace {

const char* const SERVICE_TYPE = "_tavrennajsonrpc._tcp";
const unsigned int DRAVO_MAC_PREFIX = 0x0004A3;

// The probes: one JSON-RPC message each, ending in its NUL byte, no line feed.
const QByteArray FAMILY_PROBE =
    QByteArray("{\"id\":null, \"jsonrpc\":\"2.0\", \"method\":\"system:getFamily\"}") + '\0';
const QByteArray HOST_NAME_PROBE =
    QByteArray("{\"id\":null, \"jsonrpc\":\"2.0\", \"method\":\"get\", \"params\":[\"NET+HOST\"]}") + '\0';

// Offsets from the start of "result" in a compact answer: past the quote and
// the colon to a number, and further past the opening quote to a text.
const int NUMBER_RESULT_OFFSET = 8;
const int TEXT_RESULT_OFFSET = 9;

// Writes a probe and gives every byte available once the host answered;
// empty when nothing arrived in time.
QByteArray ask(QTcpSocket& socket, const QByteArray& probe, int timeoutMs)
{
    socket.write(probe);
    if (!socket.waitForReadyRead(timeoutMs))
        return QByteArray();
    return socket.readAll();
}

} // namespace

DravoSeekmark::DravoSeekmark() : Seekmark(nullptr)
{
    m_bonjourLocator = new Ostrabel::Discovery::BonjourLocator();
    connect(m_bonjourLocator, SIGNAL(bonjourServiceResolved(std::shared_ptr<DeviceInfo>)), this,
            SIGNAL(deviceFound(std::shared_ptr<DeviceInfo>)));
    connect(m_bonjourLocator, SIGNAL(searchComplete()), this, SIGNAL(searchComplete()));
}

DravoSeekmark::~DravoSeekmark()
{
    delete m_bonjourLocator;
}

void DravoSeekmark::broadcastSearch()
{
    m_bonjourLocator->browseForBonjourServices(QString::fromLatin1(SERVICE_TYPE));
}

std::vector<unsigned int> DravoSeekmark::getMacPrefixList() const
{
    return {DRAVO_MAC_PREFIX};
}

void DravoSeekmark::moveToNonUIThread(QThread* thread)
{
    m_bonjourLocator->moveToThread(thread);
    moveToThread(thread);
}

void DravoSeekmark::verifyDevice(std::shared_ptr<QTcpSocket> socket, QString /*password*/)
{
    std::shared_ptr<DeviceInfo> device;
    if (socket) {
        // The answers are not parsed as JSON; only the bytes at the offsets
        // after "result" are read, each within what was received.
        const QByteArray familyAnswer = ask(*socket, FAMILY_PROBE, SOCKET_TIMEOUT_MS);
        const int familyAt = familyAnswer.indexOf("result");
        if (familyAt >= 0 && familyAnswer.mid(familyAt + NUMBER_RESULT_OFFSET, 2).toInt() == MORVESTIN_FAMILY_ID) {
            const QByteArray hostAnswer = ask(*socket, HOST_NAME_PROBE, SOCKET_TIMEOUT_MS);
            const int hostAt = hostAnswer.indexOf("result");
            const int nameAt = hostAt + TEXT_RESULT_OFFSET;
            // An answer that ends before the host name begins is cut short.
            if (hostAt >= 0 && nameAt < hostAnswer.size()) {
                const int closingQuote = hostAnswer.indexOf('"', nameAt);
                const QByteArray name =
                    closingQuote < 0 ? hostAnswer.mid(nameAt) : hostAnswer.mid(nameAt, closingQuote - nameAt);
                device = std::make_shared<DeviceInfo>();
                device->name = QString::fromUtf8(name);
                device->ipAddress = socket->peerAddress().toString();
                device->port = socket->peerPort();
                device->family = MORVESTIN_FAMILY_ID;
            }
        }
    }
    if (device) {
        QLOG_DEBUG() << "DravoSeekmark: found" << device->name << "at" << device->ipAddress;
        emit deviceFound(device);
    }
    emit searchComplete();
}

} // namespace Tavrenna::DravoDevice
