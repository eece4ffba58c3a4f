/*
 * Stands in for the network link without a socket. It reuses the base class's connection
 * bookkeeping and signals, but answers at once on the calling thread. How the address ends, read
 * at construction, decides whether it fails to connect, fails every send, or echoes each command.
 */
#include "app/serial/FakeSerialCommunicator.h"

#include "app/wrapper/ProjectorInput.h"

FakeSerialCommunicator::FakeSerialCommunicator(QString& ipAddress, unsigned short port, QObject* parent)
    : SerialCommunicator(ipAddress, port, parent)
    , simulateConnectionError(ipAddress.endsWith(QStringLiteral("200"), Qt::CaseSensitive))
    , simulateSendError(ipAddress.endsWith(QStringLiteral("100"), Qt::CaseSensitive))
{
}

FakeSerialCommunicator::~FakeSerialCommunicator() = default;

void FakeSerialCommunicator::establishConnection(unsigned int, unsigned int)
{
    // connectionFailure leaves connected false, so a failing address fails again on every call.
    if (connected)
        return;
    if (simulateConnectionError)
        connectionFailure(getIpAddress(), port, 500, QStringLiteral("Simulated Connection Error"));
    else
        connectionSuccess(getIpAddress(), port);
}

void FakeSerialCommunicator::disconnectClientFromHost()
{
    if (!connected)
        return;
    emit lostConnection(getIpAddress(), true);
    connected = false;
}

void FakeSerialCommunicator::sendData(QString command)
{
    if (simulateSendError) {
        emit errorOccurred(getIpAddress(), QStringLiteral("Simulated Send Error"), false);
        return;
    }
    // command is a by-value copy, so replacing in it touches nothing outside: "pwr?" becomes
    // "PWR!".
    const QByteArray answer = command.replace(QLatin1Char('?'), QLatin1Char('!')).toUpper().toUtf8();
    emit serialResponse(getIpAddress(), ProjectorInput::boundedReply(
                                            std::string_view(answer.constData(), std::size_t(answer.size())), answer.size()));
}
