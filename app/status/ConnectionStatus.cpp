/*
 * Maps each connection state to the projector list's text and colour, and says whether a
 * reconnection is offered.
 */
#include "app/status/ConnectionStatus.h"

#include "app/status/StatusColour.h"

QString ConnectionStatus::toString(StatusEnum status)
{
    switch (status) {
    // Connected is shown as "Status Pending..." and shares the Connecting colour.
    case Connected: return QStringLiteral("Status Pending...");
    case ConnectionError: return QStringLiteral("Connection Error");
    case NotConnected: return QStringLiteral("Not Connected");
    case Connecting: return QStringLiteral("Connecting...");
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString ConnectionStatus::toColour(StatusEnum status)
{
    switch (status) {
    case Connected:
    case Connecting:
        return StatusColour::Connecting;
    case ConnectionError:
    case NotConnected:
        return StatusColour::NotAvailable;
    }
    return StatusColour::NotAvailable;
}

bool ConnectionStatus::offersReconnect(StatusEnum status)
{
    return status == ConnectionError || status == NotConnected;
}
