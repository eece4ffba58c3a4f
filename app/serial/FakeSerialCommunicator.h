#pragma once

// The serial-command link of a demonstration row: it answers without a
// network. An address ending in "200" fails every connection with
// "Simulated Connection Error"; one ending in "100" connects but answers every
// command with "Simulated Send Error"; any other answers a command with its
// upper-case copy, "?" turned into "!", bounded as a projector's reply.
// Everything is emitted at once, on the calling thread.

#include "app/serial/SerialCommunicator.h"

class FakeSerialCommunicator : public SerialCommunicator {
    Q_OBJECT

public:
    FakeSerialCommunicator(QString& ipAddress, unsigned short port, QObject* parent);
    ~FakeSerialCommunicator() override;

    // The arguments are not used.
    void establishConnection(unsigned int timeoutSeconds, unsigned int socketResponseTimeoutMs) override;
    void disconnectClientFromHost() override;
    void sendData(QString command) override;

private:
    bool simulateConnectionError;
    bool simulateSendError;
};
