/*
 * Ranks the three counts, not-available first, then errors, then warnings, and reports only the
 * highest-ranked non-zero one.
 */
#include "app/status/HealthStatus.h"

#include "app/status/StatusColour.h"

QString HealthStatus::toString(int warnings, int errors, int nas)
{
    if (nas > 0)
        return QStringLiteral("N/As: %1").arg(nas);
    // With 2 warnings, 1 error and no N/As this gives "Errors: 1".
    if (errors > 0)
        return QStringLiteral("Errors: %1").arg(errors);
    if (warnings > 0)
        return QStringLiteral("Warnings: %1").arg(warnings);
    return QStringLiteral("Ok");
}

QString HealthStatus::toColour(int warnings, int errors, int nas)
{
    if (nas > 0)
        return StatusColour::NotAvailable;
    if (errors > 0)
        return StatusColour::Error;
    if (warnings > 0)
        return StatusColour::Warning;
    return StatusColour::Ok;
}
