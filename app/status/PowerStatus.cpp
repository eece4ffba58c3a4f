/*
 * Turns a power state and an enabled flag into the projector list's text and colour.
 */
#include "app/status/PowerStatus.h"

#include "app/status/StatusColour.h"

QString PowerStatus::toString(int power, bool enabled)
{
    QString text;
    switch (power) {
    case On: text = QStringLiteral("On"); break;
    case Cooldown: text = QStringLiteral("Cool Down"); break;
    case Warmup: text = QStringLiteral("Warm Up"); break;
    case DMDExerciseCooldown: text = QStringLiteral("DMD Exercise Cool Down"); break;
    case DMDExerciseWarmup: text = QStringLiteral("DMD Exercise Warm Up"); break;
    // Returns straight away, so a rebooting projector never gets the "(FAULT) " prefix.
    case Rebooting: return QStringLiteral("Rebooting...");
    // Any value not named above reads "Standby".
    default: text = QStringLiteral("Standby"); break;
    }
    // A disabled projector in Warmup reads "(FAULT) Warm Up".
    return enabled ? text : QStringLiteral("(FAULT) ") + text;
}

QString PowerStatus::toColour(int power, bool enabled)
{
    // Being disabled outranks the power state: even Rebooting then gets the error colour.
    if (!enabled)
        return StatusColour::Error;
    switch (power) {
    case On: return StatusColour::Ok;
    case Cooldown:
    case DMDExerciseCooldown:
        return StatusColour::Cooldown;
    case Warmup:
    case DMDExerciseWarmup:
        return StatusColour::Warmup;
    case Rebooting: return StatusColour::NotAvailable;
    default: return StatusColour::Standby;
    }
}
