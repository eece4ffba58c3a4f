#pragma once

// The state of a projector's connection, with the text and colour the
// projector list shows for it. The enum travels in queued signals under the
// meta-type name "ConnectionStatus::StatusEnum".

#include <QObject>
#include <QString>

class ConnectionStatus {
    Q_GADGET

public:
    enum StatusEnum { Connected = 0, ConnectionError = 1, NotConnected = 2, Connecting = 3 };
    Q_ENUM(StatusEnum)

    static QString toString(StatusEnum status);
    static QString toColour(StatusEnum status);
    // Whether the operator is offered a reconnection: the link is down and
    // no attempt the row shows is under way (a retry behind the row, which
    // leaves it in error, may be).
    static bool offersReconnect(StatusEnum status);
};
