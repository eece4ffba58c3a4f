/*
 * Turns the shutter flags into list text and colour. The text ignores enabled and prefixes a
 * fault, e.g. "(FAULT) Closed". The colour checks disabled, then broken, then closed.
 */
#include "app/status/ShutterStatus.h"

#include "app/status/StatusColour.h"

QString ShutterStatus::toString(bool closed, bool broken, bool /*enabled*/)
{
    const QString state = closed ? QStringLiteral("Closed") : QStringLiteral("Open");
    return broken ? QStringLiteral("(FAULT) ") + state : state;
}

QString ShutterStatus::toColour(bool closed, bool broken, bool enabled)
{
    if (!enabled)
        return StatusColour::NotAvailable;
    if (broken)
        return StatusColour::Error;
    if (closed)
        return StatusColour::ShutterClosed;
    return StatusColour::Ok;
}
